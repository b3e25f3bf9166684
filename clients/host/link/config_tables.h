// The connection's copy of the current controller's configuration: the
// disk-array, array-map and logical-drive tables, the device group map and
// the hot-spare list, kept as counts and fixed-size records. The
// configuration read gives the records their fields; the connection only
// keeps them. Also the performance capture's state, which only the
// statistics capture uses.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace host {

inline constexpr size_t kMaxDiskArrays = 64;
inline constexpr size_t kMaxArrayMap = 64;
inline constexpr size_t kMaxLogicalDrives = 32;
inline constexpr size_t kMaxHotSpares = 65;
// Device cells: 6 channels of 126 targets.
inline constexpr size_t kDeviceCells = 6 * 126;
inline constexpr uint16_t kNoGroup = 0xFFFF;

// Index, member count, u16 device number, u32 total size, 16 members of 16
// bytes, 8 bytes to spare.
inline constexpr size_t kDiskArrayRecordSize = 8 + 16 * 16 + 8;
// Span count, member count, RAID byte, initialisation byte, group, u32 size
// (at 5), 16 span arrays, 16 span sizes, 256 members of 12 bytes.
inline constexpr size_t kLogicalDriveRecordSize = 12 + 16 * 4 + 16 * 4 + 256 * 12;
static_assert(kDiskArrayRecordSize == 272);
static_assert(kLogicalDriveRecordSize == 3212);

using DiskArrayRecord = std::array<uint8_t, kDiskArrayRecordSize>;
using LogicalDriveRecord = std::array<uint8_t, kLogicalDriveRecordSize>;

// An intermediate device and the disk array it maps to.
struct ArrayMapEntry {
  uint16_t device = 0;
  uint8_t array_index = 0;
};

// A new-interface hot spare found by the configuration read.
class CHotSpareEntry {
public:
  virtual ~CHotSpareEntry() = default;
  uint32_t m_Device = 0;
  uint32_t m_Channel = 0;
  uint32_t m_Target = 0;
  uint32_t m_InUse = 0;   // 1 when read; the device tag changes it
  uint32_t m_Released = 0; // set when the spare is deleted
};

// The performance capture's file and counters; the statistics capture gives
// it its fields. Each connection has its own: a copy starts with a fresh one.
struct CaptureState {};

} // namespace host
