// Engine start, controller load, device import, the as-read state's
// reset and restore, and the load of a configuration for editing.
#include <algorithm>

#include "clients/san/engine/array_slots.h"
#include "clients/san/engine/capacity.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/engine/controller_scope.h"

namespace san {
namespace {

// Old-interface opcodes the engine sends.
constexpr uint8_t kOpEnquiry = 5;            // 1,570-byte report, firmware word at byte 40
constexpr uint8_t kOpFirmwareReport = 28;    // 128-byte report
constexpr uint8_t kOpReadParameterPage = 61; // the 64-byte parameter page
constexpr size_t kEnquiryLength = 1570;
constexpr size_t kEnquiryFirmwareOffset = 40;
// Command 28 failing with this status is tolerated.
constexpr int kStatusFirmwareReportMissing = 0x104;

// Drive reserves by controller type code.
constexpr uint32_t kSmallReserve = 16;
constexpr uint32_t kLargeReserve = 32768;

} // namespace

EngineLimits EngineLimits::ForController(uint16_t firmware_number, bool sub_kind_6, uint8_t channels,
                                         uint8_t targets, uint16_t type_code) {
  EngineLimits limits;
  limits.firmware_number = firmware_number;
  // This test comes first, so sub_kind_6 matters only for firmware numbers from 787 to 1634.
  limits.fsi = firmware_number >= 1635;
  if (limits.fsi)
    limits.controller_kind = kKindFsi;
  else if (firmware_number < 787)
    limits.controller_kind = kKindOld;
  else
    limits.controller_kind = sub_kind_6 ? kKindSubKind6 : kKindImage4468;
  limits.max_drive_groups = limits.fsi ? 64 : 32;
  limits.max_array_drives = limits.fsi ? 16 : 8;
  limits.max_span_arrays = limits.fsi ? 16 : 4;
  limits.max_arrays = (limits.controller_kind == 1 || limits.controller_kind == kKindFsi) ? 32 : 8;
  limits.channel_count = channels;
  limits.targets_per_channel = targets;
  limits.controller_type = type_code;
  return limits;
}

ConfigEngine::ConfigEngine(ControllerPort &port)
    : port_(port), window_devices_(std::make_unique<DeviceRecordTable>()),
      devices_(std::make_unique<DeviceTables>()), working_model_(std::make_unique<ConfigModel>()),
      as_read_model_(std::make_unique<ConfigModel>()), saved_model_(std::make_unique<ConfigModel>()),
      auto_model_(std::make_unique<ConfigModel>()), working_(std::make_unique<ArrayPlan>()),
      as_read_(std::make_unique<ArrayPlan>()) {}

// Fills only the window's table; the engine's own records change when ImportDeviceTable copies it.
// A list that is too long is refused before anything is touched.
int ConfigEngine::SetControllerDevices(std::span<const DeviceRecord> records) {
  if (records.size() > static_cast<size_t>(kMaxDevices))
    return 1;
  // Devices beyond the end of a shorter list become absent instead of keeping their earlier
  // records.
  window_devices_->fill(DeviceRecord{});
  std::copy(records.begin(), records.end(), window_devices_->begin());
  return 0;
}

int ConfigEngine::DeviceLimit() const {
  return std::min(int{limits_.channel_count} * limits_.targets_per_channel, kMaxDevices);
}

// The inverse of the split in SendScsi: with 7 targets per channel, channel 2 and target 3 give
// 17. The result is not checked against kMaxDevices.
uint16_t ConfigEngine::DeviceIndex(uint8_t channel, uint8_t target) const {
  return static_cast<uint16_t>(channel * limits_.targets_per_channel + target);
}

bool ConfigEngine::IsPresentDisk(uint16_t device) const {
  if (device >= kMaxDevices)
    return false;
  const DeviceRecord &record = devices_->records[device];
  return record.present && record.peripheral_type == kPeripheralDisk;
}

bool ConfigEngine::IsControllerSpare(int device) const {
  return device >= 0 && device < kMaxDevices && devices_->records[size_t(device)].present &&
         devices_->records[size_t(device)].state_code == kDeviceStandby;
}

uint16_t ConfigEngine::FirmwareWordOf(uint8_t controller) const {
  return controller < kMaxControllers ? geometry_[controller].firmware_word : 0;
}

uint32_t ConfigEngine::RoundDownToMb(uint32_t size) const {
  // With 512-byte blocks the shift is 11, so 5000 blocks become 4096, which is 2 MB.
  return (size >> block_shift_) << block_shift_;
}

// Keeps block_size_ and block_shift_ in step, so that the block size times two to the shift is
// always 1 MB: 512 times 2048, or 4096 times 256. A size not listed falls back to 512.
void ConfigEngine::SetBlockSize(uint32_t size) {
  switch (size) {
  case 256: block_shift_ = 12; break;
  case 512: block_shift_ = 11; break;
  case 1024: block_shift_ = 10; break;
  case 2048: block_shift_ = 9; break;
  case 4096: block_shift_ = 8; break;
  default:
    size = 512;
    block_shift_ = 11;
  }
  block_size_ = size;
}

// Leaves limits_ alone. ApplyDriveReserve combines this firmware number with the controller type
// in limits_, so both must describe the same controller before sizes are worked out.
void ConfigEngine::SetCurrentController(uint16_t firmware_number, uint8_t controller_kind) {
  firmware_number_ = firmware_number;
  controller_kind_ = controller_kind;
}

// limits_ must be set beforehand, as the controller list copies its channel and target counts. On
// a return of 1, with no targets or no controllers, the tables have already been reset.
int ConfigEngine::InitConfigurationEngine(uint8_t controller) {
  engine_controller_ = controller;
  SetBlockSize(512);
  parameter_page_.fill(0);
  ResetEngineTables(true);
  for (ControllerGeometry &entry : geometry_)
    entry.present = 0;
  if (limits_.targets_per_channel == 0)
    return 1;
  if (LoadControllerList() == 0)
    return 1;
  current_controller_ = kNoController;
  LoadCurrentControllerState();
  return 0;
}

void ConfigEngine::LoadCurrentControllerState() {
  current_controller_ = engine_controller_;
  LoadControllerState(engine_controller_);
}

// Returns the port's count even when it exceeds kMaxControllers, though only that many entries are
// marked. Every entry gets the same limits; the firmware word is filled in later by
// ProbeControllerFirmware.
int ConfigEngine::LoadControllerList() {
  const int count = port_.ControllerCount();
  if (count <= 0)
    return 0;
  for (int i = 0; i < std::min(count, kMaxControllers); ++i) {
    geometry_[i].present = 1;
    geometry_[i].controller_number = static_cast<uint8_t>(i);
    geometry_[i].channel_count = limits_.channel_count;
    geometry_[i].targets_per_channel = limits_.targets_per_channel;
  }
  return count;
}

void ConfigEngine::LoadControllerState(uint8_t controller) {
  ProbeControllerFirmware(controller);
  const uint16_t word = FirmwareWordOf(controller);
  const int major = word >> 8;
  const int minor = word & 0xFF;
  // The high byte is the major version and the low byte the minor: 0x025A is 2.90 and gets the
  // larger limit, 0x0259 is 2.89 and gets 32768.
  max_logical_drive_mb_ = (major > 2 || (major == 2 && minor >= 90)) ? 1048575 : 32768;
  CurrentControllerScope scope(current_controller_, controller);
  if (!IsFsi() && IssueControllerCommand(kOpReadParameterPage, 0, 0, 0, 0, parameter_page_) != 0)
    parameter_page_[6] = 0;
  // Has to come before the devices are handled: ProbeDevice is given the as-read state, and
  // ImportDeviceTable compares each drive with the as-read model.
  ReadConfiguration(controller, 0);
  if (settings_.scan_before_config) {
    for (int device = 0; device < DeviceLimit(); ++device)
      ProbeDevice(static_cast<uint16_t>(device), devices_->as_read_state[device], controller);
  } else {
    ImportDeviceTable(controller);
  }
}

// Returns the number of failed steps, so 0 is success. The new interface needs a single port call;
// the old one sends two commands, and the second goes out even if the first failed. A failed read
// leaves the stored firmware word as it was.
int ConfigEngine::ProbeControllerFirmware(uint8_t controller) {
  CurrentControllerScope scope(current_controller_, controller);
  if (IsFsi()) {
    uint16_t word = 0;
    if (port_.ReadFirmwareWord(controller, word) != 0)
      return 1;
    if (controller < kMaxControllers)
      geometry_[controller].firmware_word = word;
    return 0;
  }
  int failures = 0;
  std::vector<uint8_t> enquiry(kEnquiryLength);
  if (IssueControllerCommand(kOpEnquiry, 0, 0, 0, 0, enquiry) != 0) {
    ++failures;
  } else if (controller < kMaxControllers) {
    // The word is stored low byte first: 0x5A followed by 0x02 gives 0x025A.
    geometry_[controller].firmware_word = static_cast<uint16_t>(
        enquiry[kEnquiryFirmwareOffset] | enquiry[kEnquiryFirmwareOffset + 1] << 8);
  }
  const int status = IssueControllerCommand(kOpFirmwareReport, 0, 0, 0, 0, firmware_report_);
  if (status != 0 && status != kStatusFirmwareReportMissing)
    ++failures;
  return failures;
}

// Rebuilds the device records from the window's table, then settles each present device's display
// kind and usable size. For disks the size depends on whether the as-read model describes the
// drive and how much of it is in use, so the configuration must have been read before.
void ConfigEngine::ImportDeviceTable(uint8_t controller) {
  DeviceTables &tables = *devices_;
  tables.records = *window_devices_;
  for (int d = 0; d < DeviceLimit(); ++d) {
    DeviceRecord &record = tables.records[d];
    if (!record.present)
      continue;
    if (record.peripheral_type == kPeripheralTape) {
      tables.display_kind[d] = kDisplayTape;
      continue;
    }
    if (record.peripheral_type == kPeripheralCdRom) {
      tables.display_kind[d] = kDisplayCdRom;
      continue;
    }
    if (record.peripheral_type != kPeripheralDisk) {
      record = DeviceRecord{};
      tables.display_kind[d] = kDisplayUnusable;
      continue;
    }
    const ModelDevice &described = as_read_model_->devices[d];
    const uint32_t used = tables.used_size[d];
    uint32_t size = record.size;
    if (controller_kind_ == kKindFsi) {
      // A drive in the configuration is never entered smaller than the part already in use; no
      // reserve is taken off on this path.
      if (described.present && size < used)
        size = used;
    } else if (controller_kind_ == kKindImage4468 && firmware_number_ >= 788 &&
               firmware_number_ <= 797 && described.present) {
      // The described size is the base unless the drive reports another size that still covers the
      // used part after the reserve. With 20496 described, 40976 reported and 20480 used, 40960
      // remains after the reserve, so the reported size wins and the result is 40960.
      uint32_t base = described.size;
      if (record.size != described.size && record.size >= kSmallReserve &&
          record.size - kSmallReserve >= used)
        base = record.size;
      // The test keeps the unsigned subtraction from wrapping for a drive smaller than the
      // reserve.
      size = base < kSmallReserve ? 0 : RoundDownToMb(base - kSmallReserve);
    } else if (!described.present) {
      size = ApplyDriveReserve(size);
    } else if (described.size != size) {
      // Reached only when the two sizes differ; a described drive with a matching size keeps it
      // with no reserve taken off. The used size is the floor only for a drive that reports less
      // than that.
      size = size < used ? used : ApplyDriveReserve(size);
    }
    if (size == 0) {
      // Smaller than its reserve: the drive takes no part in planning.
      record = DeviceRecord{};
      (*window_devices_)[d] = DeviceRecord{};
      tables.size[d] = 0;
      tables.display_kind[d] = kDisplayUnusable;
      continue;
    }
    record.size = size;
    tables.size[d] = size;
    // Any non-zero state makes the disk ready without asking it. On the old interface state 0
    // leads to ProbeDevice, which may replace the size just stored.
    if (record.state_code != 0) {
      tables.display_kind[d] = kDisplayDiskReady;
    } else if (IsFsi()) {
      // The new interface reports every disk with its state, a free one as
      // ready: 0 is a disk it reports dead, which takes no part in planning.
      record = DeviceRecord{};
      tables.display_kind[d] = kDisplayUnusable;
    } else if (ProbeDevice(static_cast<uint16_t>(d), 0, controller) != 0) {
      (*window_devices_)[d] = DeviceRecord{};
    }
  }
}

// Without full, the as-read state and map and the display kinds of the devices survive; the plans
// and the logical drives of both models are reset in either case.
void ConfigEngine::ResetEngineTables(bool full) {
  for (OldCommandBytes &record : old_records_) {
    record[14] = record[15] = 0;
    record[16] = 1;
  }
  DeviceTables &tables = *devices_;
  tables.usage.fill(kDisplayUnusable);
  tables.working_map.fill(ArrayMapEntry{});
  if (full) {
    tables.as_read_state.fill(1);
    tables.as_read_map.fill(ArrayMapEntry{});
    tables.display_kind.fill(kDisplayUnusable);
  }
  working_->arrays = ArrayState{};
  as_read_->arrays = ArrayState{};
  working_->pairs.fill(SizePair{});
  as_read_->pairs.fill(SizePair{});
  working_->order = ArrayOrderList{};
  working_->marks.fill(0);
  as_read_->marks.fill(0);
  // The loop does not touch the model's device entries, and the copy after it carries them into
  // the working model as well.
  ConfigModel &model = *as_read_model_;
  model.logical_drive_count = 0;
  for (ConfigLogicalDrive &drive : model.logical_drives) {
    drive.state = 0;
    drive.raid = 0;
    drive.arm_count = 0;
    drive.arms.fill(ModelArm{});
  }
  *working_model_ = model;
}

// Empties the as-read configuration by clearing counts and present flags; the array records behind
// the counts keep their old contents, so readers must stay within the counts.
void ConfigEngine::ClearAsReadState(uint8_t state_code) {
  for (int d = 0; d < DeviceLimit(); ++d) {
    as_read_model_->devices[d].present = 0;
    devices_->as_read_state[d] = state_code;
    devices_->as_read_map[d] = ArrayMapEntry{};
  }
  as_read_->arrays.count = 0;
  as_read_model_->logical_drive_count = 0;
  as_read_->order.count = 0;
  as_read_->marks.fill(0);
  // Size 0 stands for no free area, which is what RestoreAsReadState tests before it sets the RAID
  // codes.
  as_read_->free.size = 0;
}

void ConfigEngine::RestoreAsReadState() {
  DeviceTables &tables = *devices_;
  for (int d = 0; d < DeviceLimit(); ++d) {
    // Only a drive the configuration describes has an as-read state worth showing; the others fall
    // back to what probing or import found.
    if (as_read_model_->devices[d].present) {
      tables.usage[d] = tables.as_read_state[d];
      tables.working_map[d] = tables.as_read_map[d];
    } else {
      tables.usage[d] = tables.display_kind[d];
      tables.working_map[d] = ArrayMapEntry{};
    }
  }
  *working_ = *as_read_;
  *working_model_ = *as_read_model_;
  // Must follow the copy of the plan, since the allowed codes depend on the drive count of the
  // restored free area.
  if (working_->free.size != 0)
    SetAllowedRaidCodes(working_->free.drive_count);
}

// Prepares the working state for editing. kEditKeepWorking builds on the working model,
// kEditReread replaces that model with a fresh read but keeps additional working arrays, and any
// other mode starts from the as-read model alone.
void ConfigEngine::LoadConfigurationForEdit(uint8_t controller, int mode) {
  // The new plan is built apart from the working one, because the array records in working_ are
  // still needed below.
  auto snapshot = std::make_unique<EngineSnapshot>();
  if (mode == kEditKeepWorking) {
    FinaliseModelDevices(0);
    snapshot->model = *working_model_;
  } else if (mode == kEditReread) {
    ReadConfiguration(controller, 0);
    *working_model_ = *as_read_model_;
    FinaliseModelDevices(0);
    snapshot->model = *working_model_;
  } else {
    ReadConfiguration(controller, 0);
    snapshot->model = *as_read_model_;
  }
  BuildSnapshotFromModel(*snapshot, controller);

  ArrayState &arrays = snapshot->plan.arrays;
  if (mode == kEditKeepWorking || mode == kEditReread) {
    const int limit = std::min({int{working_->arrays.count}, limits_.max_drive_groups, kMaxArrays});
    // Arrays the model does not account for are carried over: if the snapshot has 2 and the
    // working plan 3, the third is copied from the working plan.
    if (limit > arrays.count) {
      for (int a = arrays.count; a < limit; ++a) {
        ArrayRecord &appended = arrays.arrays[a];
        appended = working_->arrays.arrays[a];
        for (ArraySlot &slot : appended.drive_slots) {
          // A carried-over array counts as wholly unused, so each slot gets one free range from 0
          // over the full drive size.
          slot.free.fill(FreePair{});
          slot.free[0] = FreePair{0, slot.drive_size};
        }
      }
      arrays.count = static_cast<uint8_t>(limit);
    }
  } else {
    // Only this mode takes over the snapshot's usage; the other two leave the drive usage of the
    // current edit in place.
    devices_->usage = snapshot->usage;
  }

  working_->free = snapshot->plan.free;
  devices_->working_map = snapshot->map;
  working_->order = snapshot->plan.order;
  working_->arrays = arrays;
  *working_model_ = snapshot->model;

  working_->free.size = 0;
  // Takes no arguments, so the arrays, order and model must already be in their members.
  ComputeFreeArea();
  // The count is also the index of the first entry after the existing drives: with 3 drives, entry
  // 3 is prepared.
  PrepareEntry(working_model_->logical_drive_count);
}

uint32_t ConfigEngine::ApplyDriveReserve(uint32_t size) const {
  uint32_t reserve = kSmallReserve;
  switch (limits_.controller_type) {
  case 101:
  case 104:
    // For these two types the firmware decides: 1634 still gives 16 blocks, 1635 gives 32768.
    reserve = firmware_number_ < 1635 ? kSmallReserve : kLargeReserve;
    break;
  case 103:
  case 105:
  case 106:
  case 107:
  case 108:
  case 109:
    reserve = kLargeReserve;
    break;
  default:
    break;
  }
  // With a reserve of 32768 and 512-byte blocks, a size of 100000 leaves 67232, rounded down to
  // 65536. A drive smaller than its reserve yields 0, which ImportDeviceTable treats as unusable.
  return size < reserve ? 0 : RoundDownToMb(size - reserve);
}

uint32_t ConfigEngine::GetUsableDriveSize(uint16_t device, uint32_t size) {
  const uint32_t rounded = ApplyDriveReserve(size);
  if (device >= kMaxDevices)
    return rounded;
  const uint32_t file_mb = ReadDriveSizeFile(device);
  // The file can only lower the size: for a drive of 32 MB an entry of 30 gives 61440 blocks of
  // 512 bytes, while an entry of 40 is ignored.
  if (file_mb != 0 && (rounded >> block_shift_) >= file_mb)
    return SaturateBlocks(uint64_t{file_mb} << block_shift_);
  return rounded;
}

void ConfigEngine::LoadTestGeometry() {
  struct TestController {
    uint8_t channels, targets;
    uint16_t firmware_word;
  };
  static constexpr TestController kTestControllers[] = {
      {3, 7, 342}, {2, 7, 342}, {3, 4, 290}, {3, 7, 342}, {5, 4, 307}};
  uint8_t number = 0;
  for (const TestController &test : kTestControllers) {
    geometry_[number] = ControllerGeometry{1, test.channels, test.targets, test.firmware_word, number};
    ++number;
  }
  // At 512 bytes a block this is 100 MB, given to every device slot, including those beyond
  // DeviceLimit.
  constexpr uint32_t kTestDriveSize = 204800;
  devices_->display_kind.fill(kDisplayDiskReady);
  devices_->size.fill(kTestDriveSize);
  for (DeviceRecord &record : devices_->records)
    record.size = kTestDriveSize;
  devices_->as_read_state.fill(0);
  as_read_->arrays.count = 1;
}

} // namespace san
