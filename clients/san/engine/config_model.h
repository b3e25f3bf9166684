// The configuration engine's form of one controller configuration
// (ConfigModel) and the records the configuration pages edit beside it:
// planned logical drives, drive groups and the hot-spare list.
//
// The records are typed; the byte layouts of the controller images and the
// configuration files are the transport's business. Every table keeps the
// size the controller family allows, and every index into one is checked
// by the code that uses it.
#pragma once

#include <array>
#include <cstdint>

#include "clients/common/engine/raid_arithmetic.h"

namespace san {

// Table sizes.
inline constexpr int kMaxDevices = 756;          // device tables: channel x targets + target
inline constexpr int kMaxModelLogicalDrives = 32; // logical drives of a ConfigModel
inline constexpr int kMaxArms = 16;               // drives in each span of a logical drive
inline constexpr int kMaxExtents = 16;            // spans of a logical drive
inline constexpr int kLogicalDriveEntryCount = 33; // planned logical drives; entry 32 ends the table
inline constexpr int kDriveGroupCount = 66;       // drive groups of the pages
inline constexpr int kMaxGroupDrives = 17;        // room of one drive group record
inline constexpr int kMaxSpares = 64;             // hot-spare list
inline constexpr int kRaidCodeCount = 10;         // allowed-RAID flags, by code 0-9

// RAID codes; bit 7 of a model's RAID byte marks write-back cache.
using common::kRaid0;
using common::kRaid0Plus1;
using common::kRaid1;
using common::kRaid3;
using common::kRaid5;
using common::kRaidJbod;
using common::kWriteBackBit;

// Physical-device states as the controller's configuration records them.
inline constexpr uint8_t kDeviceDead = 0;
inline constexpr uint8_t kDeviceRebuilding = 2;
inline constexpr uint8_t kDeviceOnline = 3;
inline constexpr uint8_t kDeviceStandby = 16; // hot spare

// One piece of a logical drive on one drive.
struct ModelExtent {
  uint8_t channel = 0;
  uint8_t target = 0;
  std::array<uint8_t, 2> unused{}; // carried unread
  uint32_t start = 0;              // first block on the drive
  uint32_t size = 0;               // blocks
  bool operator==(const ModelExtent &) const = default;
};

// One arm (drive position) of a logical drive: extent s is its piece of span s.
// The extent count of arm 0 is the logical drive's span count.
struct ModelArm {
  uint8_t extent_count = 0;
  std::array<uint8_t, 3> unused{};
  std::array<ModelExtent, kMaxExtents> extents{};
  bool operator==(const ModelArm &) const = default;
};

struct ConfigLogicalDrive {
  uint8_t number = 0;
  uint8_t state = 0;     // 1 for drives the engine creates
  uint8_t raid = 0;      // RAID code, bit 7 write-back
  uint8_t arm_count = 0; // drives in each span
  uint8_t head = 0;      // not carried by the images; 15 for drives the engine creates
  std::array<ModelArm, kMaxArms> arms{};
  bool operator==(const ConfigLogicalDrive &) const = default;
};

// Device flags of a model device entry.
inline constexpr uint8_t kModelDeviceSpareFlags = 0x81; // hot spare the engine adds
inline constexpr uint8_t kModelDeviceDiskFlags = 0xF1;
inline constexpr uint8_t kModelDeviceOtherFlags = 0xF2; // tape or CD-ROM

struct ModelDevice {
  uint8_t present = 0;    // 1: the configuration describes the device
  uint8_t flags = 0;
  uint8_t spare_mark = 0; // 16 for a hot spare the engine adds
  uint8_t state = 0;      // kDeviceDead .. kDeviceStandby
  std::array<uint8_t, 4> unused{};
  uint32_t size = 0; // blocks
  bool operator==(const ModelDevice &) const = default;
};

// The controller configuration in engine form.
struct ConfigModel {
  uint8_t logical_drive_count = 0;
  std::array<ConfigLogicalDrive, kMaxModelLogicalDrives> logical_drives{};
  std::array<ModelDevice, kMaxDevices> devices{}; // by device index
  bool operator==(const ConfigModel &) const = default;
};

// A logical drive as the configuration pages plan it. Logical size 0 marks
// an unused entry.
struct LogicalDriveEntry {
  uint32_t number = 0;        // 0-31
  uint32_t defined = 0;       // 1 when the logical-drive page defined it
  uint32_t physical_size = 0; // raw blocks the drive takes on its arrays
  uint32_t logical_size = 0;  // usable blocks
  uint8_t raid = 0;
  std::array<uint8_t, kRaidCodeCount> allowed_raid{};
  uint8_t write_back = 0;
  uint8_t init_finished = 0;  // 1 once the drive's initialisation ended; the engine never reads it
  uint32_t initialise = 0;    // "Init Drive?"
  uint32_t delete_mark = 0;   // 4 kept, 5 marked for deletion; the engine never reads it
  uint16_t stripe_size_kb = 0;
  uint16_t cache_line_kb = 0;
  uint8_t init_method = 0;    // set by the commit
  bool operator==(const LogicalDriveEntry &) const = default;
};
using LogicalDriveTable = std::array<LogicalDriveEntry, kLogicalDriveEntryCount>;

// A disk array as the pages define it; a count of 0 ends the list.
struct DriveGroupEntry {
  uint16_t count = 0;
  std::array<uint16_t, kMaxGroupDrives> devices{}; // device indices
  bool operator==(const DriveGroupEntry &) const = default;
};
using DriveGroupList = std::array<DriveGroupEntry, kDriveGroupCount>;

// The planned hot spares: devices[0 .. count-1] are device indices.
struct SpareList {
  uint16_t count = 0;
  std::array<uint16_t, kMaxSpares> devices{};
  bool operator==(const SpareList &) const = default;
};

} // namespace san
