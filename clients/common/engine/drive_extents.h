// The pieces of logical drives on physical drives, and the check a
// configuration must pass before any of it goes to a controller: every
// piece lies inside its drive, and no two pieces on one drive share a
// block. Both clients' engines and configuration-file readers check here.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace common {

// start and size in blocks of the drive at channel, target.
struct DriveExtent {
  uint8_t channel = 0;
  uint8_t target = 0;
  uint64_t start = 0;
  uint64_t size = 0;
};

// Blocks of the drive at channel, target; nullopt when the controller has
// no drive there.
using DriveSizeOf = std::function<std::optional<uint64_t>(uint8_t channel, uint8_t target)>;

// Two extents of nonzero size on one drive that share a block.
bool ExtentsOverlap(std::span<const DriveExtent> extents);

// True when every extent lies within its drive's size (a drive the
// controller does not have takes none) and no extent overlaps another.
bool ExtentsFitDrives(std::span<const DriveExtent> extents, const DriveSizeOf &drive_size);

} // namespace common
