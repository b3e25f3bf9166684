/*
 * Turns a text file into tokens, one per Next call, with the caller's mode deciding how digits and
 * letters are read. Next carries on where the last token ended and pulls in further lines through
 * ReadLine when the current one is used up. The token is kept as a start and end position in the
 * line buffer, so Text, Is, Number and HexByte describe the latest token until Next or Reset is
 * called.
 */
#include "clients/san/files/ucf_tokenizer.h"

#include <cctype>
#include <strings.h>

namespace san {

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
} // namespace

void UcfTokenizer::Reset() {
  std::rewind(file_);
  line_.clear();
  start_ = end_ = 0;
  too_long_ = false;
}

bool UcfTokenizer::ReadLine() {
  line_.clear();
  start_ = end_ = 0;
  if (too_long_) return false;
  int c = std::getc(file_);
  // Only an end of file before the first character ends the reading: an empty line returns true,
  // as does a last line without a line end.
  if (c == EOF) return false;
  for (; c != EOF && c != '\r' && c != '\n'; c = std::getc(file_)) {
    // Tested before storing, so 255 characters fit and the 256th sets the flag, which stays set
    // until Reset.
    if (line_.size() == kUcfMaxLine) {
      too_long_ = true;
      line_.clear();
      return false;
    }
    line_.push_back(char(c));
  }
  return true;
}

void UcfTokenizer::SkipBlanks(size_t &at) const {
  while (at < line_.size() && IsBlank(line_[at])) ++at;
  if (at < line_.size() && line_[at] == '#') at = line_.size(); // a comment ends the line
}

UcfTokenKind UcfTokenizer::Next(UcfMode mode) {
  size_t at = end_;
  SkipBlanks(at);
  while (at >= line_.size()) {
    if (!ReadLine()) return UcfTokenKind::None;
    at = 0;
    SkipBlanks(at);
  }
  start_ = end_ = at;
  auto run = [&](bool (*in)(char)) {
    while (end_ < line_.size() && in(line_[end_])) ++end_;
  };
  const char c = line_[at];
  const char next = at + 1 < line_.size() ? line_[at + 1] : '\0';
  switch (c) {
  case '/': end_ = at + 1; return UcfTokenKind::Slash;
  case ':': end_ = at + 1; return UcfTokenKind::Colon;
  case '[': end_ = at + 1; return UcfTokenKind::OpenBracket;
  case ']': end_ = at + 1; return UcfTokenKind::CloseBracket;
  default: break;
  }
  if (mode == UcfMode::Hex && IsHexDigit(c) && next != 'n' && next != 'N') {
    run(IsHexDigit);
    return UcfTokenKind::Hex;
  }
  if (mode == UcfMode::Decimal && IsDigit(c)) {
    run(IsDigit);
    return UcfTokenKind::Decimal;
  }
  if (mode == UcfMode::Alphanumeric && (IsLetter(c) || IsDigit(c))) {
    run([](char x) { return IsLetter(x) || IsDigit(x); });
    return UcfTokenKind::Word;
  }
  if (IsLetter(c)) {
    run(IsLetter);
    return UcfTokenKind::Word;
  }
  // Nothing is consumed here: start and end both stay at this character, so the next call meets it
  // again, perhaps in another mode.
  return UcfTokenKind::None;
}

bool UcfTokenizer::Is(std::string_view word) const {
  const std::string_view text = Text();
  return text.size() == word.size() && strncasecmp(text.data(), word.data(), word.size()) == 0;
}

std::optional<uint32_t> UcfTokenizer::Number() const {
  uint64_t value = 0;
  for (char c : Text()) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + uint64_t(c - '0');
    // Checked after each digit, so the 64-bit value cannot wrap: 4294967295 passes, 4294967296
    // gives none. An empty token gives 0.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return uint32_t(value);
}

uint8_t UcfTokenizer::HexByte() const {
  // The readers take tokens of one or two digits only.
  uint8_t value = 0;
  for (char c : Text()) {
    // For "3F" the value goes from 3 to 3 * 16 + 15 = 63.
    const int digit = IsDigit(c) ? c - '0' : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
    value = uint8_t(value * 16 + digit);
  }
  return value;
}

} // namespace san
