// Help topic tables of the two clients: help context id to page name.
//
// Each client has one table, kept in a data file of its own
// ("rukcl_help.def", "kiv2cl_help.def") and compiled in here. The launcher
// answers help requests from it; a client links the same library
// (kivhelptopics) to find its pages when no launcher serves it.
#pragma once

#include <cstdint>
#include <span>

namespace launcher {

struct HelpTopic {
  uint32_t id;
  const char *page; // file name under "<install>/html/"
};

// The id of the row that ends a table; its page is empty.
inline constexpr uint32_t kHelpTableEnd = 0xFFFFFFFF;

// The tables, each ending with its kHelpTableEnd row.
std::span<const HelpTopic> rukcl_help_topics();
std::span<const HelpTopic> kiv2cl_help_topics();

// The page of id, looked up until the end row; nullptr when the table has
// no such id (the end row's id included).
const char *find_help_page(std::span<const HelpTopic> table, uint32_t id);

} // namespace launcher
