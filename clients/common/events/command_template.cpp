#include "clients/common/events/command_template.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace common {
namespace {

// Quote states: none, single quotes, double quotes, and the inside of a
// "${...}" that stands in double quotes, where the shell's quotes neither
// open nor close anything (dash reads such a word in double-quote syntax
// throughout) and only backslashes escape.
enum class Quote { None, Single, Double, DoubleBrace };

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Characters that end an unquoted word.
bool EndsWord(char c) { return IsBlank(c) || std::strchr(";&|()<>", c) != nullptr; }

// Whether word (the template text of a word so far) starts an assignment,
// NAME=: the shell takes what follows the '=' as one word, so a value put
// there must be one word too, or its later words would run as a command.
bool StartsAssignment(std::string_view word) {
  const size_t equals = word.find('=');
  if (equals == 0 || equals == std::string_view::npos) return false;
  if (std::isdigit(static_cast<unsigned char>(word[0]))) return false;
  for (size_t i = 0; i < equals; ++i)
    if (!std::isalnum(static_cast<unsigned char>(word[i])) && word[i] != '_') return false;
  return true;
}

// Where the shell is in the template text so far: a stack of nested
// commands and expansions (the line itself, then each open "$(", "${" or
// backquote), each with its own quote state, since quotes start afresh
// inside a substitution, also one that sits inside double quotes.
struct ShellContext {
  enum class Opener { Line, Dollar, Brace, Backquote };
  struct Level {
    explicit Level(Opener o, Quote q = Quote::None) : opener(o), quote(q) {}
    Opener opener;
    Quote quote;
    int parens = 0;   // unquoted '(' not yet closed inside this level
    std::string word; // the template text of the word the level is in
  };
  std::vector<Level> levels{Level{Opener::Line}};

  Quote quote() const { return levels.back().quote; }
  bool InAssignment() const { return StartsAssignment(levels.back().word); }
  // How many backquotes the text sits in: each takes one level of
  // backslashes off "\\", "\`" and "\$" before its command is read.
  int backquotes() const {
    int n = 0;
    for (const Level &l : levels) n += l.opener == Opener::Backquote ? 1 : 0;
    return n;
  }
  // A value was put in where the shell is: it is quoted text of the word.
  void TookValue() { levels.back().word += '\''; }

  // One character of template text; previous is the one before it.
  void Take(char c, char previous) {
    Level &level = levels.back();
    const bool opens_expansion = previous == '$' && (c == '(' || c == '{');
    if (level.quote == Quote::None && EndsWord(c) && !opens_expansion) level.word.clear();
    else level.word += c;
    if (level.quote == Quote::Single) {
      if (c == '\'') level.quote = Quote::None;
      return;
    }
    if (c == '(' && previous == '$') {
      levels.push_back(Level{Opener::Dollar});
      return;
    }
    if (c == '{' && previous == '$') {
      // Inside double quotes the expansion's word stays in their syntax.
      const bool quoted = level.quote == Quote::Double || level.quote == Quote::DoubleBrace;
      levels.push_back(Level{Opener::Brace, quoted ? Quote::DoubleBrace : Quote::None});
      return;
    }
    if (c == '`') {
      if (level.opener == Opener::Backquote && level.quote == Quote::None) levels.pop_back();
      else levels.push_back(Level{Opener::Backquote});
      return;
    }
    if (level.quote == Quote::DoubleBrace) {
      if (c == '}') levels.pop_back();
      return;
    }
    if (level.quote == Quote::Double) {
      if (c == '"') level.quote = Quote::None;
      return;
    }
    switch (c) {
    case '\'': level.quote = Quote::Single; break;
    case '"': level.quote = Quote::Double; break;
    case '(': ++level.parens; break;
    case ')':
      if (level.parens > 0) --level.parens;
      else if (level.opener == Opener::Dollar) levels.pop_back();
      break;
    case '}':
      if (level.opener == Opener::Brace) levels.pop_back();
      break;
    default: break;
    }
  }
};

// text in single quotes, each of its own single quotes as '\''.
void PutSingleQuoted(std::string &out, std::string_view text) {
  out += '\'';
  for (char c : text) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  out += '\'';
}

// A value where the template has no quote open: each blank run becomes one
// blank, each word goes in single-quoted.
void PutWords(std::string &out, std::string_view value) {
  for (size_t i = 0; i < value.size();) {
    if (IsBlank(value[i])) {
      while (i < value.size() && IsBlank(value[i])) ++i;
      out += ' ';
      continue;
    }
    const size_t start = i;
    while (i < value.size() && !IsBlank(value[i])) ++i;
    PutSingleQuoted(out, value.substr(start, i - start));
  }
}

void PutValue(std::string &out, std::string_view value, Quote quote, bool one_word) {
  switch (quote) {
  case Quote::None:
    if (one_word) PutSingleQuoted(out, value);
    else PutWords(out, value);
    break;
  case Quote::Single:
    for (char c : value) {
      if (c == '\'') out += "'\\''";
      else out += c;
    }
    break;
  case Quote::Double:
    // Out of the double quotes, the value single-quoted, and back in: the
    // shell expands nothing of it.
    out += '"';
    PutSingleQuoted(out, value);
    out += '"';
    break;
  case Quote::DoubleBrace:
    // No quote can be closed here: each character that double-quote syntax
    // still reads (and the brace that would end the expansion) is escaped.
    for (char c : value) {
      if (c == '\\' || c == '`' || c == '$' || c == '"' || c == '}') out += '\\';
      out += c;
    }
    break;
  }
}

// quoted escaped for `backquotes` enclosing backquotes, innermost first.
std::string ForBackquotes(std::string quoted, int backquotes) {
  for (int level = 0; level < backquotes; ++level) {
    std::string escaped;
    for (char c : quoted) {
      if (c == '\\' || c == '`' || c == '$') escaped += '\\';
      escaped += c;
    }
    quoted = std::move(escaped);
  }
  return quoted;
}

} // namespace

std::string ExpandCommandTemplate(std::string_view t, const SequenceTable &table, bool quoting) {
  std::string out;
  ShellContext context;
  char previous = '\0';
  auto put_template_char = [&](char c) {
    out += c;
    context.Take(c, previous);
    previous = c;
  };
  for (size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (c == '%') {
      const TemplateSequence s = table(i + 1 < t.size() ? t[i + 1] : '\0');
      if (s.kind == TemplateSequence::Value) {
        if (quoting) {
          std::string quoted;
          PutValue(quoted, s.text, context.quote(), context.InAssignment());
          out += ForBackquotes(std::move(quoted), context.backquotes());
          context.TookValue();
        } else {
          out += s.text;
        }
        previous = '\0';
      } else if (s.kind == TemplateSequence::Literal) {
        for (char l : s.text) {
          if (quoting) put_template_char(l);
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
    if (c == '\\' && context.quote() != Quote::Single && i + 1 < t.size()) {
      // An escaped character opens or closes nothing; a backslash before a
      // sequence is dropped.
      if (t[i + 1] != '%') out += c, out += t[++i];
      previous = '\0';
      continue;
    }
    put_template_char(c);
  }
  return out;
}

} // namespace common
