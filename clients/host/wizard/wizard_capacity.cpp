/*
 * Turns RAID codes, block sizes and drive state codes into the plain figures the pages work with.
 */
#include "clients/host/wizard/wizard_capacity.h"

namespace host {

double CapacityUtilization(uint32_t raid, int32_t n) {
  if (raid == common::kRaid1 || raid == common::kRaid0Plus1) return 50.0;
  // Four drives give 3 * 100 / 4 = 75; the test on n prevents a division by zero.
  if (raid == common::kRaid3 || raid == common::kRaid5) return n <= 0 ? 0.0 : double(n - 1) * 100.0 / n;
  return 100.0;
}

// The fallback equals 512-byte blocks: 1048576 / 512 = 2048.
uint32_t BlocksPerMegabyte(uint32_t block_size) { return block_size == 0 ? 2048 : 1048576 / block_size; }

int LogDrvStateIndex(uint8_t state, bool new_interface) {
  struct Codes {
    uint8_t online, critical, offline;
  };
  const Codes codes = new_interface ? Codes{1, 9, 8} : Codes{3, 4, 255};
  if (state == codes.online) return 0;
  if (state == codes.critical) return 1;
  if (state == codes.offline) return 2;
  return 5;
}

} // namespace host
