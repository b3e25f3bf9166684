// The connection's copy of the current controller's configuration: the
// disk-array, array-map and logical-drive tables (the records both clients
// keep, clients/common/engine/config_tables.h), the device group map and the
// hot-spare list. The configuration read fills them (config_read.cpp).
// Also the performance capture's state, which only the statistics capture
// uses.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "clients/common/engine/config_tables.h"

namespace host {

using common::ArrayMemberRecord;
using common::DiskArrayRecord;
using common::DriveMemberRecord;
using common::kMaxArrayMembers;
using common::kMaxDiskArrays;
using common::kMaxDriveMembers;
using common::kMaxDriveSpans;
using common::kMaxLogicalDrives;
using common::LogicalDriveRecord;
inline constexpr size_t kMaxArrayMap = common::kMaxGroupMap;
// An intermediate device (group_id) and the disk array it maps to.
using ArrayMapEntry = common::GroupMapEntry;

inline constexpr size_t kMaxHotSpares = 65;
// Device cells: 6 channels of 126 targets (channel x 126 + target).
inline constexpr size_t kCellTargets = 126;
inline constexpr size_t kDeviceCells = 6 * kCellTargets;
inline constexpr uint16_t kNoGroup = 0xFFFF;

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
