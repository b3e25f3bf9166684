/*
 * Expands the row list into constant rows at compile time, turns them into one shared table of
 * event definitions on first use and looks entries up in it by code.
 */
#include "clients/common/events/event_catalogue.h"

namespace common {
namespace {

struct CatalogueRow {
  int32_t code;
  uint32_t priority, event_class, address_format, view_action;
  const char *description, *cause, *action;
};

constexpr CatalogueRow kRows[] = {
#define EVENT_ROW(code, priority, cls, format, view, description, cause, action)                                    \
  {code, priority, cls, format, view, description, cause, action},
#include "clients/common/events/event_catalogue.inc"
#undef EVENT_ROW
};
static_assert(std::size(kRows) == kCatalogueSize, "253 events and the end entry");

std::array<CEventDefinition, kCatalogueSize> BuildCatalogue() {
  std::array<CEventDefinition, kCatalogueSize> table;
  for (size_t i = 0; i < kCatalogueSize; ++i) {
    // A row holds no severity name; it is derived from the priority, so the two agree.
    const CatalogueRow &r = kRows[i];
    // The end entry's user event id is -1 like its code.
    table[i] = CEventDefinition(r.code, uint32_t(r.code), r.priority, 0, r.description, SeverityName(r.priority),
                                r.cause, r.action, r.event_class, r.address_format, r.view_action);
  }
  return table;
}

} // namespace

const std::array<CEventDefinition, kCatalogueSize> &DefaultEventDefinitions() {
  // Built once, even when several threads make the first call together.
  static const std::array<CEventDefinition, kCatalogueSize> table = BuildCatalogue();
  return table;
}

const CEventDefinition &CatalogueEntry(int32_t code) {
  const auto &table = DefaultEventDefinitions();
  // An unknown code gives index 253, the end entry; without that entry the index would be 254,
  // past the table.
  return table[FindEventDefinitionIndex(table, code)];
}

} // namespace common
