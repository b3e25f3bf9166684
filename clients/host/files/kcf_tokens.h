// The ".kcf" tokenizer: lines of fewer than 256 characters ended by CR or
// LF, "#" comments, and the token kinds the reader's grammar is made of.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

enum class KcfToken : int {
  kNone = 0, // an unexpected character, a line of 256 characters or more, or the end
  kEquals = 1,
  kComma = 2,
  kSemicolon = 3,
  kNumber = 4,
  kWord = 5,
  kOpen = 6,
  kClose = 7,
  kHex = 8,
  kDot = 9,
  kSlash = 10,
};

class KcfTokenizer {
public:
  static constexpr size_t kLineMax = 256;

  explicit KcfTokenizer(std::string_view file) : file_(file) {}

  // The next token; hex: hexadecimal digits start a number unless the
  // second character is "n" ("EndHexConfig" stays a word).
  KcfToken Next(bool hex = false);
  // The current token's text, and its value when it is a number (64 bits;
  // a run too long for them gives none instead).
  std::string_view Text() const { return std::string_view(line_).substr(start_, end_ - start_); }
  uint64_t Value() const { return value_; }
  bool Is(std::string_view word) const;
  // The rest of the current line up to ";" or its end, blanks before it
  // skipped; the ";" is consumed.
  std::string RestUpToSemicolon();

private:
  bool ReadLine();

  std::string_view file_;
  size_t at_ = 0;
  std::string line_;
  size_t pos_ = 0;
  size_t start_ = 0, end_ = 0;
  uint64_t value_ = 0;
  bool have_line_ = false;
  bool too_long_ = false;
};

} // namespace host
