// The engine's set-up for a controller and its device survey: which slots
// hold drives that can be configured, and how much of each drive a
// configuration may use.
#include <algorithm>
#include <cstring>

#include "clients/host/engine/config_engine.h"
#include "clients/host/engine/controller_scope.h"
#include "clients/host/link/server_connection.h"
#include "protocol/bytes.h"

namespace host {

namespace {
// Blocks a drive keeps back from the configuration, by interface kind.
constexpr uint32_t kReserveOldInterface = 128;
// Applies to each interface kind other than kInterfaceOld, so to the new interface as well as to
// old firmware below kFirmware300.
constexpr uint32_t kReserveOther = 16;
// New-interface drive sizes are whole multiples of this.
constexpr uint32_t kNewInterfaceSizeStep = 16384;
// Sizes of the enquiry replies the survey reads (and keeps nothing of).
constexpr size_t kEnquiryOld = 96, kEnquiry = 192, kCommand28Reply = 128;
constexpr uint8_t kCmdEnquiryOld = 5, kCmdEnquiry = 83, kCmdCapabilities = 28;
} // namespace

// Both arguments are kept by address, so the connection and the view must outlive the engine. The
// survey itself runs only from InitConfigurationEngine.
ConfigEngine::ConfigEngine(CServerConnection &connection, const ControllerViewTables &view)
    : connection_(&connection), view_(&view) {
  ResetEngineTables();
}

// Negative channel or target counts become 0, which leaves a controller without slots. The slot
// count is capped at kMaxSlots even when the product is larger. The array limits depend on
// new_interface alone, while the logical drive limit of 8 holds only for old firmware below
// kFirmware300.
EngineLimits EngineLimits::ForController(int firmware_number, bool new_interface, int channels, int targets) {
  EngineLimits l;
  l.channel_count = std::max(channels, 0);
  l.targets_per_channel = std::max(targets, 0);
  l.slot_count = std::min(l.channel_count * l.targets_per_channel, kMaxSlots);
  l.firmware_number = firmware_number;
  l.interface_kind = InterfaceKindOf(firmware_number, new_interface);
  l.max_arrays = new_interface ? 64 : 32;
  l.max_array_drives = new_interface ? 16 : 8;
  l.max_logical_drives = l.interface_kind == kInterfaceOldBelow300 ? 8 : 32;
  return l;
}

// The new-interface flag wins, whatever the firmware number; the number only separates the two old
// kinds.
int InterfaceKindOf(int firmware_number, bool new_interface) {
  if (new_interface) return kInterfaceNew;
  return firmware_number >= kFirmware300 ? kInterfaceOld : kInterfaceOldBelow300;
}

void ConfigEngine::SetCurrentController(int firmware_number, int interface_kind) {
  firmware_number_ = firmware_number;
  interface_kind_ = interface_kind;
}

// ---- Geometry and limits ----

int ConfigEngine::SlotCount() const {
  const EngineLimits &l = view_->limits;
  // The product is taken again, so limits whose slot_count disagrees with their channels and
  // targets still give the smaller number. The clamp keeps every loop over slots within 0 to
  // kMaxSlots.
  return std::clamp(std::min(l.slot_count, l.channel_count * l.targets_per_channel), 0, kMaxSlots);
}

// Slots run channel by channel: with 15 targets per channel, slot 32 is channel 2, target 2. Zero
// targets give 0 instead of a division by zero.
int ConfigEngine::SlotChannel(int slot) const { return TargetsPerChannel() > 0 ? slot / TargetsPerChannel() : 0; }
int ConfigEngine::SlotTarget(int slot) const { return TargetsPerChannel() > 0 ? slot % TargetsPerChannel() : 0; }

// The inverse of SlotChannel and SlotTarget. An address inside the channel and target limits still
// gives -1 when the slot cap cuts it off.
int ConfigEngine::SlotOf(int channel, int target) const {
  if (channel < 0 || target < 0 || channel >= ChannelCount() || target >= TargetsPerChannel()) return -1;
  const int slot = channel * TargetsPerChannel() + target;
  return slot < SlotCount() ? slot : -1;
}

// These limits follow interface_kind_, not the view's limits. The figures repeat those in
// EngineLimits::ForController, so a change belongs in both places.
int ConfigEngine::MaxArrays() const { return interface_kind_ == kInterfaceNew ? 64 : 32; }
int ConfigEngine::MaxArrayDrives() const { return interface_kind_ == kInterfaceNew ? 16 : 8; }
int ConfigEngine::MaxLogicalDrives() const { return interface_kind_ == kInterfaceOldBelow300 ? 8 : 32; }
uint32_t ConfigEngine::StripeUnitBlocks() const { return interface_kind_ == kInterfaceNew ? 16384 : 2048; }

// ---- Set-up ----

int ConfigEngine::InitConfigurationEngine(uint8_t controller) {
  // Returns 0 once the survey has run, or 1 when the list request fails or reports no controllers.
  // The tables are reset before the request, so a failure leaves none of the earlier configuration
  // in them.
  setup_controller_ = controller;
  ResetEngineTables();
  // The count byte of the list reply (header byte 8).
  if (connection_->GetControllerList() != 0 || connection_->m_Buffer[8] == 0) return 1;
  // Must be set before the survey, because AdoptViewDeviceTable probes with engine_controller_.
  engine_controller_ = setup_controller_;
  SurveyController(setup_controller_);
  return 0;
}

void ConfigEngine::ResetEngineTables() {
  working_marks.fill(kMarkNoDevice);
  survey_marks_.fill(kMarkNoDevice);
  read_marks.fill(kMarkNoDevice);
  working_map.fill(SlotMapEntry{});
  read_map.fill(SlotMapEntry{});
  read_arrays = ArrayState{};
  working_arrays = read_arrays;
  working_sizes = {};
  read_sizes = {};
  working_order = ArrayOrder{};
  working_flags = {};
  read_flags = {};
  // InReadConfiguration tests the count before it looks at a device entry, so count 0 is enough to
  // make the model's device entries count as not configured.
  read_model.count = 0;
  read_model.drives = {};
  working_model = read_model;
}

// The configuration is read before the devices are looked at, because both branches need it:
// probing takes read_marks, and adopting the view's table also takes the sizes already in use. The
// probe's result can be dropped here, as the slot's mark and present flag already hold it.
void ConfigEngine::SurveyController(uint8_t controller) {
  ControllerScope scope(*this, controller);
  ReadControllerEnquiry();
  ReadConfiguration(controller, kReadKeepOnFailure);
  if (settings_.scan_before_config) {
    for (int slot = 0; slot < SlotCount(); ++slot) ProbeDevice(slot, read_marks[size_t(slot)], controller);
  } else {
    AdoptViewDeviceTable();
  }
}

// The controller enquiry and command 28: their replies only prove the
// controller answers; a refusal does not stop the survey.
void ConfigEngine::ReadControllerEnquiry() {
  // Each request is given the buffer from its start, so nothing of the first reply may be relied
  // on after the second.
  std::span<uint8_t> data(data_buffer_);
  if (firmware_number_ < kFirmware300)
    IssueControllerCommand(kCmdEnquiryOld, 0, 0, 0, 0, data.first(kEnquiryOld));
  else
    IssueControllerCommand(kCmdEnquiry, 0, 0, 0, 0, data.first(kEnquiry));
  IssueControllerCommand(kCmdCapabilities, 0, 0, 0, 0, data.first(kCommand28Reply));
}

// ---- Probing ----

bool ConfigEngine::ProbeDevice(int slot, uint8_t mark_as_read, uint8_t controller) {
  // Mind the sense of the result: true means no usable device, including a slot out of range, and
  // false means the device stays in the table.
  if (slot < 0 || slot >= SlotCount()) return true;
  ControllerScope scope(*this, controller);
  const size_t s = size_t(slot);
  // The entry starts out as a present disk and is filled in by the inquiry; a device that turns
  // out unusable loses its present flag and mark again below.
  devices_[s] = PhysicalDeviceEntry{};
  devices_[s].present = 1;
  devices_[s].device_type = kPeripheralDisk;
  survey_marks_[s] = kMarkReady;
  if (mark_as_read != kMarkNotUsable && mark_as_read != kMarkRebuilding && mark_as_read != kMarkMember &&
      mark_as_read != kMarkHotSpare)
    survey_marks_[s] = kMarkUnusableDisk;

  bool usable = InquireDevice(slot) == 0;
  if (usable) {
    switch (devices_[s].device_type) {
    // The capacity call has to come first in the test: on a wrong block length it sets
    // kMarkUnusableDisk itself and returns 1, and that mark then keeps the disk listed. A disk is
    // dropped only when the call fails without that mark.
    case kPeripheralDisk:
      // A disk already marked 9 stays, present, whatever its capacity says.
      if (ReadDeviceCapacity(slot) != 0 && survey_marks_[s] != kMarkUnusableDisk) usable = false;
      break;
    case kPeripheralSequential: survey_marks_[s] = kMarkSequential; break;
    case kPeripheralCdRom: survey_marks_[s] = kMarkCdRom; break;
    default: usable = false;
    }
  }
  if (!usable) {
    // Only the flag and the mark are taken back. Other fields and the usable size may still hold
    // values, so readers must test present first, as IsDiskPresent does.
    devices_[s].present = 0;
    survey_marks_[s] = kMarkNoDevice;
  }
  return !usable;
}

int ConfigEngine::SendScsi(int slot, const ScsiRequestBlock &block) {
  // Returns 0 on success. Callers then find the reply in data_buffer_ and its length in
  // last_scsi_length_, and must use both before the next command.
  if (slot < 0 || slot >= SlotCount()) return 1;
  std::array<uint8_t, kScsiBlockSize> bytes = EncodeScsiBlock(block);
  return IssueControllerCommand(4, uint8_t(SlotChannel(slot)), uint8_t(SlotTarget(slot)), 0, 0, bytes);
}

int ConfigEngine::InquireDevice(int slot) {
  scsi_blocks_[0] = MakeScsiBlock(SlotChannel(slot), SlotTarget(slot), kScsiDataIn, kCdbInquiry);
  // A short reply counts as a failure, so that bytes left in the buffer are not taken for device
  // data.
  if (SendScsi(slot, scsi_blocks_[0]) != 0 || last_scsi_length_ < kInquiryDataNeeded) return 1;
  // Standard INQUIRY data (SPC-3): type in byte 0, vendor 8-15, product
  // 16-31, revision 32-35; all of them whole.
  PhysicalDeviceEntry &d = devices_[size_t(slot)];
  // The low five bits are the device type and the upper three a qualifier. A first byte of 0x7F
  // gives 0x1F, a type ProbeDevice drops.
  d.device_type = data_buffer_[0] & 0x1F;
  std::memcpy(d.vendor.data(), &data_buffer_[8], d.vendor.size());
  std::memcpy(d.product.data(), &data_buffer_[16], d.product.size());
  std::memcpy(d.revision.data(), &data_buffer_[32], 4);
  d.revision[4] = 0;
  return 0;
}

int ConfigEngine::ReadDeviceCapacity(int slot) {
  const uint32_t override_mb = ReadDriveSizeFile(slot);
  scsi_blocks_[0] = MakeScsiBlock(SlotChannel(slot), SlotTarget(slot), kScsiDataIn, kCdbReadCapacity10);
  if (SendScsi(slot, scsi_blocks_[0]) != 0 || last_scsi_length_ < kCapacityDataNeeded) return 1;
  // READ CAPACITY(10) data (SBC-2): last logical block address and block
  // length, both big-endian.
  const uint32_t last_block = proto::get_u32be(&data_buffer_[0]);
  const uint32_t block_length = proto::get_u32be(&data_buffer_[4]);
  // Sizes are counted in blocks of kBlockSize, so a disk with another block length gets no usable
  // size. The mark is set before returning because ProbeDevice tells this case from a failed
  // command by it.
  if (block_length != kBlockSize) {
    survey_marks_[size_t(slot)] = kMarkUnusableDisk;
    return 1;
  }
  uint32_t size = ReduceToUsableMegabytes(last_block);
  // The override can only shrink a drive: with 8683 MB usable, 4000 gives 4000 MB, while 9000
  // changes nothing. Zero means no override.
  if (override_mb != 0 && size / kBlocksPerMb >= override_mb) size = override_mb * kBlocksPerMb;
  usable_sizes_[size_t(slot)] = size;
  devices_[size_t(slot)].size = size;
  return 0;
}

// ---- The controller view's table ----

void ConfigEngine::AdoptViewDeviceTable() {
  devices_ = view_->devices;
  for (int slot = 0; slot < SlotCount(); ++slot) {
    const size_t s = size_t(slot);
    PhysicalDeviceEntry &d = devices_[s];
    // An absent slot keeps the survey mark it already had.
    if (!d.present) continue;
    // The continue statements go on to the next slot; only a disk leaves the switch and reaches
    // the size and state steps below.
    switch (d.device_type) {
    case kPeripheralSequential: survey_marks_[s] = kMarkSequential; continue;
    case kPeripheralCdRom: survey_marks_[s] = kMarkCdRom; continue;
    case kPeripheralDisk: break;
    default:
      d = PhysicalDeviceEntry{};
      survey_marks_[s] = kMarkNoDevice;
      continue;
    }
    FixAdoptedDiskSize(slot);
    // A disk with a nonzero state is accepted without asking it anything. State 0 is probed, and a
    // successful capacity read replaces the usable size just worked out.
    if (d.state != 0) {
      survey_marks_[s] = kMarkReady;
    } else if (ProbeDevice(slot, read_marks[s], engine_controller_)) {
      d = PhysicalDeviceEntry{};
      usable_sizes_[s] = 0;
      survey_marks_[s] = kMarkNoDevice;
    }
  }
}

bool ConfigEngine::InReadConfiguration(int slot) const {
  return read_model.count > 0 && read_model.devices[size_t(slot)].configured;
}

// The usable size of a disk the view found: what the configuration as read
// already uses is never cut off.
void ConfigEngine::FixAdoptedDiskSize(int slot) {
  const size_t s = size_t(slot);
  const uint32_t size = devices_[s].size;
  const bool in_read = InReadConfiguration(slot);
  uint32_t usable;
  if (interface_kind_ == kInterfaceNew) {
    // Rounds down to a whole step: 17783240 blocks become 1085 steps, or 17776640. If the
    // configuration as read uses more than that, the used size wins.
    usable = size / kNewInterfaceSizeStep * kNewInterfaceSizeStep;
    if (in_read && usable < used_sizes_[s]) usable = used_sizes_[s];
  } else if (in_read && size == read_model.devices[s].size) {
    // A size equal to the configuration's is kept whole; the reduction would take the reserve off
    // and make the disk smaller than the configuration records.
    usable = size;
  } else if (in_read && size < used_sizes_[s]) {
    usable = used_sizes_[s];
  } else {
    usable = ReduceToUsableMegabytes(size);
  }
  usable_sizes_[s] = usable;
}

void ConfigEngine::RoundDownNewInterfaceSizes() {
  if (interface_kind_ != kInterfaceNew) return;
  for (int slot = 0; slot < SlotCount(); ++slot) {
    const size_t s = size_t(slot);
    // Running this twice changes nothing more, since a size raised to the used size comes out the
    // same again.
    usable_sizes_[s] = std::max(usable_sizes_[s] / kNewInterfaceSizeStep * kNewInterfaceSizeStep, used_sizes_[s]);
  }
}

// ---- Device sizes ----

uint32_t ConfigEngine::ReduceToUsableMegabytes(uint32_t size) const {
  // The reserve comes off before rounding down to whole megabytes. A disk of 10 MB plus 100 blocks
  // thus keeps 9 MB with a reserve of 128, but 10 MB with 16.
  const uint32_t reserve = interface_kind_ == kInterfaceOld ? kReserveOldInterface : kReserveOther;
  // The sizes are unsigned, so without this test a tiny disk would wrap round to a huge one.
  if (size < reserve) return 0;
  return (size - reserve) / kBlocksPerMb * kBlocksPerMb;
}

uint32_t ConfigEngine::GetUsableDriveSize(int slot, uint32_t raw_size) {
  // Same rule as in ReadDeviceCapacity, but for a size the caller supplies, and nothing is stored
  // in the tables.
  const uint32_t override_mb = ReadDriveSizeFile(slot);
  const uint32_t reduced = ReduceToUsableMegabytes(raw_size);
  if (override_mb != 0 && reduced / kBlocksPerMb >= override_mb) return override_mb * kBlocksPerMb;
  return reduced;
}

// ---- Counts ----

bool ConfigEngine::IsDiskPresent(int slot) const {
  if (slot < 0 || slot >= SlotCount()) return false;
  const PhysicalDeviceEntry &d = devices_[size_t(slot)];
  return d.present && d.device_type == kPeripheralDisk;
}

uint64_t ConfigEngine::GetUnusedDriveCapacity() const {
  // Adds up every present disk without looking at its mark, so the caller must not take the sum
  // for unmarked disks only. The total is 64 bits wide because several 32-bit block counts can
  // exceed 32 bits.
  uint64_t total = 0;
  for (int slot = 0; slot < SlotCount(); ++slot)
    if (IsDiskPresent(slot)) total += usable_sizes_[size_t(slot)];
  return total;
}

int ConfigEngine::CountUnusedDrives() {
  int count = 0;
  for (int slot = 0; slot < SlotCount(); ++slot)
    if (IsDiskPresent(slot)) ++count;
  // The count is also kept in the counters, which is why this method is not const.
  counters.unused_drive_count = count;
  return count;
}

// ---- Snapshot ----

void UsedModel::Take(const ConfigModel &model) {
  count = model.count;
  reserved = model.reserved;
  drives.Take(model.drives);
  devices.Take(model.devices);
}

// Mirrors Take field for field; a field added to one must be added to the other, or a restore
// loses it.
void UsedModel::Give(ConfigModel &model) const {
  model.count = count;
  model.reserved = reserved;
  drives.Give(model.drives);
  devices.Give(model.devices);
}

void UsedArrays::Take(const ArrayState &state) {
  count = state.count;
  arrays.Take(state.arrays);
}

void UsedArrays::Give(ArrayState &state) const {
  state.count = count;
  arrays.Give(state.arrays);
}

void ConfigEngine::SaveEngineState(EngineSnapshot &snapshot) const {
  // The cast copies just the GroupTables part of the engine; the models and array states are saved
  // separately through their Take methods.
  snapshot.tables = static_cast<const GroupTables &>(*this);
  snapshot.working_model.Take(working_model);
  snapshot.read_model.Take(read_model);
  snapshot.working_arrays.Take(working_arrays);
  snapshot.read_arrays.Take(read_arrays);
}

void ConfigEngine::RestoreEngineState(const EngineSnapshot &snapshot) {
  static_cast<GroupTables &>(*this) = snapshot.tables;
  snapshot.working_model.Give(working_model);
  snapshot.read_model.Give(read_model);
  snapshot.working_arrays.Give(working_arrays);
  snapshot.read_arrays.Give(read_arrays);
  // The survey marks are set from the working marks as they stand after the restore, so any
  // earlier difference between the two is gone.
  survey_marks_ = working_marks;
}

// An empty snapshot: no arrays, every slot map entry "none".
void ConfigEngine::ClearEngineSnapshot(EngineSnapshot &snapshot) { snapshot = EngineSnapshot{}; }

} // namespace host
