#include "clients/platform/system_error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace plat {

std::string FormatSystemError(int code) {
  // strerrordesc_np knows the codes and gives nullptr for others, where
  // strerror would make up "Unknown error N".
  if (const char *text = strerrordesc_np(code)) return text;
  char buf[64];
  std::snprintf(buf, sizeof buf, "Invalid system error code #%d", code);
  return buf;
}

std::string SystemErrorMessage(const char *format, int code) {
  char text[512];
  std::snprintf(text, sizeof text, format, code, FormatSystemError(code).c_str());
  return text;
}

bool IsAccessDenied(int code) { return code == EACCES || code == EPERM; }

} // namespace plat
