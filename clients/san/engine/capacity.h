// Size arithmetic of the configuration engine and the pages: raw
// (physical) and usable (logical) sizes by RAID code, rounding to stripe
// widths and units, and re-spreading a logical drive over another number
// of drives. Sizes are 32-bit block counts; products are formed in 64 bits
// and a result that does not fit saturates at 0xFFFFFFFF. A division by a
// drive count of 0 (or by n - 1 = 0) gives 0: no capacity.
#pragma once

#include <cstdint>

#include "clients/common/engine/raid_arithmetic.h"
#include "clients/san/engine/config_model.h"

namespace san {

using common::kMaxBlocks;
using common::SaturateBlocks;

// 0 for 0, else size rounded up to a multiple of unit (unit 0: size).
using common::RoundUpToMultiple;
// Usable size of raw blocks on n drives; raw size for usable blocks
// (RAID 3/5: (usable x n - 1) / (n - 1) + 1, 0 for 0); 0 for an unknown code.
using common::LogicalFromPhysicalSize;
using common::PhysicalFromLogicalSize;
// size rounded up to stripe x n; the stripe units that needs.
using common::RoundUpToStripeWidth;
using common::StripeCountForSize;
using common::MultiplySizes;

// The granularity of logical-drive sizes: 4096 blocks (2 MB).
constexpr uint32_t GetCapacityUnit() { return 4096; }

// RAID 1 on more than 2 drives becomes RAID 0+1, JBOD on more than one
// drive RAID 0; bit 7 (write-back) is kept.
using common::PromoteRaidLevel;

// Raw size of a logical drive moved from old_n to new_n drives, the
// per-drive share rounded up to unit when round is set.
uint32_t RespreadPhysicalSize(uint32_t raw, uint32_t old_n, uint32_t new_n, uint8_t raid,
                              bool round, uint32_t unit);
uint32_t RespreadLogicalSize(uint32_t usable, uint32_t old_n, uint32_t new_n, uint8_t raid,
                             bool round, uint32_t unit);

// result = entry on new_n drives (code promoted, sizes re-spread, defined
// 2); result keeps its initialisation method. Returns its usable size.
uint32_t ConvertEntryForDriveCount(const LogicalDriveEntry &entry, LogicalDriveEntry &result,
                                   uint32_t old_n, uint32_t new_n, bool round, uint32_t unit);
// result = entry with RAID code new_code on n drives. Returns its usable
// size, or the code when the codes are equal (result is then a plain copy).
uint32_t ConvertEntryForRaidCode(const LogicalDriveEntry &entry, LogicalDriveEntry &result,
                                 uint8_t old_code, uint8_t new_code, uint32_t n, uint32_t unit);

// Raw size for usable blocks: codes 0, 7, 255 the size; 1, 6 twice it;
// 5 n x (size / (n - 1)); any other code 0.
uint32_t RaidRawForUsable(uint8_t raid, uint32_t n, uint32_t size);

// The pages' conversions (blocks or MB alike), dividing first; only the low
// byte of code and n counts. RAID 1, 0+1: half / double; RAID 3, 5:
// size / n x (n - 1) and size / (n - 1) x n (0 when n is 0, or below 2 for
// the second); other codes: the size.
uint32_t PhysToLogCapacity(uint32_t size, uint32_t raid, uint32_t n);
uint32_t LogToPhysCapacity(uint32_t size, uint32_t raid, uint32_t n);

} // namespace san
