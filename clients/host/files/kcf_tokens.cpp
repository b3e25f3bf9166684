/*
 * Splits ".kcf" text into tokens, one line at a time. Next skips blanks, takes a new line from
 * ReadLine when the current one is used up or has reached a "#", and picks the token kind from the
 * first character. All calls share pos_ in line_, so RestUpToSemicolon takes up the text right
 * after the last token. Text() is a view into line_, so a caller must copy it before calling Next
 * again.
 */
#include "clients/host/files/kcf_tokens.h"

#include <cctype>

namespace host {

namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }
bool Letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool Digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool HexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

} // namespace

bool KcfTokenizer::ReadLine() {
  if (at_ >= file_.size()) return false;
  line_.clear();
  while (at_ < file_.size() && file_[at_] != '\r' && file_[at_] != '\n') line_ += file_[at_++];
  // Only one character is taken, so a CR LF pair yields an extra empty line, which Next passes
  // over.
  if (at_ < file_.size()) ++at_; // the CR or LF that ended it
  pos_ = 0;
  too_long_ = line_.size() >= kLineMax;
  return true;
}

KcfToken KcfTokenizer::Next(bool hex) {
  start_ = end_ = pos_;
  for (;;) {
    // Only ReadLine clears the flag and it is not reached from here, so after an overlong line
    // every later call returns kNone too.
    if (too_long_) return KcfToken::kNone;
    while (have_line_ && pos_ < line_.size() && Blank(line_[pos_])) ++pos_;
    if (have_line_ && pos_ < line_.size() && line_[pos_] != '#') break;
    have_line_ = ReadLine();
    if (!have_line_) return KcfToken::kNone;
  }
  start_ = pos_;
  const char c = line_[pos_];
  const bool hex_number = hex && HexDigit(c) && !(pos_ + 1 < line_.size() && (line_[pos_ + 1] == 'n' || line_[pos_ + 1] == 'N'));
  auto single = [&](KcfToken kind) {
    end_ = ++pos_;
    return kind;
  };
  if (hex_number || (!hex && Digit(c))) {
    value_ = 0;
    const int base = hex_number ? 16 : 10;
    while (pos_ < line_.size() && (hex_number ? HexDigit(line_[pos_]) : Digit(line_[pos_]))) {
      const char d = line_[pos_];
      const uint64_t digit = Digit(d) ? uint64_t(d - '0') : uint64_t(std::tolower(static_cast<unsigned char>(d)) - 'a' + 10);
      // Tested before the multiplication, because the unsigned product would wrap silently.
      if (value_ > (UINT64_MAX - digit) / uint64_t(base)) return KcfToken::kNone; // past 64 bits
      value_ = value_ * uint64_t(base) + digit;
      ++pos_;
    }
    end_ = pos_;
    return hex_number ? KcfToken::kHex : KcfToken::kNumber;
  }
  if (Letter(c)) {
    while (pos_ < line_.size() && Letter(line_[pos_])) ++pos_;
    end_ = pos_;
    return KcfToken::kWord;
  }
  switch (c) {
  case '=': return single(KcfToken::kEquals);
  case ',': return single(KcfToken::kComma);
  case ';': return single(KcfToken::kSemicolon);
  case '(': return single(KcfToken::kOpen);
  case ')': return single(KcfToken::kClose);
  case '.': return single(KcfToken::kDot);
  case '/': return single(KcfToken::kSlash);
  // The character is not consumed, so the next call stops at it again.
  default: return KcfToken::kNone;
  }
}

bool KcfTokenizer::Is(std::string_view word) const {
  const std::string_view text = Text();
  if (text.size() != word.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(word[i])))
      return false;
  return true;
}

// Free text keeps "#" and trailing blanks, and start_ and end_ still mark the previous token.
std::string KcfTokenizer::RestUpToSemicolon() {
  while (pos_ < line_.size() && Blank(line_[pos_])) ++pos_;
  std::string text;
  while (pos_ < line_.size() && line_[pos_] != ';') text += line_[pos_++];
  if (pos_ < line_.size()) ++pos_;
  return text;
}

} // namespace host
