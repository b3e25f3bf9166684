// The configuration file's tokenizer: it reads an open file line by line
// (a line ends at CR, LF or the end of the file; at most 255 characters)
// and hands out one token at a time. Blanks and tabs separate tokens; a
// "#" where a token would begin ends the line; a token never spans two
// lines.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace san {

enum class UcfTokenKind {
  None = 0,     // nothing the mode recognises, or the end of the file
  Decimal = 4,  // digits
  Word = 5,     // ASCII letters (letters and digits in alphanumeric mode)
  Hex = 8,      // hexadecimal digits
  Slash = 10,
  Colon = 11,
  CloseBracket = 12,
  OpenBracket = 13,
};

enum class UcfMode { Decimal = 0, Hex = 1, Alphanumeric = 2 };

inline constexpr size_t kUcfMaxLine = 255;

class UcfTokenizer {
public:
  explicit UcfTokenizer(std::FILE *file) : file_(file) {}

  // Rewinds the file and forgets the current line.
  void Reset();
  // NextUcfToken: the next token's kind. In hexadecimal mode a run of hex
  // digits is a number unless its first digit is followed by "n" or "N"
  // (so "EndHexConfig" stays a word).
  UcfTokenKind Next(UcfMode mode);
  // UcfTokenIs: the token's text equals word, whatever the case.
  bool Is(std::string_view word) const;
  std::string_view Text() const { return std::string_view(line_).substr(start_, end_ - start_); }
  // UcfTokenNumber: the decimal value, or none when it passes 32 bits.
  std::optional<uint32_t> Number() const;
  // UcfTokenHexValue modulo 256: the byte a hex token stands for.
  uint8_t HexByte() const;
  // A line of 256 characters or more was met; the tokenizer then reports
  // the end of the file.
  bool LineTooLong() const { return too_long_; }

private:
  // ReadUcfLine: false at the end of the file (or after a long line).
  bool ReadLine();
  void SkipBlanks(size_t &at) const;

  std::FILE *file_;
  std::string line_;
  size_t start_ = 0, end_ = 0;
  bool too_long_ = false;
};

} // namespace san
