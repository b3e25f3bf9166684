#include "clients/san/alert_text.h"

#include <cctype>
#include <cstdio>
#include <ctime>

namespace san {
namespace {

constexpr std::string_view kFieldLetters = "isStdDql";

enum class Quote { None, Single, Double };

// The field of sequence letter c (%f: full), or false when c names none.
bool FieldOf(char c, const EventFieldTexts &fields, const std::string &full, std::string *out) {
  if (c == 'f') return *out = full, true;
  size_t i = kFieldLetters.find(c);
  if (i == std::string_view::npos) return false;
  *out = fields[i];
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// A field where the template has no quote open: each blank run becomes one
// blank, each word goes in single-quoted.
void PutWords(std::string &out, std::string_view field) {
  for (size_t i = 0; i < field.size();) {
    if (IsBlank(field[i])) {
      while (i < field.size() && IsBlank(field[i])) ++i;
      out += ' ';
      continue;
    }
    out += '\'';
    for (; i < field.size() && !IsBlank(field[i]); ++i) {
      if (field[i] == '\'') out += "'\\''";
      else out += field[i];
    }
    out += '\'';
  }
}

void PutField(std::string &out, std::string_view field, Quote quote) {
  switch (quote) {
  case Quote::None: PutWords(out, field); break;
  case Quote::Single:
    for (char c : field) {
      if (c == '\'') out += "'\\''";
      else out += c;
    }
    break;
  case Quote::Double:
    for (char c : field) {
      if (c == '$' || c == '`' || c == '"' || c == '\\') out += '\\';
      out += c;
    }
    break;
  }
}

// Copies the template, following its shell quotes when quoting is asked.
std::string Expand(std::string_view t, const EventFieldTexts &fields, const std::string &full, bool quoting) {
  std::string out;
  Quote quote = Quote::None;
  for (size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (c == '%') {
      std::string field;
      if (i + 1 < t.size() && FieldOf(t[i + 1], fields, full, &field)) {
        if (quoting) PutField(out, field, quote);
        else out += field;
      }
      ++i; // the character after '%' goes either way
      continue;
    }
    if (!quoting) {
      out += c;
      continue;
    }
    if (c == '\\' && quote != Quote::Single && i + 1 < t.size()) {
      // An escaped character opens or closes nothing. A backslash before a
      // field would escape the field's own quoting, so it is dropped.
      if (t[i + 1] != '%') out += c, out += t[++i];
      continue;
    }
    out += c;
    if (c == '\'' && quote != Quote::Double) {
      quote = quote == Quote::Single ? Quote::None : Quote::Single;
    } else if (c == '"' && quote != Quote::Single) {
      quote = quote == Quote::Double ? Quote::None : Quote::Double;
    }
  }
  return out;
}

} // namespace

std::string SubstituteEventFields(std::string_view command_template, const EventFieldTexts &fields) {
  std::string full;
  for (size_t i = 0; i < fields.size(); ++i) full += (i ? " " : "") + fields[i];
  return Expand(command_template, fields, full, true);
}

std::string PreviewCommandLine(std::string_view command_template) {
  EventFieldTexts placeholders;
  for (size_t i = 0; i < placeholders.size(); ++i) placeholders[i] = std::string(1, kFieldLetters[i]) + "_string";
  return Expand(command_template, placeholders, "f_string", false);
}

std::string FormatTimeStamp(int64_t seconds) {
  const time_t t = time_t(seconds);
  tm local{};
  localtime_r(&t, &local);
  char text[40];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d  %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

bool IsPlainServerName(std::string_view name) {
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') return false;
  return true;
}

} // namespace san
