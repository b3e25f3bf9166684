/*
 * Sums the extents of logical drives and derives the free space behind them. The sums run in 64
 * bits and are cut to 32 bits only on return, except for the offset, which stays 64 bits wide and
 * can go straight into FreeSizeAfter.
 */
#include "clients/san/engine/model_walk.h"

#include <algorithm>

#include "clients/san/engine/array_slots.h"
#include "clients/san/engine/capacity.h"

namespace san {
namespace {

// The stored counts are capped at the array sizes, so a larger count cannot lead the loops past
// the end.
int ArmCount(const ConfigLogicalDrive &drive) { return std::min<int>(drive.arm_count, kMaxArms); }
int ExtentCount(const ModelArm &arm) { return std::min<int>(arm.extent_count, kMaxExtents); }

} // namespace

ConfigLogicalDrive NewLogicalDrive(uint8_t number, uint8_t raid, uint8_t arm_count) {
  ConfigLogicalDrive drive;
  drive.number = number;
  drive.state = 1;
  drive.raid = raid;
  drive.arm_count = arm_count;
  drive.head = 15;
  return drive;
}

uint32_t RawSizeOf(const ConfigLogicalDrive &drive) {
  uint64_t raw = 0;
  for (int a = 0; a < ArmCount(drive); ++a)
    for (int e = 0; e < ExtentCount(drive.arms[a]); ++e)
      raw += drive.arms[a].extents[e].size;
  return SaturateBlocks(raw);
}

uint64_t OffsetAfterLastSpan(const ConfigLogicalDrive &drive) {
  uint64_t offset = 0;
  for (int a = 0; a < ArmCount(drive); ++a) {
    const ModelArm &arm = drive.arms[a];
    const int extents = ExtentCount(arm);
    // An arm without extents adds nothing and would otherwise be read at index -1. Two arms whose
    // last extent starts at 1000 with size 500 give 3000.
    if (extents > 0)
      offset += uint64_t{arm.extents[extents - 1].start} + arm.extents[extents - 1].size;
  }
  return offset;
}

uint32_t FreeSizeAfter(uint32_t drive_count, uint32_t capacity, uint64_t offset) {
  const uint64_t total = uint64_t{drive_count} * capacity;
  // Avoids unsigned wrap when offset exceeds the total. Three drives of 100,000 with offset
  // 290,000 leave 10,000, which is below the minimum and returns 0.
  const uint64_t rest = total > offset ? total - offset : 0;
  return rest < kMinFreeAreaBlocks ? 0 : SaturateBlocks(rest);
}

} // namespace san
