// Lists kept as '^'-terminated fields in one settings value
// ("a^b^1^c^d^0^"), and the tab-split server-list elements.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace common {

// ExtractCaretField: false (list unchanged) when list holds no '^'; else
// the text before the first '^' goes to field and list keeps what follows.
bool ExtractCaretField(std::string &list, std::string &field);

// ExtractCaretInt: as ExtractCaretField, the field read as a decimal number
// (leading blanks skipped, optional sign, leading digits; 0 when none or
// when it does not fit an int).
bool ExtractCaretInt(std::string &list, int &value);

// Builds a list value field by field. A '^' cannot be stored in a field:
// text fields drop it, so later fields keep their places.
class CaretListWriter {
public:
  CaretListWriter &Text(std::string_view field);
  CaretListWriter &Number(int value);
  const std::string &str() const { return out_; }

private:
  std::string out_;
};

// A list of names (file names) as "name^name^"; names holding '^' are left
// out, since they cannot be read back.
std::string JoinCaretNames(const std::vector<std::string> &names);
// The non-empty names of such a list.
std::vector<std::string> SplitCaretNames(std::string list);

// TextBeforeTab: the text up to the first TAB (all of it without one).
std::string TextBeforeTab(std::string_view text);
// TextAfterTab: the text after the first TAB (all of it without one).
std::string TextAfterTab(std::string_view text);
// StripColonsAndBlanks: removes every ':' and every blank.
void StripColonsAndBlanks(std::string &text);
// InRange0To15: true for 0 to 15.
bool InRange0To15(int value);

} // namespace common
