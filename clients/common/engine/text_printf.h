// printf-style formatting into a std::string, for the texts and report
// lines whose formats are the system's own.
#pragma once

#include <string>
#include <string_view>

namespace common {

// The text vsnprintf makes of format and the arguments, of any length.
std::string Printf(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Column: text left-aligned in a column of width characters, as "%-*s"
// puts it, but a text as wide as the column or wider is followed by one
// blank, so that it never runs into the next column's value.
std::string Column(std::string_view text, size_t width);

} // namespace common
