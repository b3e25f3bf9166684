// The new-interface configuration record stream: the data of the group
// read (GETGROUPCONFINFO), the configuration writes (CREATENEWCONF,
// ADDNEWCONF) and the expansion (ZOVA). Records follow each other without
// gaps; integers are little-endian.
//
//   device record, 16 bytes: u8 type 15, u8 state (33 hot spare), u16 id
//     (0xC000 and above; ids the client invents count down from 0xFFFF),
//     u32 size, u8 controller, u8 channel, u8 target, u8 LUN, u32 zero
//   array or logical-drive record, 16 + 8 n bytes: u8 RAID code (12 spans
//     arrays), u8 state, u16 id (drives 0-31, arrays 0x8000-0xBFFF), u32
//     size, u8 member count n, u8 stripe code, u8 cache-line code, u8 flags
//     (0x10 write-back; bit 7 a second flag), u32 size per member; then n
//     members: u8 0, u8 state, u16 member id, u32 start block
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "clients/common/engine/drive_extents.h"

namespace common::stream {

inline constexpr size_t kHeadSize = 16;
inline constexpr size_t kMemberSize = 8;
inline constexpr uint8_t kDeviceType = 15;
inline constexpr uint8_t kSpannedRaid = 12;
inline constexpr uint8_t kHotSpareState = 33;
inline constexpr uint16_t kFirstArrayId = 0x8000;
inline constexpr uint16_t kLastArrayId = 0xBFFF;
inline constexpr uint16_t kFirstDeviceId = 0xC000;
inline constexpr uint16_t kMaxDriveId = 31;
inline constexpr uint8_t kWriteBackFlag = 0x10;
inline constexpr uint16_t kUnknownDevice = 0x7FFF;

// The write-policy field, bits 3-5 of a record's flags byte and of byte
// kParamWritePolicyByte of a logical drive's parameter data: 2 write-back,
// 0 write-through.
inline constexpr uint8_t kWritePolicyMask = 0x38;
inline constexpr uint8_t kWritePolicyBack = 2 << 3;
inline constexpr size_t kParamWritePolicyByte = 7;
inline constexpr uint8_t WithWritePolicy(uint8_t byte, bool write_back) {
  return uint8_t((byte & ~kWritePolicyMask) | (write_back ? kWritePolicyBack : 0));
}

inline bool IsArrayId(uint16_t id) { return id >= kFirstArrayId && id <= kLastArrayId; }
inline bool IsDeviceId(uint16_t id) { return id >= kFirstDeviceId; }

struct Member {
  uint8_t state = 0;
  uint16_t id = 0;
  uint32_t start = 0;
};

// One record as read. A device record's address is in controller,
// channel, target and lun; other records carry members.
struct Record {
  size_t offset = 0; // where it starts in the stream
  uint8_t type = 0;
  uint8_t state = 0;
  uint16_t id = 0;
  uint32_t size = 0;
  uint8_t count = 0;
  uint8_t stripe_code = 0;
  uint8_t cache_line_code = 0;
  uint8_t flags = 0;
  uint32_t per_member = 0;
  uint8_t controller = 0, channel = 0, target = 0, lun = 0;
  std::vector<Member> members;

  bool IsDevice() const { return type == kDeviceType; }
  size_t Length() const { return kHeadSize + (IsDevice() ? 0 : kMemberSize * count); }
  // Write-back when read: flag bits 3-5 equal to 2.
  bool WriteBack() const { return ((flags >> 3) & 7) == 2; }
};

// The record at offset: nullopt when its head or its members run past the
// end of the stream (the length is checked before any member is read).
std::optional<Record> ReadRecord(std::span<const uint8_t> stream, size_t offset);

// Every record of the stream in order; stops at the first that does not
// fit (ok false then).
struct Walk {
  std::vector<Record> records;
  bool ok = true;
};
Walk ReadAll(std::span<const uint8_t> stream);

// ConfigStreamLength: the length of the stream's valid records: records
// of types 0, 1, 3, 5, 6, 7 and 12 (16 + 8 m bytes, m the member count at
// byte 8) and 15 (16 bytes) follow each other until a record of another
// type, one of those types with m = 0, or one that does not fit whole;
// the offset of that record, or the stream's length when the records run
// to its end.
size_t ValidLength(std::span<const uint8_t> stream);

// MemberExtents: the blocks each drive member of the stream's array and
// logical-drive records takes (its start and the record's size per
// member), the drive found by the member's device record. nullopt when
// the stream does not walk whole or a member names a device the stream
// does not declare. Members that are arrays (a spanned record's) take no
// blocks of their own: their arrays' records do.
std::optional<std::vector<DriveExtent>> MemberExtents(std::span<const uint8_t> stream);

// Builds a stream.
class Writer {
public:
  void Device(uint8_t state, uint16_t id, uint32_t size, uint8_t controller, uint8_t channel, uint8_t target,
              uint8_t lun);
  void Head(uint8_t raid, uint8_t state, uint16_t id, uint32_t size, uint8_t count, uint8_t stripe_code,
            uint8_t cache_line_code, uint8_t flags, uint32_t per_member);
  void AddMember(uint8_t state, uint16_t id, uint32_t start);
  // Appends bytes as they stand (a record read from the controller).
  void Raw(std::span<const uint8_t> bytes);

  std::span<const uint8_t> Bytes() const { return bytes_; }
  std::vector<uint8_t> &Buffer() { return bytes_; }
  size_t size() const { return bytes_.size(); }
  void Clear() { bytes_.clear(); }

private:
  std::vector<uint8_t> bytes_;
};

} // namespace common::stream
