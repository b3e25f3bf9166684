// The storage-management library's version text lives below the library,
// beside the trace log whose banner names it; the library's header re-exports it.
#include "platform/kel_version.h"

#include <cstring>

char *kelGetVersion(char *buffer) {
  static const char version[] = "3.91.34";
  std::memcpy(buffer, version, sizeof version);
  return buffer;
}
