/*
 * Recalculates a logical drive's raw and usable sizes when its drive count or RAID code changes.
 * Usable sizes are re-spread by way of the raw size, so both kinds follow one per-drive
 * calculation. The entry conversions build on these functions and hand back a changed copy.
 */
#include "clients/san/engine/capacity.h"

namespace san {
uint32_t RespreadPhysicalSize(uint32_t raw, uint32_t old_n, uint32_t new_n, uint8_t raid,
                              bool round, uint32_t unit) {
  if (old_n == 0)
    return 0;
  const uint32_t share = common::PerDriveSizeAfterGrowth(raw / old_n, old_n, new_n, raid, round, unit);
  return SaturateBlocks(uint64_t{new_n} * share);
}

// Converts to raw with the old drive count and back to usable with the new one; swapping the
// counts would distort the parity share.
uint32_t RespreadLogicalSize(uint32_t usable, uint32_t old_n, uint32_t new_n, uint8_t raid,
                             bool round, uint32_t unit) {
  const uint32_t raw = PhysicalFromLogicalSize(usable, old_n, raid);
  return LogicalFromPhysicalSize(RespreadPhysicalSize(raw, old_n, new_n, raid, round, unit),
                                 new_n, raid);
}

uint32_t ConvertEntryForDriveCount(const LogicalDriveEntry &entry, LogicalDriveEntry &result,
                                   uint32_t old_n, uint32_t new_n, bool round, uint32_t unit) {
  const uint8_t kept_method = result.init_method;
  result = entry;
  result.init_method = kept_method;
  // The sizes below still need the code before promotion, so entry and result must be different
  // objects.
  result.raid = PromoteRaidLevel(entry.raid, new_n);
  result.physical_size = RespreadPhysicalSize(entry.physical_size, old_n, new_n, entry.raid, round, unit);
  result.logical_size = RespreadLogicalSize(entry.logical_size, old_n, new_n, entry.raid, round, unit);
  result.defined = 2;
  return result.logical_size;
}

uint32_t ConvertEntryForRaidCode(const LogicalDriveEntry &entry, LogicalDriveEntry &result,
                                 uint8_t old_code, uint8_t new_code, uint32_t n, uint32_t unit) {
  result = entry;
  if (old_code == new_code)
    return new_code;
  // Rounded up to a full stripe: 1,000 usable blocks as RAID 5 on 3 drives need 1,500 raw, and
  // with a unit of 128 that becomes 1,536. The usable size is then derived again from the rounded
  // one.
  result.physical_size = RoundUpToMultiple(PhysicalFromLogicalSize(entry.logical_size, n, new_code),
                                           SaturateBlocks(uint64_t{n} * unit));
  result.logical_size = LogicalFromPhysicalSize(result.physical_size, n, new_code);
  result.raid = new_code;
  result.defined = 2;
  return result.logical_size;
}

uint32_t RaidRawForUsable(uint8_t raid, uint32_t n, uint32_t size) {
  switch (raid) {
  case kRaid0:
  case kRaidJbod:
  case 255:
    return size;
  case kRaid1:
  case kRaid0Plus1:
    return SaturateBlocks(uint64_t{size} * 2);
  case kRaid5:
    // Divides first: 1,000 blocks on 4 drives give 333 x 4 = 1,332.
    return n <= 1 ? 0 : SaturateBlocks(uint64_t{n} * (size / (n - 1)));
  default:
    return 0;
  }
}

uint32_t PhysToLogCapacity(uint32_t size, uint32_t raid, uint32_t n) {
  return common::PhysToLogCapacity(size, raid & 0xFF, n & 0xFF);
}

uint32_t LogToPhysCapacity(uint32_t size, uint32_t raid, uint32_t n) {
  return common::LogToPhysCapacity(size, raid & 0xFF, n & 0xFF);
}

} // namespace san
