// Kept free of every other unit so that the trace banner can use it without
// pulling in the rest of the library.
#include "kel/version.h"

#include <cstring>

char *kelGetVersion(char *buffer) {
  static const char version[] = "3.91.34";
  std::memcpy(buffer, version, sizeof version);
  return buffer;
}
