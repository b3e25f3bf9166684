// kiv2cl's form of one controller's array configuration (ConfigModel) and
// the planning records the configuration pages share with the engine:
// planned logical drives (LdPlan), drive groups and the hot-spare list.
//
// These are plain typed records in the controller's order of fields; the
// byte layouts that travel (the 3108 and 3784 images) are coded in
// config_images.h. Every table keeps the size the controller family
// allows, and every index into one is checked by the code that uses it.
#pragma once

#include <array>
#include <cstdint>

#include "clients/common/engine/raid_arithmetic.h"

namespace host {

using common::kRaid0;
using common::kRaid0Plus1;
using common::kRaid1;
using common::kRaid3;
using common::kRaid5;
using common::kRaidCodeMask;
using common::kRaidJbod;
using common::kWriteBackBit;

// The RAID codes of this controller family's drives and arrays: 0, 1, 3,
// 5, 0+1 and JBOD (a drive over spans carries the spanned code, 12, in the
// controller's records, and its spans one of these).
constexpr bool IsFamilyRaidCode(uint64_t code) {
  return code == kRaid0 || code == kRaid1 || code == kRaid3 || code == kRaid5 || code == kRaid0Plus1 ||
         code == kRaidJbod;
}

// Table sizes.
inline constexpr int kMaxSlots = 756;         // device slots: channel x targets per channel + target
inline constexpr int kModelDrives = 32;       // logical drives of a ConfigModel
inline constexpr int kModelColumns = 16;      // drive positions of a logical drive
inline constexpr int kModelRows = 16;         // spans of a logical drive
inline constexpr int kPlanEntries = 33;       // LdPlan: 32 drives and the free-space entry
inline constexpr int kDriveGroupEntries = 66; // DriveGroups
inline constexpr int kGroupSlots = 17;        // room of one DriveGroupEntry
inline constexpr int kSpareListSize = 65;     // element 0 the count, 1-64 slots
inline constexpr int kMaxSpares = 64;
inline constexpr int kRaidFlagCount = 10;     // allowed-RAID flags, by code 0-9

// One row of a column: the piece of span k on one drive.
struct ModelRow {
  uint8_t channel = 0;
  uint8_t target = 0;
  std::array<uint8_t, 2> reserved{};
  uint32_t start = 0; // first block on the drive
  uint32_t size = 0;  // blocks on the drive
  bool operator==(const ModelRow &) const = default;
};

// Column d describes drive position d; row k belongs to span k. Column 0's
// span count is the logical drive's span count.
struct ModelColumn {
  uint8_t span_count = 0;
  std::array<uint8_t, 3> reserved{};
  std::array<ModelRow, kModelRows> rows{};
  bool operator==(const ModelColumn &) const = default;
};

// Logical-drive states and the initialisation byte of drives the engine plans.
inline constexpr uint8_t kPlannedDriveState = 1;
inline constexpr uint8_t kPlannedInitByte = 15;
inline constexpr uint8_t kInitByteCarried = 0x81; // the one value the 3108 image carries

struct ModelLogicalDrive {
  uint8_t number = 0;
  uint8_t state = 0;
  uint8_t raid = 0;        // RAID code, bit 7 write-back
  uint8_t drive_count = 0; // columns in use, 1-16
  uint8_t init_byte = 0;
  std::array<ModelColumn, kModelColumns> columns{};
  bool operator==(const ModelLogicalDrive &) const = default;
};

// Device kinds of a model device entry.
inline constexpr uint8_t kDeviceKindDisk = 0xF1;
inline constexpr uint8_t kDeviceKindOther = 0xF2; // sequential or CD-ROM
inline constexpr uint8_t kDeviceKindSpare = 0x81; // made a hot spare by MakeHotSpare
inline constexpr uint8_t kSpareByteHotSpare = 16;

struct ModelDevice {
  uint8_t configured = 0; // 1: member of a logical drive or a hot spare
  uint8_t kind = 0;
  uint8_t spare = 0;
  uint8_t mark = 0; // device mark (engine_types.h)
  std::array<uint8_t, 4> reserved{};
  uint32_t size = 0; // blocks
  bool operator==(const ModelDevice &) const = default;
};

struct ConfigModel {
  uint8_t count = 0; // logical drives in use
  std::array<uint8_t, 3> reserved{};
  std::array<ModelLogicalDrive, kModelDrives> drives{};
  std::array<ModelDevice, kMaxSlots> devices{}; // by slot
  bool operator==(const ConfigModel &) const = default;
};

// A planned logical drive as the pages show it. Entry k below the planned
// count is a drive, the next entry the remaining free space, the one after
// has raw size 0.
struct LogicalDriveEntry {
  uint32_t number = 0;
  uint32_t state = 0;    // 2: created or changed during this edit
  uint32_t raw_size = 0; // blocks over all drives
  uint32_t logical_size = 0;
  uint8_t raid = 0;
  std::array<uint8_t, kRaidFlagCount> allowed_raid{};
  uint8_t write_policy = 0; // non-zero: write-back
  uint8_t page_byte = 0;
  uint32_t initialise = 0;
  uint32_t status = 0; // the row's state index: 0 online .. 3 checking, 4 placeholder
  uint16_t stripe_kb = 0;
  uint16_t cache_line_kb = 0;
  uint8_t bios_geometry = 0; // 2 or 8 (GB)
  std::array<uint8_t, 3> page_bytes{};
  bool operator==(const LogicalDriveEntry &) const = default;
};
using LdPlanTable = std::array<LogicalDriveEntry, kPlanEntries>;

// A disk array as the pages define it; count 0 ends the table.
struct DriveGroupEntry {
  uint16_t count = 0;
  std::array<uint16_t, kGroupSlots> slots{}; // in position order
  bool operator==(const DriveGroupEntry &) const = default;
};
using DriveGroupTable = std::array<DriveGroupEntry, kDriveGroupEntries>;

// Element 0 the count, elements 1-64 slots (or their sizes, or scopes).
using SpareList = std::array<uint32_t, kSpareListSize>;

// Spare scopes (parallel to the spare list).
inline constexpr uint32_t kSpareDedicated = 0;
inline constexpr uint32_t kSpareGlobal = 1;

} // namespace host
