// The connection's copy of the current controller's configuration tables.
// The configuration reader gives their records their fields; the
// connection only keeps them as fixed-size byte records with counts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace san {

inline constexpr size_t kMaxDiskArrays = 64;
inline constexpr size_t kMaxGroupMap = 64;
inline constexpr size_t kMaxLogicalDrives = 32;
inline constexpr size_t kMaxHotSpares = 65;

// Array index, member count, group id, size, then 16 members of 12 bytes.
inline constexpr size_t kDiskArrayRecordSize = 8 + 16 * 12;
// Group id and disk-array index.
inline constexpr size_t kGroupMapEntrySize = 4;
// Eight bytes, size, 16 array indices, 16 sizes, then 256 members of 12 bytes.
inline constexpr size_t kLogicalDriveRecordSize = 12 + 16 * 4 + 16 * 4 + 256 * 12;
// Channel, target, device id, size.
inline constexpr size_t kHotSpareEntrySize = 8;
static_assert(kLogicalDriveRecordSize == 3212);

using DiskArrayRecord = std::array<uint8_t, kDiskArrayRecordSize>;
using GroupMapEntry = std::array<uint8_t, kGroupMapEntrySize>;
using LogicalDriveRecord = std::array<uint8_t, kLogicalDriveRecordSize>;
using HotSpareEntry = std::array<uint8_t, kHotSpareEntrySize>;

} // namespace san
