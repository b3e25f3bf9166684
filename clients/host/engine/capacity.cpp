/*
 * Recomputes a planned logical drive's sizes when its array gains drives or changes RAID level.
 * Growth always passes through the raw size per drive: a logical size is first turned into raw
 * blocks, grown, then turned back for the new drive count.
 */
#include "clients/host/engine/capacity.h"

namespace host {

namespace {
// The state of an entry the expansion or migration rewrote.
constexpr uint32_t kEntryChanged = 2;
} // namespace

uint32_t RawSizeAfterGrowth(uint32_t raw, uint32_t old_n, uint32_t new_n, uint8_t raid, bool round, uint32_t unit) {
  // Whole blocks per drive only: raw 1000 on 3 drives enters as 333 each, the odd block dropped.
  if (old_n == 0) return 0;
  return MultiplySizes(new_n, PerDriveSizeAfterGrowth(raw / old_n, old_n, new_n, raid, round, unit));
}

uint32_t LogicalSizeAfterGrowth(uint32_t logical, uint32_t old_n, uint32_t new_n, uint8_t raid, bool round,
                                uint32_t unit) {
  const uint32_t raw = PhysicalFromLogicalSize(logical, old_n, raid);
  return LogicalFromPhysicalSize(RawSizeAfterGrowth(raw, old_n, new_n, raid, round, unit), new_n, raid);
}

void ExpandLogicalDriveEntry(const LogicalDriveEntry &source, LogicalDriveEntry &target, uint32_t old_n,
                             uint32_t new_n, bool round, uint32_t unit) {
  // source and target must be different entries: target.raid is promoted first, yet both sizes
  // still need the old source.raid.
  target = source;
  target.raid = PromoteRaidLevel(source.raid, new_n);
  target.raw_size = RawSizeAfterGrowth(source.raw_size, old_n, new_n, source.raid, round, unit);
  target.logical_size = LogicalSizeAfterGrowth(source.logical_size, old_n, new_n, source.raid, round, unit);
  target.state = kEntryChanged;
}

uint32_t MigrateLogicalDriveEntry(const LogicalDriveEntry &source, LogicalDriveEntry &target, uint8_t old_raid,
                                  uint8_t new_raid, uint32_t n, bool, uint32_t unit) {
  target = source;
  if (old_raid == new_raid) return old_raid;
  target.raw_size = RoundUpToMultiple(PhysicalFromLogicalSize(source.logical_size, n, new_raid), MultiplySizes(n, unit));
  // Taken from the rounded raw size, so the two sizes agree.
  target.logical_size = LogicalFromPhysicalSize(target.raw_size, n, new_raid);
  target.raid = new_raid;
  target.state = kEntryChanged;
  return target.logical_size;
}

} // namespace host
