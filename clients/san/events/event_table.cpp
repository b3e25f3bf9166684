/*
 * Owns the single event table of the process and answers lookups by code or user event id from it.
 * InitEventTable must run first for lookups to see the catalogue's events.
 */
#include "clients/san/events/event_table.h"

#include "clients/common/events/event_catalogue.h"

namespace san {

std::array<common::CEventDefinition, kEventTableSize> &EventDefinitionTable() {
  static std::array<common::CEventDefinition, kEventTableSize> table;
  return table;
}

void InitEventTable() {
  auto &table = EventDefinitionTable();
  common::CopyEventDefinitions(table, common::DefaultEventDefinitions(), -1);
  // Follows the copy so that the bits are set on the copied definitions as well as the free
  // entries.
  for (common::CEventDefinition &d : table) d.SetAllUseGlobal();
}

const common::CEventDefinition &FindEventDefinition(int32_t code) {
  const auto &table = EventDefinitionTable();
  size_t i = common::FindEventDefinitionIndex(table, code);
  // The table always holds the end entry, from the catalogue.
  return i < table.size() ? table[i] : common::CatalogueEntry(-1);
}

int32_t EventCodeFromUserId(uint32_t user_event_id) {
  return common::EventCodeFromUserId(EventDefinitionTable(), user_event_id);
}

} // namespace san
