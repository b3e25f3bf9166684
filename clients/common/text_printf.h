// printf-style formatting into a std::string, for the texts and report
// lines whose formats are the system's own.
#pragma once

#include <string>

namespace common {

// The text vsnprintf makes of format and the arguments, of any length.
std::string Printf(const char *format, ...) __attribute__((format(printf, 1, 2)));

} // namespace common
