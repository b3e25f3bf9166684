/*
 * Reads and writes settings lists in which '^' ends each field, and cuts texts at a TAB. Readers
 * consume the list from the front, so fields must be extracted in the order CaretListWriter stored
 * them.
 */
#include "clients/common/files/caret_list.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace common {

bool ExtractCaretField(std::string &list, std::string &field) {
  size_t caret = list.find('^');
  if (caret == std::string::npos) return false;
  field = list.substr(0, caret);
  list.erase(0, caret + 1);
  return true;
}

bool ExtractCaretInt(std::string &list, int &value) {
  std::string field;
  if (!ExtractCaretField(list, field)) return false;
  // strtoll sets errno only on failure, so an old ERANGE would turn a good number into 0.
  errno = 0;
  long long n = std::strtoll(field.c_str(), nullptr, 10); // skips leading blanks
  // "12ab" gives 12, "ab" gives 0, and 3000000000 gives 0 because it exceeds INT_MAX.
  value = (errno == ERANGE || n < INT_MIN || n > INT_MAX) ? 0 : int(n);
  return true;
}

CaretListWriter &CaretListWriter::Text(std::string_view field) {
  // "a^b" is stored as "ab^"; an empty field still writes its '^' and so holds its place.
  for (char c : field)
    if (c != '^') out_ += c;
  out_ += '^';
  return *this;
}

CaretListWriter &CaretListWriter::Number(int value) {
  out_ += std::to_string(value);
  out_ += '^';
  return *this;
}

std::string JoinCaretNames(const std::vector<std::string> &names) {
  std::string out;
  for (const auto &n : names) {
    if (n.find('^') != std::string::npos) continue;
    out += n;
    out += '^';
  }
  return out;
}

std::vector<std::string> SplitCaretNames(std::string list) {
  std::vector<std::string> names;
  std::string field;
  // Uses up the by-value copy, leaving the caller's list alone. Text after the last '^' is not a
  // field: "a^^b" yields just "a".
  while (ExtractCaretField(list, field))
    if (!field.empty()) names.push_back(field);
  return names;
}

std::string TextBeforeTab(std::string_view text) {
  size_t tab = text.find('\t');
  return std::string(tab == std::string_view::npos ? text : text.substr(0, tab));
}

std::string TextAfterTab(std::string_view text) {
  size_t tab = text.find('\t');
  return std::string(tab == std::string_view::npos ? text : text.substr(tab + 1));
}

void StripColonsAndBlanks(std::string &text) {
  // remove_if only moves the kept characters forward; erase then cuts off the leftover tail.
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == ':' || c == ' '; }), text.end());
}

bool InRange0To15(int value) { return value >= 0 && value <= 15; }

} // namespace common
