#include "clients/common/command_template.h"

namespace common {
namespace {

enum class Quote { None, Single, Double };

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// A value where the template has no quote open: each blank run becomes one
// blank, each word goes in single-quoted.
void PutWords(std::string &out, std::string_view value) {
  for (size_t i = 0; i < value.size();) {
    if (IsBlank(value[i])) {
      while (i < value.size() && IsBlank(value[i])) ++i;
      out += ' ';
      continue;
    }
    out += '\'';
    for (; i < value.size() && !IsBlank(value[i]); ++i) {
      if (value[i] == '\'') out += "'\\''";
      else out += value[i];
    }
    out += '\'';
  }
}

void PutValue(std::string &out, std::string_view value, Quote quote) {
  switch (quote) {
  case Quote::None: PutWords(out, value); break;
  case Quote::Single:
    for (char c : value) {
      if (c == '\'') out += "'\\''";
      else out += c;
    }
    break;
  case Quote::Double:
    for (char c : value) {
      if (c == '$' || c == '`' || c == '"' || c == '\\') out += '\\';
      out += c;
    }
    break;
  }
}

// One character of template text: copied, following the shell's quotes.
void PutTemplateChar(std::string &out, char c, Quote &quote) {
  out += c;
  if (c == '\'' && quote != Quote::Double) quote = quote == Quote::Single ? Quote::None : Quote::Single;
  else if (c == '"' && quote != Quote::Single) quote = quote == Quote::Double ? Quote::None : Quote::Double;
}

} // namespace

std::string ExpandCommandTemplate(std::string_view t, const SequenceTable &table, bool quoting) {
  std::string out;
  Quote quote = Quote::None;
  for (size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (c == '%') {
      const TemplateSequence s = table(i + 1 < t.size() ? t[i + 1] : '\0');
      if (s.kind == TemplateSequence::Value) {
        if (quoting) PutValue(out, s.text, quote);
        else out += s.text;
      } else if (s.kind == TemplateSequence::Literal) {
        for (char l : s.text) {
          if (quoting) PutTemplateChar(out, l, quote);
          else out += l;
        }
      }
      ++i; // the character after '%' goes either way
      continue;
    }
    if (!quoting) {
      out += c;
      continue;
    }
    if (c == '\\' && quote != Quote::Single && i + 1 < t.size()) {
      // An escaped character opens or closes nothing; a backslash before a
      // sequence is dropped.
      if (t[i + 1] != '%') out += c, out += t[++i];
      continue;
    }
    PutTemplateChar(out, c, quote);
  }
  return out;
}

} // namespace common
