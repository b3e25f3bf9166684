// The small capacity functions the configuration pages and the wizard
// share, and the state index a logical drive's row shows.
#pragma once

#include <cstdint>

#include "clients/common/raid_arithmetic.h"

namespace host {

// Raw and logical capacity of the pages (blocks or MB alike), dividing
// first: RAID 1 and 0+1 half and double; RAID 3 and 5 size / n x (n - 1)
// and size / (n - 1) x n, 0 for n of 0 (or 1 for the second); other codes
// the size.
using common::LogToPhysCapacity;
using common::PhysToLogCapacity;

// The percentage of raw capacity that is usable: RAID 1 and 0+1 50; RAID 3
// and 5 (n - 1) x 100 / n, 0 for n of 0 or less; other codes 100.
double CapacityUtilization(uint32_t raid, int32_t n);
// 1,048,576 / block size; 2048 for a block size of 0.
uint32_t BlocksPerMegabyte(uint32_t block_size);

// A logical drive's row state: 0 online, 1 critical, 2 offline, 5 other
// (4 is an empty row). New interface: codes 1, 9, 8; old: 3, 4, 255.
int LogDrvStateIndex(uint8_t state, bool new_interface);

} // namespace host
