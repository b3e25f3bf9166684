// The small capacity functions the configuration pages and the wizard
// share, and the state index a logical drive's row shows.
#pragma once

#include <cstdint>

#include "clients/common/engine/raid_arithmetic.h"

namespace host {

// Raw and logical capacity of the pages (blocks or MB alike), dividing
// first: RAID 1 and 0+1 half and double; RAID 3 and 5 size / n x (n - 1)
// and size / (n - 1) x n, 0 for n of 0 (or 1 for the second); other codes
// the size.
using common::LogToPhysCapacity;
using common::PhysToLogCapacity;

// The percentage of raw capacity that is usable, blocks per MB of a block
// size, and a logical drive's row state (0 online, 1 critical, 2 offline,
// 5 other; 4 an empty row).
using common::BlocksPerMegabyte;
using common::CapacityUtilization;
using common::LogDrvStateIndex;

} // namespace host
