// Small utilities several operations share: firmware size codes, the
// stripe and cache-line rules, RAID levels, span counts and upper-casing.
#include "kel/kel_frame.h"

#include <bit>
#include <cctype>

uint8_t kelSizeCode(uint32_t kb) {
  if (kb == 1) return 12;  // one megabyte
  return uint8_t(1 + std::bit_width(kb));
}

uint32_t kelSizeFromCode(uint8_t code) {
  if (code == 0) return 0;
  return (uint32_t(1) << ((code - 1) & 31)) >> 1;
}

uint32_t kelCheckStripeCacheLine(uint32_t stripeKB, uint8_t cacheLineKB, uint32_t controller) {
  uint32_t path = 0;
  if (kelGetTransferPath(controller, path) != KEL_OK) return KEL_ERR_INVALID_CONTROLLER;
  uint8_t s = kelSizeCode(stripeKB), c = kelSizeCode(cacheLineKB);
  bool fits = path == 0 ? c == 5 && s >= 5 && s <= 12  // internal: 8 KB lines, 8 KB to 1 MB stripes
                        : s == c && c >= 5 && c <= 8;   // external: equal, 8 to 64 KB
  return fits ? KEL_OK : KEL_ERR_INVALID_STRIPE_OR_CACHE_LINE;
}

uint32_t kelCheckRaidLevel(uint8_t level) {
  switch (level) {
  case 0: case 1: case 3: case 5: case 6: case 7: return KEL_OK;
  default: return KEL_ERR_INVALID_RAID_LEVEL;
  }
}

uint32_t kelGetSpanCount(uint32_t drives) {
  if (drives <= 15) return 1;
  uint32_t divisor = 16;
  while (drives % divisor) --divisor;
  uint32_t spans = drives / divisor;
  return spans > 16 ? 0 : spans;
}

uint32_t kelIsDriveCountBalanced(uint32_t drives, uint8_t &flag) {
  flag = kelGetSpanCount(drives) != 0;
  return KEL_OK;
}

char *kelStrUpper(char *s) {
  if (!s) return s;
  for (char *p = s; *p; ++p) *p = char(std::toupper(static_cast<unsigned char>(*p)));
  return s;
}
