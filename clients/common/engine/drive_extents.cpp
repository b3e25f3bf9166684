/*
 * Checks planned extents against the drives: ExtentsFitDrives tests each one against its drive's
 * size, then leaves the search for shared blocks to ExtentsOverlap, which groups the extents by
 * drive.
 */
#include "clients/common/engine/drive_extents.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace common {

bool ExtentsOverlap(std::span<const DriveExtent> extents) {
  std::map<std::pair<uint8_t, uint8_t>, std::vector<std::pair<uint64_t, uint64_t>>> by_drive;
  for (const DriveExtent &e : extents)
    if (e.size != 0) // an end past 2^64 is taken as 2^64 - 1
      by_drive[{e.channel, e.target}].push_back({e.start, e.start + std::min(e.size, UINT64_MAX - e.start)});
  for (auto &[drive, ranges] : by_drive) {
    std::sort(ranges.begin(), ranges.end());
    // After the sort by start, any overlap shows up between neighbours; [0, 100) and [100, 200)
    // only touch and pass.
    for (size_t i = 1; i < ranges.size(); ++i)
      if (ranges[i].first < ranges[i - 1].second) return true;
  }
  return false;
}

bool ExtentsFitDrives(std::span<const DriveExtent> extents, const DriveSizeOf &drive_size) {
  for (const DriveExtent &e : extents) {
    const std::optional<uint64_t> size = drive_size(e.channel, e.target);
    // Subtracting after the start check cannot wrap, whereas start + size could.
    if (!size || e.start > *size || e.size > *size - e.start) return false;
  }
  return !ExtentsOverlap(extents);
}

} // namespace common
