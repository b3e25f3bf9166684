#include "clients/common/events/command_template.h"

#include <vector>

namespace common {
namespace {

enum class Quote { None, Single, Double };

// Where the shell is in the template text so far: a stack of nested
// commands (the line itself, then each open "$(" or backquote), each with
// its own quote state, since quotes start afresh inside a substitution,
// also one that sits inside double quotes.
struct ShellContext {
  enum class Opener { Line, Dollar, Backquote };
  struct Level {
    Opener opener;
    Quote quote = Quote::None;
    int parens = 0; // unquoted '(' not yet closed inside this level
  };
  std::vector<Level> levels{Level{Opener::Line}};

  Quote quote() const { return levels.back().quote; }
  // How many backquotes the text sits in: each takes one level of
  // backslashes off "\\", "\`" and "\$" before its command is read.
  int backquotes() const {
    int n = 0;
    for (const Level &l : levels) n += l.opener == Opener::Backquote ? 1 : 0;
    return n;
  }

  // One character of template text; previous is the one before it.
  void Take(char c, char previous) {
    Level &level = levels.back();
    if (level.quote == Quote::Single) {
      if (c == '\'') level.quote = Quote::None;
      return;
    }
    if (c == '(' && previous == '$') {
      levels.push_back(Level{Opener::Dollar});
      return;
    }
    if (c == '`') {
      if (level.opener == Opener::Backquote && level.quote == Quote::None) levels.pop_back();
      else levels.push_back(Level{Opener::Backquote});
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
    default: break;
    }
  }
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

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
    // Out of the double quotes, the value single-quoted, and back in: the
    // shell expands nothing of it.
    out += '"';
    PutSingleQuoted(out, value);
    out += '"';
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
          PutValue(quoted, s.text, context.quote());
          out += ForBackquotes(std::move(quoted), context.backquotes());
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
