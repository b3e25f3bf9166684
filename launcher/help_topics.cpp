/*
 * Looks up help pages by topic id and turns a page name into what a browser can open. Lookups walk
 * a client's table up to its end row; the page found is then split at '#' into file and anchor.
 * The target builder joins these with a folder, and only a page with an anchor becomes a URL. The
 * tables are constant, so calls share no changing state.
 */
#include "launcher/help_topics.h"

#include <cstdio>
#include <cstring>

namespace launcher {

namespace {

// Turns each HELP_TOPIC line of the included data files into one table row.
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

// RFC 3986 unreserved characters, and '/' which separates the path's
// segments; every other byte of a path is percent-encoded.
bool KeptInUrl(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || std::strchr("-._~/", c);
}

} // namespace

std::span<const HelpTopic> rukcl_help_topics() { return kRukclTopics; }
std::span<const HelpTopic> kiv2cl_help_topics() { return kKiv2clTopics; }

const char *rukcl_installed_help() { return KIV_RUK_INSTALL_DIR "/html"; }
const char *kiv2cl_installed_help() { return KIV_KIV_INSTALL_DIR "/html"; }

const char *find_help_page(std::span<const HelpTopic> table, uint32_t id) {
  for (const HelpTopic &row : table) {
    // Tested before the id, so asking for the end id gives nullptr, not the end row's empty page.
    if (row.id == kHelpTableEnd) break;
    if (row.id == id) return row.page;
  }
  return nullptr;
}

std::optional<uint32_t> find_window_topic(std::span<const HelpTopic> table, uint32_t id) {
  const char *page = find_help_page(table, id);
  if (!page) return std::nullopt;
  const std::string file = help_page_file(page);
  for (const HelpTopic &row : table) {
    if (row.id == kHelpTableEnd) break;
    // Compares the whole page text, so rows with an anchor never match: "a.htm#x" leads to the row
    // "a.htm".
    if (file == row.page) return row.id;
  }
  return std::nullopt;
}

std::string help_page_file(const char *page) {
  const char *hash = std::strchr(page, '#');
  return hash ? std::string(page, hash) : std::string(page);
}

std::string help_page_anchor(const char *page) {
  const char *hash = std::strchr(page, '#');
  return hash ? std::string(hash + 1) : std::string();
}

std::string help_page_target(const std::string &html_dir, const char *page) {
  const std::string path = html_dir + "/" + help_page_file(page);
  const std::string anchor = help_page_anchor(page);
  if (anchor.empty()) return path;
  std::string url = "file://";
  // The unsigned type keeps bytes from 0x80 up at two hex digits; a space becomes "%20". The '#'
  // is added after the loop, which would have escaped it.
  for (unsigned char c : path) {
    if (KeptInUrl(c)) {
      url += char(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      url += escaped;
    }
  }
  return url + "#" + anchor;
}

} // namespace launcher
