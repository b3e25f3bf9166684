// Texts of system error codes. The clients' error codes are errno values.
#pragma once

#include <string>

namespace plat {

// The system's text for code (strerror's), else
// "Invalid system error code #%d" with the code.
std::string FormatSystemError(int code);

// SystemErrorMessage: format with its "%d" given code and its "%s" the
// code's text (FormatSystemError), as the clients' "... for error #%d (%s)"
// messages say it; at most 511 characters.
std::string SystemErrorMessage(const char *format, int code);

// True for the codes that mean "access denied" (EACCES, EPERM).
bool IsAccessDenied(int code);

} // namespace plat
