// Texts of system error codes. The clients' error codes are errno values.
#pragma once

#include <string>

namespace plat {

// The system's text for code (strerror's), else
// "Invalid system error code #%d" with the code.
std::string FormatSystemError(int code);

// True for the codes that mean "access denied" (EACCES, EPERM).
bool IsAccessDenied(int code);

} // namespace plat
