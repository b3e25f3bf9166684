// The capacity arithmetic of kiv2cl's logical-drive pages: sizes by RAID
// level, rounding to stripe widths and to the capacity unit, the RAID
// promotion of a growing array, and the rewriting of a planned logical
// drive for an expansion or a RAID-level migration. Sizes are u32 blocks;
// intermediates are 64-bit and results saturate (common/raid_arithmetic.h);
// a drive count that leaves no divisor gives 0.
#pragma once

#include <cstdint>

#include "clients/common/engine/raid_arithmetic.h"
#include "clients/host/link/config_model.h"

namespace host {

using common::LogicalFromPhysicalSize;
using common::MultiplySizes;
using common::PerDriveSizeAfterGrowth;
using common::PhysicalFromLogicalSize;
using common::PromoteRaidLevel;
using common::RoundUpToMultiple;
using common::RoundUpToStripeWidth;
using common::StripeCountForSize;

// The capacity unit of a RAID code: 8,192 blocks for RAID 0+1, else 4,096
// (bit 7 ignored).
constexpr uint32_t GetCapacityUnit(uint8_t raid) { return (raid & kRaidCodeMask) == kRaid0Plus1 ? 8192 : 4096; }

// new_n x PerDriveSizeAfterGrowth(raw / old_n, ...); 0 for old_n 0.
uint32_t RawSizeAfterGrowth(uint32_t raw, uint32_t old_n, uint32_t new_n, uint8_t raid, bool round, uint32_t unit);
// The logical size once the raw size behind it has grown to new_n drives.
uint32_t LogicalSizeAfterGrowth(uint32_t logical, uint32_t old_n, uint32_t new_n, uint8_t raid, bool round,
                                uint32_t unit);

// target = source on new_n drives: RAID code promoted, sizes grown, state 2.
void ExpandLogicalDriveEntry(const LogicalDriveEntry &source, LogicalDriveEntry &target, uint32_t old_n,
                             uint32_t new_n, bool round, uint32_t unit);
// target = source at new_raid on n drives (raw size rounded up to n x unit
// whatever round says), state 2. Returns the new logical size, or the old
// code when the codes are equal (target is then a plain copy).
uint32_t MigrateLogicalDriveEntry(const LogicalDriveEntry &source, LogicalDriveEntry &target, uint8_t old_raid,
                                  uint8_t new_raid, uint32_t n, bool round, uint32_t unit);

} // namespace host
