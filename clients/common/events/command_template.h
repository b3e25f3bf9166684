// Command-line templates with '%' sequences, as the alert entries and the
// alert scripts hold them. The line runs through a shell (/bin/sh), and
// the values put in come from events, servers and settings, so a value
// never runs as shell text: where the template has it outside quotes, each
// of its words goes in single-quoted (the program gets the words that
// plain insertion would give it), or the whole value as one single-quoted
// word right after an assignment's "NAME=" (the shell would run its later
// words); inside the template's own single quotes it is escaped for them;
// inside its double quotes it goes in single-quoted between a closing and
// a reopening double quote; inside a "${...}" that stands in double quotes
// (where quotes close nothing) its backslashes, backquotes, dollars,
// double quotes and closing braces are escaped with a backslash. Quotes
// are followed into command substitutions ("$(...)" and backquotes) and
// unquoted "${...}", where they start afresh; inside backquotes the
// value's backslashes, backquotes and dollars are escaped once more for
// each of them. A backslash right before a sequence is dropped, since it
// would escape the value's own quoting.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace common {

// What one '%' sequence stands for; the caller's table decides.
struct TemplateSequence {
  enum Kind {
    Value,   // a value from outside: quoted as above
    Literal, // template text (it opens and closes quotes like the template)
    Nothing, // the sequence is dropped
  };
  Kind kind = Nothing;
  std::string text;
};

// The meaning of '%' followed by next ('\0' when the '%' ends the template).
// The '%' and the character after it are used up either way.
using SequenceTable = std::function<TemplateSequence(char next)>;

// ExpandCommandTemplate: the template with every sequence replaced. With
// quoting off the values go in as they are (for previews, never to a shell).
std::string ExpandCommandTemplate(std::string_view command_template, const SequenceTable &table, bool quoting);

} // namespace common
