#include "launcher/help_topics.h"

namespace launcher {

namespace {

#define HELP_TOPIC(id, page) {id, page},
constexpr HelpTopic kRukclTopics[] = {
#include "launcher/rukcl_help.def"
    {kHelpTableEnd, ""},
};
constexpr HelpTopic kKiv2clTopics[] = {
#include "launcher/kiv2cl_help.def"
    {kHelpTableEnd, ""},
};
#undef HELP_TOPIC

} // namespace

std::span<const HelpTopic> rukcl_help_topics() { return kRukclTopics; }
std::span<const HelpTopic> kiv2cl_help_topics() { return kKiv2clTopics; }

const char *find_help_page(std::span<const HelpTopic> table, uint32_t id) {
  for (const HelpTopic &row : table) {
    if (row.id == kHelpTableEnd) break;
    if (row.id == id) return row.page;
  }
  return nullptr;
}

} // namespace launcher
