// The records of a client connection's copy of the current controller's
// configuration, which both clients keep alike: disk arrays, the
// controller's intermediate (group) device numbers mapped to them, and
// logical drives indexed by number. The configuration read fills them from
// group record streams or an old image (config_group_parse.h); the
// controller windows, the pages and the configuration files read them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace common {

inline constexpr size_t kMaxDiskArrays = 64;
inline constexpr size_t kMaxGroupMap = 64;
inline constexpr size_t kMaxLogicalDrives = 32;
inline constexpr size_t kMaxHotSpares = 65;
inline constexpr size_t kMaxArrayMembers = 16;
inline constexpr size_t kMaxDriveSpans = 16;
inline constexpr size_t kMaxDriveMembers = 256;

// One drive of a disk array.
struct ArrayMemberRecord {
  uint8_t channel = 0;
  uint8_t target = 0;
  uint8_t lun = 0;      // new interface; 0 from an image
  uint8_t position = 0; // place in the array record, or the image's arm number
  // New interface: 1, 0, the member entry's state, the device record's
  // state. From an image: the first four bytes of its device entry.
  std::array<uint8_t, 4> device{};
  uint32_t size = 0; // blocks
  bool operator==(const ArrayMemberRecord &) const = default;
};

struct DiskArrayRecord {
  uint8_t index = 0; // its own position
  uint8_t member_count = 0;
  uint16_t group_id = 0; // the controller's group id (new interface)
  uint32_t size = 0;     // blocks
  std::array<ArrayMemberRecord, kMaxArrayMembers> members{};
  bool operator==(const DiskArrayRecord &) const = default;
};

// A controller group id and the disk array it maps to.
struct GroupMapEntry {
  uint16_t group_id = 0;
  uint8_t array_index = 0;
  bool operator==(const GroupMapEntry &) const = default;
};

// One extent of a logical drive.
struct DriveMemberRecord {
  uint8_t channel = 0;
  uint8_t target = 0;
  uint8_t lun = 0;
  uint8_t array_index = 0;
  uint32_t start = 0; // block on the drive
  uint32_t size = 0;  // blocks
  bool operator==(const DriveMemberRecord &) const = default;
};

// A logical drive, indexed by its number; a span count of 0 is empty.
struct LogicalDriveRecord {
  uint8_t span_count = 0;
  uint16_t member_count = 0;
  uint8_t raid = 0;            // bit 7 write-back
  uint8_t state = 0;           // initialisation byte: 0x81 when the record's flag bit 7 is set
  uint8_t cache_flags = 0;     // filled by the controller window
  uint8_t stripe_code = 0;     // size code (KB = 1 << (code - 2)) as read; 0 unknown
  uint8_t cache_line_code = 0; // size code as read; 0 unknown
  uint8_t group = 0;           // configuration group (kiv2cl's read; rukcl leaves 0)
  uint32_t size = 0;           // blocks
  std::array<uint32_t, kMaxDriveSpans> span_arrays{}; // disk-array indices
  std::array<uint32_t, kMaxDriveSpans> span_sizes{};  // blocks used on each
  std::array<DriveMemberRecord, kMaxDriveMembers> members{};
  bool operator==(const LogicalDriveRecord &) const = default;
};


} // namespace common
