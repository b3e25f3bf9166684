// How both clients turn a controller's configuration into their tables
// (config_tables.h): a new-interface group's record stream, or an old
// interface's configuration image; the searches over the tables and the
// streams; and the stripe and cache-line size codes of the records.
//
// The searches and the parse leave a third status, as the connections keep
// it in their last firmware status: 0 found, 1 a number outside its range
// or a record or table overrun, 2 not found.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "clients/common/engine/config_stream.h"
#include "clients/common/engine/config_tables.h"

namespace common {

inline constexpr uint32_t kThirdFound = 0;
inline constexpr uint32_t kThirdBadRecord = 1;
inline constexpr uint32_t kThirdNotFound = 2;

// A connection's tables, by reference.
struct ConfigTableRefs {
  uint32_t &disk_array_count;
  std::array<DiskArrayRecord, kMaxDiskArrays> &disk_arrays;
  uint32_t &map_count;
  std::array<GroupMapEntry, kMaxGroupMap> &map;
  uint32_t &logical_drive_count;
  std::array<LogicalDriveRecord, kMaxLogicalDrives> &logical_drives;
};

// What the clients read differently from a group's stream.
struct GroupParseOptions {
  uint8_t group = 0; // written into each logical drive read
  // The blocks one span of a spanned logical drive counts, from its
  // intermediate record (its size when none is given).
  uint32_t (*span_size)(const stream::Record &intermediate) = nullptr;
};

// Adds one group's disk arrays and logical drives to the tables, taking at
// most drive_limit logical drives. Returns 0, or 1 (third status 1) for a
// record past the stream's end, an intermediate number outside
// 0x8000-0xBFFF, or more arrays, map entries, members or spans than the
// tables hold: nothing is written past a table. A member or array record
// missing from the stream also gives 1 (third status 2): the array or
// logical drive that names it is not registered, so a read that lacks a
// live logical drive never passes for a whole one.
int ParseGroupStream(ConfigTableRefs t, std::span<const uint8_t> stream, uint16_t drive_limit,
                     const GroupParseOptions &options, uint32_t &third);

// Old images: the 420-byte layout of 3784 bytes (kImageLayout3784), the
// 4468 and 4660 bytes of the SAN families, and the 3108-byte layout.
struct ImageLayout {
  size_t length;
  size_t base;         // the count byte
  size_t devices;      // first device entry
  size_t device_count; // device entries the image holds
  size_t max_drives;   // logical-drive records the image holds
  bool compact;        // the 3108 layout
};
inline constexpr ImageLayout kImageLayout3784{3784, 0, 3364, (3784 - 3364) / 12, 8, false};
inline constexpr ImageLayout kImageLayout3108{3108, 0, 2308, 5 * 16, 32, true};
inline constexpr ImageLayout kImageLayout4468{4468, 8, 3372, 80, 8, false};
inline constexpr ImageLayout kImageLayout4660{4660, 8, 3372, 96, 8, false};

// Replaces the tables with an image's configuration: each span's drives
// that no earlier array holds make a disk array; each logical drive lists
// its pieces span by span. targets: per channel (the 3108 layout has 16);
// spans_kept: spans of a logical drive that make arrays. false (tables
// then undefined: the caller clears them) for an image shorter than its
// layout, a count past the records, a drive outside the device entries or
// more spans, arms or arrays than the tables hold.
bool ImageToTables(ConfigTableRefs t, std::span<const uint8_t> image, const ImageLayout &layout, int targets,
                   int spans_kept);

// Searches of the tables; arrays: the disk arrays to search (the first
// count of the table, ArraysInUse).
std::span<const DiskArrayRecord> ArraysInUse(const std::array<DiskArrayRecord, kMaxDiskArrays> &arrays,
                                             uint32_t count);
const ArrayMemberRecord *FindArrayMember(std::span<const DiskArrayRecord> arrays, uint8_t channel, uint8_t target);
// The first disk array with a member at the address.
const DiskArrayRecord *FindArrayOfDevice(std::span<const DiskArrayRecord> arrays, uint8_t channel, uint8_t target);
// The disk array an intermediate number maps to (third status 1 when the
// number is not mapped, 2 when its array is gone).
const DiskArrayRecord *FindDiskArrayByGroup(const ConfigTableRefs &t, uint16_t device, uint32_t &third);
// 1 when a logical drive of RAID 1, 3, 5 or 6 has a member at the address.
int FindLogicalDriveOfDevice(std::span<const LogicalDriveRecord> drives, uint8_t channel, uint8_t target);

// Searches of a stream: the head of the physical-device (or RAID-device)
// record with that number, or nullptr.
const uint8_t *FindDeviceRecord(std::span<const uint8_t> stream, uint16_t device, uint32_t &third);
const uint8_t *FindArrayRecord(std::span<const uint8_t> stream, uint16_t device, uint32_t &third);

// The count of significant bits (0 for 0, 1 for 1, 8 for 128): the size
// code of 2 x a size in KB (64 KB gives 8).
uint8_t HighestBitIndex(uint32_t value);
// The size in KB of a size code: 0 for codes 0 and 1 (and codes past 33),
// else 2 to the power (code - 2).
uint32_t DecodeSizeCode(uint32_t code);

} // namespace common
