// The pages' table of planned logical drives kept in step with the
// allocations, the working model's device entries before a write, and the
// engine's queries on devices and arrays.
#include <algorithm>

#include "clients/san/engine/capacity.h"
#include "clients/san/engine/config_engine.h"

namespace san {
namespace {

// Highest index an entry may have. ValidEntry rejects everything outside 0 to here, and methods
// given a bad entry return without touching the table.
constexpr int kLastEntry = kLogicalDriveEntryCount - 1;

bool ValidEntry(int entry) { return entry >= 0 && entry <= kLastEntry; }

// Returns 0 both when code 0 is allowed and when nothing is, so a caller cannot tell an empty set
// from this result.
uint8_t LowestAllowedCode(const std::array<uint8_t, kRaidCodeCount> &allowed) {
  for (int code = 0; code < kRaidCodeCount; ++code)
    if (allowed[code])
      return static_cast<uint8_t>(code);
  return 0;
}

} // namespace

// Offers the whole remaining free area to one entry. A logical_size of 0 marks it as not yet
// planned, and the number and write-back choice are left as they were. An entry out of range is
// ignored, which lets PlanLogicalDriveEntry pass entry + 1 even after the last one.
void ConfigEngine::PrepareEntry(int entry) {
  if (!ValidEntry(entry))
    return;
  LogicalDriveEntry &next = entries_[entry];
  next.allowed_raid = area_allowed_raid_;
  next.raid = LowestAllowedCode(area_allowed_raid_);
  next.physical_size = working_->free.size;
  next.logical_size = 0;
  if (entry + 1 <= kLastEntry)
    entries_[entry + 1].physical_size = 0;
}

// The sums are widened to 64 bits so that they cannot wrap before SaturateBlocks limits them.
void ConfigEngine::AddToPlannedTotals(const SizePair &pair) {
  planned_usable_ = SaturateBlocks(uint64_t{planned_usable_} + pair.usable);
  planned_raw_ = SaturateBlocks(uint64_t{planned_raw_} + pair.raw);
}

void ConfigEngine::ResetLogicalDrivePlan() {
  if (working_->free.size != 0)
    PrepareEntry(0);
}

// Repeats a planned entry in the working model without changing the entry; AllocateEntry, in
// contrast, writes the sizes obtained back into it. The free area is recomputed even when the
// allocation fails.
void ConfigEngine::ApplyLogicalDrivePlan(int entry) {
  if (!ValidEntry(entry) || working_->free.size == 0)
    return;
  const LogicalDriveEntry &planned = entries_[entry];
  // Taken before the allocation: the old count is the index at which the new drive's size pair is
  // read.
  const int w = working_model_->logical_drive_count;
  if (AllocateLogicalDrive(planned.raid, planned.physical_size, planned.write_back, planned.number) == 0)
    AddToPlannedTotals(working_->pairs[w]);
  ComputeFreeArea();
}

// Returns 0 when the drive was allocated and 1 when not. On success the entry's requested size is
// replaced by the usable and raw sizes the allocation really gave.
int ConfigEngine::AllocateEntry(LogicalDriveEntry &planned) {
  const int w = working_model_->logical_drive_count;
  if (AllocateLogicalDrive(planned.raid, planned.physical_size, planned.write_back, planned.number) != 0) {
    // Nothing was allocated: the entry holds no drive.
    planned.logical_size = 0;
    planned.physical_size = 0;
    return 1;
  }
  planned.logical_size = working_->pairs[w].usable;
  planned.physical_size = working_->pairs[w].raw;
  AddToPlannedTotals(working_->pairs[w]);
  return 0;
}

// The order matters: the allocation uses up space, ComputeFreeArea measures what is left, and only
// then can PrepareEntry offer that rest to the next entry.
void ConfigEngine::PlanLogicalDriveEntry(int entry) {
  if (!ValidEntry(entry) || working_->free.size == 0)
    return;
  AllocateEntry(entries_[entry]);
  ComputeFreeArea();
  PrepareEntry(entry + 1);
}

// The free area is refreshed first because PlanLogicalDriveEntry does nothing when it reads a free
// size of 0.
void ConfigEngine::UpdateLogicalDrivePlan(int entry) {
  ComputeFreeArea();
  PlanLogicalDriveEntry(entry);
}

void ConfigEngine::ReplanLogicalDrives(int count) {
  // Limited to the last index, not the table size, so that an entry is always left for
  // PrepareEntry below to fill with the rest of the space.
  count = std::clamp(count, 0, kLastEntry);
  for (int entry = 0; entry < count; ++entry)
    ApplyLogicalDrivePlan(entry);
  PrepareEntry(count);
}

int ConfigEngine::RemoveLogicalDriveEntry(int index) {
  ConfigModel &model = *working_model_;
  if (model.logical_drive_count == 0)
    return 0;
  if (index >= 0 && index < kMaxModelLogicalDrives)
    model.logical_drives[index] = ConfigLogicalDrive{};
  --model.logical_drive_count;
  return 1;
}

// Copies each planned write-back choice into the top-level raid byte of the model's drive. Drives
// are paired by number, not by position, and a drive with no matching entry keeps its bit.
void ConfigEngine::ApplyWriteBackFlags() {
  ConfigModel &model = *working_model_;
  for (int d = 0; d < std::min<int>(model.logical_drive_count, kMaxModelLogicalDrives); ++d) {
    ConfigLogicalDrive &drive = model.logical_drives[d];
    for (int e = 0; e < kMaxModelLogicalDrives; ++e) {
      const LogicalDriveEntry &entry = entries_[e];
      // Entries without a size are unused, and their number could match a real drive by accident.
      if (entry.logical_size == 0 || entry.number != drive.number)
        continue;
      if (entry.write_back)
        drive.raid |= kWriteBackBit;
      else
        drive.raid &= static_cast<uint8_t>(~kWriteBackBit);
      break;
    }
  }
}

// Fills the model's device table from the usage marks and device records. A nonzero flag takes
// membership from the working map; zero takes it from the extents of the model's logical drives.
// Standby drives count as present either way.
void ConfigEngine::FinaliseModelDevices(int flag) {
  FreeArea &area = working_->free;
  // The free area begins part way into an array, so the start moves on to the next array and one
  // fewer follows it.
  if (area.offset != 0) {
    ++area.first_array;
    if (area.further_arrays > 0)
      --area.further_arrays;
  }
  ConfigModel &model = *working_model_;
  if (model.logical_drive_count == 0) {
    model.devices.fill(ModelDevice{});
    return;
  }
  DeviceTables &tables = *devices_;
  // Marks that exist for display are turned into the dead state before the loop below copies the
  // marks into the model.
  for (uint8_t &mark : tables.usage)
    if (mark == kDisplayUnusable || mark == kDisplayTape || mark == kDisplayCdRom ||
        mark == kDisplayOtherBlockSize)
      mark = kDeviceDead;
  // At least 1, as it is the divisor that splits a slot into channel and target. With 16 targets,
  // slot 18 is channel 1, target 2.
  const int targets = std::max<int>(limits_.targets_per_channel, 1);
  for (int d = 0; d < kMaxDevices; ++d) {
    ModelDevice &entry = model.devices[d];
    const uint8_t mark = tables.usage[d];
    const DeviceRecord &record = tables.records[d];
    entry.state = mark;
    entry.size = record.size;
    if (flag) {
      entry.present = tables.working_map[d].array != kNoArray || mark == kDeviceStandby;
    } else {
      bool found = false;
      const bool has_extents =
          mark == kDeviceOnline &&
          SumExtentsOnDrive(static_cast<uint8_t>(d / targets), static_cast<uint8_t>(d % targets), found) > 0;
      entry.present = mark == kDeviceStandby || has_extents;
    }
    entry.flags = (record.peripheral_type == kPeripheralTape || record.peripheral_type == kPeripheralCdRom)
                      ? kModelDeviceOtherFlags
                      : kModelDeviceDiskFlags;
  }
}

// Adds up the extents placed on one drive over all logical drives and arms. The counts are capped
// at the table sizes so that a larger count cannot read past them. found also reports extents of
// size 0, which the sum alone would hide.
uint32_t ConfigEngine::SumExtentsOnDrive(uint8_t channel, uint8_t target, bool &found) const {
  const ConfigModel &model = *working_model_;
  uint64_t total = 0;
  found = false;
  for (int d = 0; d < std::min<int>(model.logical_drive_count, kMaxModelLogicalDrives); ++d) {
    const ConfigLogicalDrive &drive = model.logical_drives[d];
    for (int a = 0; a < std::min<int>(drive.arm_count, kMaxArms); ++a) {
      const ModelArm &arm = drive.arms[a];
      for (int e = 0; e < std::min<int>(arm.extent_count, kMaxExtents); ++e) {
        if (arm.extents[e].channel != channel || arm.extents[e].target != target)
          continue;
        total += arm.extents[e].size;
        found = true;
      }
    }
  }
  return SaturateBlocks(total);
}

uint32_t ConfigEngine::GetUnusedDriveCapacity() const {
  uint64_t total = 0;
  for (int d = 0; d < DeviceLimit(); ++d)
    if (IsPresentDisk(static_cast<uint16_t>(d)))
      total += devices_->records[d].size;
  return SaturateBlocks(total);
}

int ConfigEngine::CountUnusedDrives() {
  unused_drive_count_ = 0;
  for (int d = 0; d < DeviceLimit(); ++d)
    if (IsPresentDisk(static_cast<uint16_t>(d)))
      ++unused_drive_count_;
  return unused_drive_count_;
}

// Replaces planned_raw_, so the running total that AddToPlannedTotals built up is lost.
uint32_t ConfigEngine::SumArrayCapacities() {
  uint64_t total = 0;
  for (int a = 0; a < working_->arrays.count; ++a)
    total += working_->arrays.arrays[a].capacity;
  planned_raw_ = SaturateBlocks(total);
  return planned_raw_;
}

int ConfigEngine::IsDeviceUsageClear() const {
  for (int d = 0; d < DeviceLimit(); ++d)
    if (devices_->usage[d] == kDisplayDiskReady || devices_->usage[d] == kDeviceStandby)
      return 0;
  return 1;
}

// Looks up the device's array in the working map, then searches only the first count places of the
// order list.
int ConfigEngine::IsArrayInOrderList(uint16_t device) const {
  if (device >= kMaxDevices)
    return 0;
  const uint8_t array = devices_->working_map[device].array;
  const ArrayOrderList &order = working_->order;
  return std::find(order.arrays.begin(), order.arrays.begin() + order.count, array) !=
                 order.arrays.begin() + order.count
             ? 1
             : 0;
}

int ConfigEngine::IsNotSpare(uint16_t device) const {
  // Capped at the table size, so the search stays inside the array whatever the count says.
  const auto end = spares_.devices.begin() + std::min<int>(spares_.count, kMaxSpares);
  return std::find(spares_.devices.begin(), end, device) != end ? 0 : 1;
}

} // namespace san
