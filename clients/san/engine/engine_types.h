// What the configuration engine is handed (controller limits, settings,
// wizard state, the controller window's device records) and the tables it
// plans with: disk arrays with their free lists, the array order, the free
// area and the size pairs of the logical drives.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "clients/common/engine/free_ranges.h"
#include "clients/san/engine/config_model.h"

namespace san {

inline constexpr int kMaxArrays = 64;       // rows of an ArrayState table
inline constexpr int kMaxSlots = 16;        // drives of one disk array
inline constexpr int kFreePairCount = common::kFreeRangeCount; // free extents of one array slot
inline constexpr int kMaxControllers = 8;   // ControllerGeometry entries
inline constexpr int kSlotFlagCount = 17;

// Controller kinds (configuration families).
inline constexpr uint8_t kKindOld = 0;      // firmware number below 787
inline constexpr uint8_t kKindImage4468 = 2;
inline constexpr uint8_t kKindSubKind6 = 3;
inline constexpr uint8_t kKindFsi = 4;      // the new command interface

// Display kinds of the device table.
inline constexpr uint8_t kDisplayUnusable = 1; // absent or unusable
inline constexpr uint8_t kDisplayDiskReady = 4;
inline constexpr uint8_t kDisplayTape = 7;
inline constexpr uint8_t kDisplayCdRom = 8;
inline constexpr uint8_t kDisplayOtherBlockSize = 9;

// SCSI peripheral device types (SPC, INQUIRY byte 0 bits 0-4).
inline constexpr uint8_t kPeripheralDisk = 0;
inline constexpr uint8_t kPeripheralTape = 1;
inline constexpr uint8_t kPeripheralCdRom = 5;

inline constexpr uint8_t kNoArray = 255;
inline constexpr uint8_t kNoController = 255;

// The limits of the current controller, which the controller window sets
// whenever a controller is selected; the engine only reads them.
struct EngineLimits {
  uint16_t firmware_number = 0;
  uint8_t controller_kind = kKindOld;
  bool fsi = false;
  int max_drive_groups = 32;  // MaxDriveGroups
  int max_array_drives = 8;   // MaxArrayDrives
  int max_span_arrays = 4;    // MaxSpanArrays
  int max_arrays = 8;         // MaxArrays
  uint8_t channel_count = 0;
  uint8_t targets_per_channel = 0;
  uint16_t controller_type = 0; // the controller type code (101-109 among others)

  // The limits of a controller by firmware number: the controller kind is
  // 0 below 787, else 2, or 3 for sub-kind-6 controllers, and 4 from 1635.
  static EngineLimits ForController(uint16_t firmware_number, bool sub_kind_6,
                                    uint8_t channels, uint8_t targets, uint16_t type_code);
};

// The application settings the engine reads, copied from the client settings.
struct EngineSettings {
  int mix_size_disk = 0;      // "CONFIG_MIX_SIZE_DISK": Enable Mixed Physical Drive Sizes
  int span_enabled = 0;       // "ENABLE_SYSTEM_DRIVE_SPAN": Enable Logical Drive Spanning
  int scan_before_config = 0; // "SCAN_BEFORE_CONFIG"
  std::string drive_size_file; // "vexildrv.siz" in the client's data folder; empty: none
};

// Wizard modes (WizardMode) the engine and the configuration write read.
inline constexpr int kWizardNew = 0;
inline constexpr int kWizardEdit = 1;
inline constexpr int kWizardAdd = 2;
inline constexpr int kWizardExpand = 3;
inline constexpr int kWizardOpenConfiguration = 4;
inline constexpr int kWizardAssistedNew = 5;
inline constexpr int kWizardAssistedAdd = 6;
inline constexpr int kWizardAssistedExpand = 7;
inline constexpr int kWizardAutoNew = 8;
inline constexpr int kWizardAutoAdd = 9;
inline constexpr int kWizardAutoExpand = 10;
inline constexpr int kWizardExpandDetails = 11; // an expansion proposal in the Details sheet
inline constexpr int kWizardMigration = 12;
inline constexpr int kWizardClone = 13;
inline constexpr int kWizardMoveArray = 14;
inline constexpr int kWizardAddLogicalDrive = 15; // online expansion: a logical drive added
inline constexpr int kWizardCapacityExpansion = 16;
inline constexpr int kWizardNone = 255;

// Host-port topology left as it is.
inline constexpr int kTopologyUnchanged = -1;

inline constexpr int kMaxExpandDrives = 16;

// The expansion the pages chose (ExpandArrayInfo).
struct ExpandArrayInfo {
  std::array<uint32_t, kMaxExpandDrives> size_table{}; // per drive; entry 0 also the new drive's base
  int new_drive_count = 0;                              // drives selected
  int drive_count_after = 0;                            // drives of the array after the expansion
  std::array<uint16_t, kMaxExpandDrives> new_slots{};   // channel x targets per channel + target
  uint8_t size_index = 0;                               // into size_table
  uint8_t logical_drive = 0;                            // the drive to expand, also its device id
  uint16_t new_drive_id = 0;                            // the new logical drive's device id
  uint32_t new_drive_size = 0;                          // blocks
  int create_new = 0;                                   // make a logical drive of the added space
  uint8_t new_drive_raid = 0;                           // bit 7 write-back
  int new_drive_second_flag = 0;
  // The disk arrays that may grow, as the controller window's reload
  // found them: their numbers, and by array number one member's size
  // (blocks) and the member count.
  int candidate_count = 0;
  std::array<uint8_t, kMaxArrays> candidate_arrays{};
  std::array<uint32_t, kMaxArrays> member_size{};
  std::array<int, kMaxArrays> member_count{};
  // The array to grow (kNoArray: none chosen), the index of the last
  // logical drive on it, the blocks of the grown array left for a new
  // logical drive, and whether that drive is initialised.
  uint8_t chosen_array = 255;
  int last_logical_drive = 0;
  uint32_t free_size = 0;
  int initialise = 0;
};

// The assisted steps whose done marks the wizard's picture draws.
inline constexpr int kAssistSteps = 4;

// The configuration wizard's state; the pages fill it, the engine and the
// configuration write read it.
struct WizardState {
  int wizard_mode = kWizardNone;         // WizardMode
  bool active = false;                   // the wizard runs
  int ExistingLogicalDriveCount = 0;     // logical drives the plan keeps from the controller
  std::vector<uint32_t> DeletedLogicalDrives; // drive numbers the pages delete
  std::vector<uint16_t> RemovedSpares;   // device ids of hot spares to delete
  int WriteCacheChanged = 0;             // rewrite the kept drives' cache policy
  int SelectedTopology = kTopologyUnchanged; // host-port mode: 0, 1, 3, 4
  uint32_t ControllerStripeSize = 0;     // KB
  int ExistingArraysForAdd = 0;          // disk arrays the controller has
  int LdPageRefresh = 0;                 // pending reload of the logical-drive pages (3: from the controller)
  std::array<uint8_t, 64> OpenedParameters{}; // the 64 bytes an opened configuration file supplied
  ExpandArrayInfo expand;
  int AppliedWizardMode = kWizardNone;   // the mode the sheet last applied
  int ArraysAtLoad = 0;                  // disk arrays when the Disk Arrays page loaded them
  uint32_t WriteBackChangeMask = 0;      // bit per entry whose write-back was switched on
  int LunMapSource = 0;                  // 8: the LUN pages start from the default map
  int SparesChanged = 0;                 // Make Spare ran: the pages only re-mark spares
  int ArraysPageRefresh = 0;             // pending reload of the Disk Arrays page
  std::array<int, kAssistSteps> AssistStepMarks{}; // Fault Tolerance, RAID Level, Logical Drives, Optimization
  int InitStartedFlag = 0;               // the commit started an initialisation
  int ExpansionStarted = 0;              // a drive was added to the array being expanded
  int NewArrayTargeted = 0;              // Edit: a drop reached an array the controller lacks
};

// One controller of the current server.
struct ControllerGeometry {
  uint8_t present = 0;
  uint8_t channel_count = 0;
  uint8_t targets_per_channel = 0;
  uint16_t firmware_word = 0; // major << 8 | minor
  uint8_t controller_number = 0;
};

// One physical device as the controller window's device list gives it.
struct DeviceRecord {
  uint8_t present = 0;
  uint8_t peripheral_type = 0; // kPeripheralDisk, kPeripheralTape, kPeripheralCdRom
  uint8_t state_code = 0;      // non-zero: the controller knows the device; it is not probed
  std::array<char, 5> revision{};
  std::array<char, 8> vendor{};
  std::array<char, 16> product{}; // the model name the drive-size file matches
  uint32_t size = 0;              // blocks the engine plans with
  bool operator==(const DeviceRecord &) const = default;
};
using DeviceRecordTable = std::array<DeviceRecord, kMaxDevices>;

// Where a device sits: disk-array number and slot, array kNoArray for none.
struct ArrayMapEntry {
  uint8_t array = kNoArray;
  uint8_t slot = 0;
  bool operator==(const ArrayMapEntry &) const = default;
};
using ArrayMap = std::array<ArrayMapEntry, kMaxDevices>;

// A free extent [start, end) of a drive; start == end ends a list.
using FreePair = common::FreeRange;

// One drive of a disk array with its free extents in ascending order.
struct ArraySlot {
  uint16_t device = 0;
  uint8_t channel = 0;
  uint8_t target = 0;
  uint8_t origin = 0; // 1 for slots of arrays built from a drive group
  uint32_t drive_size = 0;
  std::array<FreePair, kFreePairCount> free{};
  bool operator==(const ArraySlot &) const = default;
};

struct ArrayRecord {
  uint8_t origin = 0;     // 1 built from a drive group, 0 rebuilt from a configuration
  uint8_t slot_count = 0;
  uint32_t capacity = 0;  // per-drive capacity
  std::array<ArraySlot, kMaxSlots> drive_slots{};
  uint32_t largest = 0;   // largest member size
  bool operator==(const ArrayRecord &) const = default;
};

// The ArrayState table.
struct ArrayState {
  uint8_t count = 0;
  std::array<ArrayRecord, kMaxArrays> arrays{};
  bool operator==(const ArrayState &) const = default;
};

struct ArrayOrderList {
  uint8_t count = 0;
  std::array<uint8_t, kMaxArrays> arrays{};
  bool operator==(const ArrayOrderList &) const = default;
};

// Where the next logical drive goes.
struct FreeArea {
  uint8_t drive_count = 0;
  uint8_t further_arrays = 0; // further arrays the area spans
  uint8_t first_array = 0;    // counted from 1
  uint32_t size = 0;          // free blocks; 0: no free area
  uint32_t offset = 0;        // blocks already used on the area's arrays, summed over the drives
  bool operator==(const FreeArea &) const = default;
};

// Sizes of one logical drive.
struct SizePair {
  uint32_t usable = 0;
  uint32_t raw = 0;
  bool operator==(const SizePair &) const = default;
};

// Working array marks.
inline constexpr uint8_t kArrayFree = 0;
inline constexpr uint8_t kArrayUsed = 1;
inline constexpr uint8_t kArrayInArea = 2;

// The arrays of one side of the engine (working or as-read) with what goes
// with them. The as-read side keeps in-use flags in marks.
struct ArrayPlan {
  ArrayState arrays;
  ArrayOrderList order;
  std::array<uint8_t, kMaxArrays> marks{};
  FreeArea free;
  std::array<SizePair, kMaxModelLogicalDrives> pairs{};
  bool operator==(const ArrayPlan &) const = default;
};

// The per-device tables, by device index.
struct DeviceTables {
  DeviceRecordTable records{};                     // the engine's copy of the device list
  std::array<uint32_t, kMaxDevices> size{};        // size the import or probe found
  std::array<uint8_t, kMaxDevices> display_kind{};
  std::array<uint8_t, kMaxDevices> usage{};        // working usage mark
  std::array<uint8_t, kMaxDevices> as_read_state{};
  ArrayMap working_map{};
  ArrayMap as_read_map{};
  std::array<uint32_t, kMaxDevices> used_size{};   // extents of the as-read configuration
};

// The wizard's options of an automatic configuration.
struct AutoConfigOptions {
  uint32_t fault_tolerance = 0;
  uint32_t hot_spare = 0;
  uint32_t logical_drive_count = 0;
  uint32_t write_back = 0; // low byte used
  uint32_t raid = 0;       // 0, 1, 5 or 7; low byte used
  uint32_t further = 0;    // not read by the engine
  uint32_t percentage = 100;
};

// Types of BuildAutomaticConfiguration.
inline constexpr int kAutoAssistedAdd = 1;
inline constexpr int kAutoAssistedNew = 2;
inline constexpr int kAutoNew = 3;
inline constexpr int kAutoAdd = 4;

} // namespace san
