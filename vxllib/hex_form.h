// The unknown-value form shared by the name tables.
#pragma once

#include <cstdint>
#include <cstdio>

namespace vxl::detail {

// Writes value as "%02X" into buf and returns buf. Each table passes its own
// thread_local buffer, so one thread's text never changes under another's.
inline const char *hex_form(char (&buf)[12], uint32_t value) {
  snprintf(buf, sizeof buf, "%02X", unsigned(value));
  return buf;
}

} // namespace vxl::detail
