// Sums over a ConfigModel's logical drives, and the logical drives the
// engine creates.
#pragma once

#include <cstdint>
#include <vector>

#include "clients/common/engine/drive_extents.h"

#include "clients/san/engine/config_model.h"

namespace san {

// A logical drive the engine creates: state 1, head byte 15, no extents.
ConfigLogicalDrive NewLogicalDrive(uint8_t number, uint8_t raid, uint8_t arm_count);

// Raw size of a logical drive: the sizes of all its extents (saturated).
uint32_t RawSizeOf(const ConfigLogicalDrive &drive);

// Blocks used up to the end of a logical drive's last span, summed over
// its arms: start plus size of each arm's last extent.
uint64_t OffsetAfterLastSpan(const ConfigLogicalDrive &drive);

// Free blocks of an array of drive_count drives of capacity each after
// offset used blocks; 0 below 16,384 (too small to count).
uint32_t FreeSizeAfter(uint32_t drive_count, uint32_t capacity, uint64_t offset);

// Every extent of the model's logical drives, arm by arm (the model's
// counts must lie within its arrays).
std::vector<common::DriveExtent> ModelExtents(const ConfigModel &model);

} // namespace san
