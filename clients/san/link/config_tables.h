// rukcl's copy of the current controller's configuration: the records
// both clients keep (clients/common/engine/config_tables.h) and the hot spares
// of a new-interface configuration.
#pragma once

#include "clients/common/engine/config_tables.h"

namespace san {

using common::ArrayMemberRecord;
using common::DiskArrayRecord;
using common::DriveMemberRecord;
using common::GroupMapEntry;
using common::kMaxArrayMembers;
using common::kMaxDiskArrays;
using common::kMaxDriveMembers;
using common::kMaxDriveSpans;
using common::kMaxGroupMap;
using common::kMaxLogicalDrives;
using common::LogicalDriveRecord;

inline constexpr size_t kMaxHotSpares = 65;

struct HotSpareEntry {
  uint8_t channel = 0;
  uint8_t target = 0;
  uint16_t device_id = 0;
  uint32_t size = 0;
  bool operator==(const HotSpareEntry &) const = default;
};

} // namespace san
