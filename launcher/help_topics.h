// Help topic tables of the two clients: help context id to page name.
//
// Each client has one table, kept in a data file of its own
// ("rukcl_help.def", "kiv2cl_help.def") and compiled in here. The launcher
// answers help requests from it; a client links the same library
// (kivhelptopics) to find its pages when no launcher serves it.
//
// A row names a page under "<install>/html/", and for a control the
// section of its window's page: "page.htm#anchor".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace launcher {

struct HelpTopic {
  uint32_t id;
  const char *page; // "page.htm" or "page.htm#anchor" under "<install>/html/"
};

// The id of the row that ends a table; its page is empty.
inline constexpr uint32_t kHelpTableEnd = 0xFFFFFFFF;

// The tables, each ending with its kHelpTableEnd row.
std::span<const HelpTopic> rukcl_help_topics();
std::span<const HelpTopic> kiv2cl_help_topics();

// The folders `cmake --install` puts each client's pages in.
const char *rukcl_installed_help();
const char *kiv2cl_installed_help();

// The page of id, looked up until the end row; nullptr when the table has
// no such id (the end row's id included).
const char *find_help_page(std::span<const HelpTopic> table, uint32_t id);

// The window topic of id: the id of the row that names id's page without
// a section (a window's own row); nullopt when the table has no such id or
// no row for its page alone.
std::optional<uint32_t> find_window_topic(std::span<const HelpTopic> table, uint32_t id);

// The file part of a row's page ("page.htm#anchor" gives "page.htm").
std::string help_page_file(const char *page);
// The anchor part of a row's page, "" when it names none.
std::string help_page_anchor(const char *page);

// What a browser is given for page under html_dir: the file's path, or,
// when the page names an anchor, a "file://" URL of the path (RFC 3986
// percent-encoding) with the anchor as its fragment.
std::string help_page_target(const std::string &html_dir, const char *page);

} // namespace launcher
