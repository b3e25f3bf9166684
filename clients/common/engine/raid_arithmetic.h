// The size arithmetic both clients' configuration engines share: raw
// (physical) and usable (logical) sizes by RAID code, rounding to stripe
// widths and units, the RAID-level promotion of a growing array and the
// per-drive share of a logical drive re-spread over more drives.
//
// Sizes are 32-bit counts of 512-byte blocks. Products and sums are formed
// in 64 bits; a result that does not fit saturates at 0xFFFFFFFF. A
// division by a drive count of 0 (or by n - 1 = 0 for parity) gives 0: no
// capacity. Bit 7 of a RAID code (write-back) is ignored by the arithmetic.
#pragma once

#include <cstdint>

namespace common {

// RAID codes of both clients' configurations.
inline constexpr uint8_t kRaid0 = 0;
inline constexpr uint8_t kRaid1 = 1;
inline constexpr uint8_t kRaid3 = 3;
inline constexpr uint8_t kRaid5 = 5;
inline constexpr uint8_t kRaid0Plus1 = 6;
inline constexpr uint8_t kRaidJbod = 7;
inline constexpr uint8_t kWriteBackBit = 0x80;
inline constexpr uint8_t kRaidCodeMask = 0x7F;

inline constexpr uint32_t kMaxBlocks = 0xFFFFFFFFu;

// A 64-bit intermediate as a block count, saturated.
constexpr uint32_t SaturateBlocks(uint64_t value) {
  return value > kMaxBlocks ? kMaxBlocks : static_cast<uint32_t>(value);
}

// ceil(value / divisor) as (value - 1) / divisor + 1, 0 for 0; divisor > 0.
constexpr uint64_t CeilDiv(uint64_t value, uint64_t divisor) {
  return value == 0 ? 0 : (value - 1) / divisor + 1;
}

constexpr bool IsParityRaid(uint8_t raid) {
  const uint8_t code = raid & kRaidCodeMask;
  return code == kRaid3 || code == kRaid5;
}
constexpr bool IsMirrorRaid(uint8_t raid) {
  const uint8_t code = raid & kRaidCodeMask;
  return code == kRaid1 || code == kRaid0Plus1;
}
constexpr bool IsPlainRaid(uint8_t raid) {
  const uint8_t code = raid & kRaidCodeMask;
  return code == kRaid0 || code == kRaidJbod;
}

// 0 for 0, else size rounded up to a multiple of unit (unit 0: size).
uint32_t RoundUpToMultiple(uint32_t size, uint32_t unit);

// Usable size of raw blocks on n drives: RAID 0 and JBOD the raw size,
// RAID 1 and 0+1 half of it, RAID 3 and 5 raw x (n - 1) / n; 0 for raw 0
// or any other code.
uint32_t LogicalFromPhysicalSize(uint32_t raw, uint32_t n, uint8_t raid);
// Raw size for usable blocks on n drives: RAID 0 and JBOD the size, RAID 1
// and 0+1 twice it, RAID 3 and 5 (usable x n - 1) / (n - 1) + 1 (0 for 0);
// 0 for any other code.
uint32_t PhysicalFromLogicalSize(uint32_t usable, uint32_t n, uint8_t raid);

// size rounded up to stripe x n; the stripe units that takes (0 for stripe 0).
uint32_t RoundUpToStripeWidth(uint32_t size, uint32_t stripe, uint32_t n);
uint32_t StripeCountForSize(uint32_t size, uint32_t stripe, uint32_t n);

uint32_t MultiplySizes(uint32_t a, uint32_t b);

// RAID 1 on more than 2 drives becomes RAID 0+1, JBOD on more than one
// drive RAID 0; bit 7 is kept; other codes stay.
uint8_t PromoteRaidLevel(uint8_t raid, uint32_t n);

// The per-drive share of a logical drive that held size blocks on each of
// old_n drives, once it lies on new_n: RAID 3 and 5 keep their data drives'
// capacity ((size x (old_n - 1) - 1) / (new_n - 1) + 1), other codes their
// whole capacity ((size x old_n - 1) / new_n + 1); rounded up to unit when
// round is set. 0 for size 0 or a drive count that leaves no divisor.
uint32_t PerDriveSizeAfterGrowth(uint32_t size, uint32_t old_n, uint32_t new_n, uint8_t raid, bool round,
                                 uint32_t unit);

// The pages' conversions between raw and logical capacity (blocks or MB
// alike), dividing first: RAID 1 and 0+1 half and double; RAID 3 and 5
// size / n x (n - 1) and size / (n - 1) x n, 0 for n of 0 (or 1 for the
// second); other codes the size.
uint32_t PhysToLogCapacity(uint32_t size, uint32_t raid, uint32_t n);
uint32_t LogToPhysCapacity(uint32_t size, uint32_t raid, uint32_t n);
// PhysToLogCapacity of a 64-bit size (a sum of drive sizes).
uint64_t PhysToLogCapacityWide(uint64_t size, uint32_t raid, uint32_t n);

// The percentage of raw capacity that is usable: RAID 1 and 0+1 50; RAID 3
// and 5 (n - 1) x 100 / n, 0 for n of 0 or less; other codes 100.
double CapacityUtilization(uint32_t raid, int32_t n);
// 1,048,576 / block size; 2048 for a block size of 0.
uint32_t BlocksPerMegabyte(uint32_t block_size);

// "RAID 0" ... "RAID 9" ("RAID 0+1" for 6, "JBOD" for 7); "" for others.
const char *RaidLevelName(int level);
// The code of a name RaidLevelName gives; 0 for any other text.
int RaidCodeOfName(const char *name);

// A logical drive's display state: 0 online, 1 critical, 2 offline, 5
// any other (4 is an empty row). New interface: codes 1, 9, 8; old: 3, 4,
// 255.
int LogDrvStateIndex(uint8_t state, bool new_interface);

} // namespace common
