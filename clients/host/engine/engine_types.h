// What kiv2cl's configuration engine is handed (the controller's limits,
// the controller view's device table, the settings it reads) and the
// tables it plans with: device marks, slot maps, disk arrays with their
// per-drive free ranges, the array order and the free-space cursor.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "clients/common/engine/free_ranges.h"
#include "clients/host/link/config_model.h"
#include "clients/host/engine/disk_item.h"
#include "clients/host/engine/logical_drive_item.h"

namespace host {

using common::FreeRange;
using common::FreeRangeList;

inline constexpr int kMaxArrays = 64;          // rows of an array table
inline constexpr int kArrayDrives = 16;        // drives of one array record
inline constexpr int kPositionFlagCount = 17;  // drive positions of the free-space cursor
inline constexpr uint8_t kNoArray = 255;
inline constexpr uint8_t kNoController = 255;
inline constexpr uint32_t kBlockSize = 512;
inline constexpr int kSizeShift = 11; // blocks to MB
inline constexpr uint32_t kBlocksPerMb = 2048;

// Interface kinds (InterfaceKind).
inline constexpr int kInterfaceOldBelow300 = 0;
inline constexpr int kInterfaceOld = 1;
inline constexpr int kInterfaceNew = 4;
// Firmware number (major x 256 + minor) from which the old interface
// exchanges the 3108 image and reads the enquiry with command 83.
inline constexpr int kFirmware300 = 768;

// Device marks (working, survey and as read share the codes).
inline constexpr uint8_t kMarkNotUsable = 0;
inline constexpr uint8_t kMarkNoDevice = 1;
inline constexpr uint8_t kMarkRebuilding = 2; // as read only
inline constexpr uint8_t kMarkMember = 3;
inline constexpr uint8_t kMarkReady = 4;
inline constexpr uint8_t kMarkSequential = 7;
inline constexpr uint8_t kMarkCdRom = 8;
inline constexpr uint8_t kMarkUnusableDisk = 9;
inline constexpr uint8_t kMarkHotSpare = 16;

// SCSI peripheral device types (SPC-3, INQUIRY byte 0 bits 0-4).
inline constexpr uint8_t kPeripheralDisk = 0;
inline constexpr uint8_t kPeripheralSequential = 1;
inline constexpr uint8_t kPeripheralCdRom = 5;

// The current controller's limits; the controller view sets them. The
// engine reads the geometry from them; its maxima and decisions follow the
// firmware number and interface kind given to SetCurrentController.
struct EngineLimits {
  int channel_count = 0;
  int targets_per_channel = 0;
  int slot_count = 0;           // channels x targets, at most kMaxSlots
  int max_arrays = 32;          // MaxArrays
  int max_array_drives = 8;     // MaxArrayDrives
  int max_logical_drives = 32;  // MaxLogicalDrives
  int firmware_number = 0;
  int interface_kind = kInterfaceOldBelow300; // InterfaceKind

  // The limits of a controller: the interface kind from the firmware number
  // (4 when new), slot count min(channels x targets, 756).
  static EngineLimits ForController(int firmware_number, bool new_interface, int channels, int targets);
};

// InterfaceKind: 4 on the new interface, else 1 from firmware 3.00, else 0.
int InterfaceKindOf(int firmware_number, bool new_interface);

// One device as the controller view's PhysicalDeviceTable holds it.
struct PhysicalDeviceEntry {
  uint8_t present = 0;     // 1: a device answers at this slot
  uint8_t device_type = 0; // SCSI peripheral device type
  uint8_t state = 0;       // older code set: 4 unconfigured, 16 hot spare, 0 dead or not read
  std::array<char, 5> revision{}; // 4 characters and a zero byte
  std::array<char, 8> vendor{};
  std::array<char, 16> product{}; // the drive-size file compares all 16
  uint32_t size = 0;              // blocks (after the survey: the usable size)
  uint32_t reserved = 0;
  bool operator==(const PhysicalDeviceEntry &) const = default;
};
using PhysicalDeviceTable = std::array<PhysicalDeviceEntry, kMaxSlots>;

// What the controller view keeps of the current controller that the
// engine and the configuration topology read: its device table, its
// limits and its drive items. The view fills it at
// each device load; tests make their own.
struct ControllerViewTables {
  PhysicalDeviceTable devices{};
  EngineLimits limits;
  // The view's drive items, by channel x 126 + target.
  DriveItemTable drive_items{};
  // The view's 32 logical-drive rows, by logical-drive number.
  std::array<CLogDrvItem, 32> logical_drives{};
  uint32_t channel_flags = 0; // bit c: channel c is shared (TestChannelBit1)
  // The view's shared mode: new interface, firmware newer than 6.09 and no
  // configuration group of more than one array.
  int shared_mode = 0;
  int newer_than_609 = 0;     // IsFirmwareNewerThan609
  std::string controller_name; // from the server's controller list
  int controller_type = 0;     // the controller's type code, from the same list
};

// The client settings the engine reads.
struct EngineSettings {
  int mix_size_disk = 0;      // CONFIG_MIX_SIZE_DISK
  int scan_before_config = 0; // SCAN_BEFORE_CONFIG
  int system_drive_span = 0;  // ENABLE_SYSTEM_DRIVE_SPAN
  // The drive-size file; relative names are taken from the working directory.
  std::string drive_size_file = "vexildrv.siz";
};

// Where a slot sits in the arrays: array index (kNoArray none) and position.
struct SlotMapEntry {
  uint8_t array = kNoArray;
  uint8_t position = 0;
  bool operator==(const SlotMapEntry &) const = default;
};
using SlotMap = std::array<SlotMapEntry, kMaxSlots>;
using SlotMarks = std::array<uint8_t, kMaxSlots>;
using SlotSizes = std::array<uint32_t, kMaxSlots>;

// One drive of an array record with its free ranges.
struct ArrayDrive {
  uint16_t slot = 0;
  uint8_t channel = 0;
  uint8_t target = 0;
  uint8_t member_mark = 0; // 1
  uint32_t size = 0;       // usable blocks
  FreeRangeList free{};
  bool operator==(const ArrayDrive &) const = default;
};

struct ArrayRecord {
  uint8_t in_use = 0;
  uint8_t drive_count = 0;
  uint32_t common_size = 0; // smallest usable size of the members
  std::array<ArrayDrive, kArrayDrives> drives{};
  uint32_t largest = 0;
  bool operator==(const ArrayRecord &) const = default;
};

struct ArrayState {
  uint8_t count = 0;
  std::array<ArrayRecord, kMaxArrays> arrays{};
  bool operator==(const ArrayState &) const = default;
};

// The order in which the pages' groups became arrays.
struct ArrayOrder {
  uint8_t count = 0;
  std::array<uint8_t, kMaxArrays> arrays{};
  bool operator==(const ArrayOrder &) const = default;
};

// Array flags.
inline constexpr uint8_t kArrayAvailable = 1;
inline constexpr uint8_t kArrayJoined = 2; // joined into the free space being planned
using ArrayFlags = std::array<uint8_t, kMaxArrays>;

struct SizePair {
  uint32_t logical = 0;
  uint32_t raw = 0;
  bool operator==(const SizePair &) const = default;
};
using SizeTable = std::array<SizePair, kModelDrives>;

// The one free space the next logical drive will use.
struct FreeSpaceCursor {
  uint64_t free_size = 0;   // blocks over all its drives; 0 = none selected
  uint32_t drive_count = 0; // n: drives that share the free space
  uint32_t current_array = 0; // 1-based index of the array where it starts
  uint32_t joined = 0;        // further arrays the free space continues into
  uint64_t offset = 0;        // blocks x drives used in the current array by earlier drives
  std::array<uint8_t, kPositionFlagCount> positions{};
  std::array<uint8_t, kRaidFlagCount> allowed_raid{};
  uint8_t span_join = 1; // cleared while an automatic configuration runs
  bool operator==(const FreeSpaceCursor &) const = default;
};

// The allocator's counters.
struct PlanCounters {
  uint32_t next_drive_number = 0;
  int unused_drive_count = 0;
  uint64_t planned_total = 0; // blocks
  int planned_spares = 0;
  int saved_planned_spares = 0;
  bool operator==(const PlanCounters &) const = default;
};

// Values the configuration pages and the controller view own; the engine
// carries them in its snapshot and never changes them otherwise.
struct PageValues {
  uint32_t first_new_drive = 0;     // existing logical drives still in the plan
  uint32_t logical_drive_count = 0; // the controller's, or the pages'
  uint32_t page_state = 0;          // 3 after a refresh
  uint32_t deleted_count = 0;
  // Logical-drive numbers of existing drives the edit deleted.
  std::array<uint32_t, kModelDrives> deleted{};
  bool operator==(const PageValues &) const = default;
};

} // namespace host
