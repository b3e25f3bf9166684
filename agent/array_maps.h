// How a controller's drives are grouped: the array map (groups of physical
// drives) and the logical-drive map (the arrays and drives each logical
// drive spans, and its physical size), built from a configuration in one of
// three layouts, and the six texts made of them.
//
// Every parser checks each record against the bytes it was given before it
// reads it; counts from the controller never reach past the data, and the
// maps keep the first 64 arrays, 16 drives per array and 32 logical drives.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace agent {

constexpr size_t kMaxArrays = 64;
constexpr size_t kMaxArrayDrives = 16;
constexpr size_t kMaxMapDrives = 32;

// Longest texts, in characters.
constexpr size_t kArrayInformationMax = 256;
constexpr size_t kDriveMapMax = 321;
constexpr size_t kDriveArrayListMax = 67;
constexpr size_t kDeviceArrayListMax = 64;
constexpr size_t kDeviceDriveListMax = 128;

struct DriveRef {
  uint8_t channel = 0;
  uint8_t target = 0;
  bool operator==(const DriveRef &) const = default;
};

struct ArrayEntry {
  std::vector<DriveRef> drives;   // in order, at most 16
  uint16_t group_id = 0;          // new interface: the group it was made from
};

struct LogicalDriveEntry {
  bool present = false;
  std::vector<uint32_t> arrays;   // in array order, each once
  std::vector<DriveRef> drives;   // in order
  uint64_t total_blocks = 0;      // physical size in 512-byte blocks
};

class ArrayMaps {
public:
  const std::vector<ArrayEntry> &arrays() const { return arrays_; }
  const LogicalDriveEntry *logical_drive(uint32_t number) const;

  // The array holding the drive, or -1.
  int array_of(DriveRef drive) const;

  // A new array of the drives that are in no array yet (at most 16 kept);
  // its index, or -1 when none is left or the map is full.
  int add_array(const std::vector<DriveRef> &drives, uint16_t group_id = 0);

  // The logical drive's entry, marked present; null beyond the map.
  LogicalDriveEntry *entry(uint32_t number);

  // Sets the logical drive's arrays to those that hold its drives.
  void arrays_from_drives(LogicalDriveEntry &drive) const;

private:
  std::vector<ArrayEntry> arrays_;
  std::array<LogicalDriveEntry, kMaxMapDrives> drives_{};
};

// Layout A (family 1): byte 0 the logical drives, entries of 72 bytes from
// byte 4; entry byte 5 drives per span, byte 6 spans; spans of 16 bytes from
// entry byte 8: u32 start, u32 size per drive, one byte per drive
// (channel * 16 + target).
void parse_layout_a(std::span<const uint8_t> data, ArrayMaps &maps);

// Layout B (families 0, 2, 3; data starting at the layout's base): byte 0
// the logical drives, entries of 420 bytes from byte 4; entry byte 2 spans;
// spans of 52 bytes from entry byte 4: span byte 0 drives, items of 12 bytes
// from span byte 4: channel, target, two bytes, u32 start, u32 size.
void parse_layout_b(std::span<const uint8_t> data, ArrayMaps &maps);

// One logical device's group configuration of a new-interface controller:
// physical-device records (byte 0 = 0x0F, 16 bytes), groups (identifier
// 0x8000-0xBFFF) and logical devices (below 32), 16 bytes plus 8 per member
// reference. An unknown identifier, a dangling reference or a logical device
// without references ends the parse; what came before stays.
void parse_group_configuration(std::span<const uint8_t> data, ArrayMaps &maps);

// The texts.
std::string array_information_text(const ArrayMaps &maps);
std::string drive_map_text(const ArrayMaps &maps, uint32_t logical_drive);
std::string drive_array_list_text(const ArrayMaps &maps, uint32_t logical_drive);
uint32_t physical_size_mb(const ArrayMaps &maps, uint32_t logical_drive);
std::string device_array_list_text(const ArrayMaps &maps, DriveRef device);
std::string device_drive_list_text(const ArrayMaps &maps, DriveRef device);

} // namespace agent
