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

bool IsAccessDenied(int code) { return code == EACCES || code == EPERM; }

} // namespace plat
