// Working disk arrays from the pages' drive groups, hot-spare marks, the
// free area where the next logical drive goes, and the allocation of a
// logical drive there.
#include <algorithm>
#include <memory>

#include "clients/san/engine/array_slots.h"
#include "clients/san/engine/capacity.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/engine/model_walk.h"

namespace san {
namespace {

// Integer division drops the remainder: 5000 with unit 2048 gives 2 * 2048 = 4096.
uint32_t RoundDownTo(uint32_t size, uint32_t unit) { return size / unit * unit; }

} // namespace

// The size is zeroed first because ComputeFreeArea returns at once while the area still has a
// size; without that the old area would survive on new arrays.
void ConfigEngine::StartPlanOnNewArrays() {
  working_->free.size = 0;
  ComputeFreeArea();
  planned_raw_ = 0;
  planned_usable_ = 0;
}

// Arrays come before the spare marks here, so a present disk listed both in a group and as a spare
// ends up marked standby. ResetDiskArrays runs the two steps the other way round and leaves such a
// disk online.
void ConfigEngine::ReapplyDiskArrays(uint8_t /*controller*/) {
  ResetEngineTables(true);
  AddDriveGroupArrays();
  RefreshHotSpareMarks();
  StartPlanOnNewArrays();
}

void ConfigEngine::ResetDiskArrays(uint8_t /*controller*/) {
  ResetEngineTables(true);
  RefreshHotSpareMarks();
  AddDriveGroupArrays();
  StartPlanOnNewArrays();
  // Read after StartPlanOnNewArrays, which computes both the allowed codes and the area size
  // copied here.
  entries_[0].allowed_raid = area_allowed_raid_;
  entries_[0].physical_size = working_->free.size;
}

// Groups are used up to the first empty one; a filled group behind a gap is not reached.
// AddArrayFromDriveGroup takes no index but picks the group by the current array count, so the
// table has to be empty on entry for g and the group built to agree.
void ConfigEngine::AddDriveGroupArrays() {
  const int groups = std::min(limits_.max_drive_groups, kDriveGroupCount);
  for (int g = 0; g < groups && groups_[g].count != 0; ++g)
    if (AddArrayFromDriveGroup() != 0)
      break;
  for (int g = 0; g < groups && groups_[g].count != 0; ++g)
    AppendArrayToOrderList(groups_[g].devices[0]);
}

// Old standby marks go back to ready before the list is applied, so a disk taken out of spares_
// does not stay marked. Spares that are not present disks get no mark.
void ConfigEngine::RefreshHotSpareMarks() {
  for (uint8_t &mark : devices_->usage)
    if (mark == kDeviceStandby)
      mark = kDisplayDiskReady;
  for (int i = 0; i < std::min<int>(spares_.count, kMaxSpares); ++i)
    if (IsPresentDisk(spares_.devices[i]))
      devices_->usage[spares_.devices[i]] = kDeviceStandby;
}

// Turns the group whose index equals the array count into the array of that same index. Returns 0
// both when an array was added and when there was nothing to add (table full, no group left, group
// empty), and 1 when the group is refused, which ends the caller's loop.
int ConfigEngine::AddArrayFromDriveGroup() {
  ArrayState &table = working_->arrays;
  const int c = table.count;
  if (c >= std::min(limits_.max_arrays, kMaxArrays) || c >= kDriveGroupCount)
    return 0;
  const DriveGroupEntry &group = groups_[c];
  // A group the controller cannot hold is refused before anything is marked.
  if (group.count > kMaxSlots)
    return 1;
  // Device numbers are checked in a pass of their own because AddDriveToNewArray writes usage and
  // map entries at once and nothing here takes them back.
  for (int i = 0; i < group.count; ++i)
    if (group.devices[i] >= DeviceLimit())
      return 1;
  new_array_ = NewArrayList{};
  for (int i = 0; i < group.count; ++i)
    if (AddDriveToNewArray(group.devices[i]) != 0)
      return 1;
  if (new_array_.count == 0)
    return 0;

  ArrayRecord &array = table.arrays[c];
  array = ArrayRecord{};
  array.origin = 1;
  array.slot_count = static_cast<uint8_t>(new_array_.count);
  for (int i = 0; i < new_array_.count; ++i) {
    const uint16_t device = new_array_.devices[i];
    const uint32_t size = devices_->records[device].size;
    // A device number is channel * targets_per_channel + target: with 16 targets per channel,
    // device 35 is channel 2, target 3.
    array.drive_slots[i] = NewArraySlot(device, static_cast<uint8_t>(device / limits_.targets_per_channel),
                                  static_cast<uint8_t>(device % limits_.targets_per_channel), 1, size);
    array.largest = std::max(array.largest, size);
  }
  // Each drive can give only what the smallest one has, in whole units: drives of 10000 and 9000
  // blocks give 9000 / 2048 = 4 units, a capacity of 8192, while largest stays 10000.
  array.capacity = RoundDownTo(new_array_.smallest, kArrayCapacityUnit);
  // Raised only once the record is complete; until then AddDriveToNewArray relies on the count
  // being the index of the array under construction.
  ++table.count;
  return 0;
}

int ConfigEngine::AddDriveToNewArray(uint16_t device) {
  if (new_array_.count >= kMaxSlots || device >= kMaxDevices)
    return -1;
  const uint32_t size = devices_->records[device].size;
  // The first drive sets the minimum outright, since the cleared list holds no size worth
  // comparing with.
  new_array_.smallest = new_array_.count == 0 ? size : std::min(new_array_.smallest, size);
  new_array_.devices[new_array_.count] = device;
  devices_->usage[device] = kDeviceOnline;
  // Both numbers are taken before their counts go up, so they are the zero-based array index and
  // slot index of this drive.
  devices_->working_map[device] =
      ArrayMapEntry{working_->arrays.count, static_cast<uint8_t>(new_array_.count)};
  ++new_array_.count;
  return 0;
}

// The array is found through the drive's map entry, so the drives must have been added before. A
// drive without an array, or a full list, gives -1 and leaves the list as it was.
int ConfigEngine::AppendArrayToOrderList(uint16_t device) {
  ArrayOrderList &order = working_->order;
  if (order.count >= std::min(limits_.max_drive_groups, kMaxArrays))
    return -1;
  if (device >= kMaxDevices || devices_->working_map[device].array == kNoArray)
    return -1;
  order.arrays[order.count++] = devices_->working_map[device].array;
  return 0;
}

// Looks for the first array with a usable free block and describes the area there; slot_flags_
// records which slots take part, for the placement methods. An area that still has a size is kept,
// so a caller that wants a new search must zero the size first.
void ConfigEngine::ComputeFreeArea() {
  FreeArea &area = working_->free;
  if (area.size != 0)
    return;
  area = FreeArea{};
  slot_flags_.fill(0);
  const ArrayState &table = working_->arrays;
  for (int i = 0; i < table.count; ++i) {
    // first_array is the array index plus one; 0 is left to mean that there is no array.
    area.first_array = static_cast<uint8_t>(i + 1);
    const ArrayRecord &array = table.arrays[i];
    const int slots = std::min<int>(array.slot_count, kMaxSlots);
    int found = -1;
    for (int j = 0; j < slots && found < 0; ++j) {
      const FreePair &pair = array.drive_slots[j].free[0];
      // Without mixed sizes, a free block that starts at or beyond the array's capacity is only
      // the surplus of a larger drive and does not make the array a candidate.
      if (!pair.empty() && (settings_.mix_size_disk || pair.start < array.capacity))
        found = j;
    }
    if (found < 0)
      continue;

    // The area is where every flagged drive is free: from the latest first
    // free block to the earliest end, so no arm reaches another drive's data.
    uint32_t start = array.drive_slots[found].free[0].start;
    uint32_t end = array.drive_slots[found].free[0].end;
    int drives = 0;
    for (int j = 0; j < slots; ++j) {
      const FreePair &pair = array.drive_slots[j].free[0];
      // A slot with no free space keeps flag 0 and is not counted, so the area may have fewer
      // drives than the array has slots.
      if (j != found && pair.empty())
        continue;
      slot_flags_[j] = 1;
      ++drives;
      start = std::max(start, pair.start);
      end = std::min(end, pair.end);
    }
    area.drive_count = static_cast<uint8_t>(drives);
    working_->marks[i] = kArrayInArea;
    // Only the end is rounded down. With start 2048, end 10000 and 3 drives, usable_end is 8192
    // and the size (8192 - 2048) * 3 = 18432. The comparison keeps the unsigned subtraction from
    // wrapping when rounding puts the end at or before the start.
    const uint32_t usable_end = end / kArrayCapacityUnit * kArrayCapacityUnit;
    area.size = usable_end > start ? SaturateBlocks(uint64_t{usable_end - start} * drives) : 0;
    SetAllowedRaidCodes(drives);

    // Spanning: never while an automatic configuration runs.
    if (auto_flag_ && settings_.span_enabled && (!settings_.mix_size_disk || start == 0)) {
      // Only directly following arrays join, each with as many slots as the area has drives and
      // with no space taken; the first that fails ends the run. The extent limit holds because
      // each array adds at most one extent per arm.
      for (int k = i + 1; k < table.count; ++k) {
        const ArrayRecord &next = table.arrays[k];
        if (next.slot_count != drives || 1 + area.further_arrays >= kMaxExtents ||
            !IsArrayUntouched(next))
          break;
        area.size = SaturateBlocks(uint64_t{area.size} + static_cast<uint64_t>(drives) * next.capacity);
        ++area.further_arrays;
        working_->marks[k] = kArrayInArea;
      }
    }
    return;
  }
}

// Cleared first so that codes of the previous area do not linger. Two drives allow RAID 0 and 1;
// from three on, RAID 1 gives way to 0+1 and RAID 5 is added, with RAID 3 depending on the
// firmware number.
void ConfigEngine::SetAllowedRaidCodes(int drive_count) {
  area_allowed_raid_.fill(0);
  if (drive_count == 1) {
    area_allowed_raid_[kRaidJbod] = 1;
  } else if (drive_count == 2) {
    area_allowed_raid_[kRaid0] = 1;
    area_allowed_raid_[kRaid1] = 1;
  } else {
    area_allowed_raid_[kRaid0] = 1;
    area_allowed_raid_[kRaid5] = 1;
    area_allowed_raid_[kRaid0Plus1] = 1;
    if (firmware_number_ >= 797)
      area_allowed_raid_[kRaid3] = 1;
  }
}

// Places one logical drive at the front of the free area and appends it to the model; size is the
// raw size, redundancy included. The model's count goes up only after placement has succeeded.
// Returns 1 when refused, with arrays, area, model entry and size pair put back.
int ConfigEngine::AllocateLogicalDrive(uint8_t raid, uint32_t size, int write_back, uint32_t number) {
  ConfigModel &model = *working_model_;
  FreeArea &area = working_->free;
  const int w = model.logical_drive_count;
  const uint32_t n = area.drive_count;
  const uint32_t u = GetAllocationUnit(0);
  if (w >= std::min(limits_.max_arrays, kMaxModelLogicalDrives) || area.size == 0 || n == 0 ||
      area.offset % u != 0 || area.first_array == 0 || area.first_array > working_->arrays.count)
    return 1;

  // The top bit of raid is ignored; write-back is set from write_back alone.
  const uint8_t code = raid & 0x7F;
  // The raw size is rounded so that each drive gets whole allocation units, and for mirrored
  // levels so does each half. With u = 128 and n = 3, RAID 0, 3 and 5 round to 384, RAID 1 to 256
  // and RAID 0+1 to 768.
  uint64_t unit;
  switch (code) {
  case kRaid0:
  case kRaid3:
  case kRaid5:
    unit = uint64_t{u} * n;
    break;
  case kRaid1:
    unit = uint64_t{u} * 2;
    break;
  case kRaid0Plus1:
    unit = uint64_t{u} * 2 * n;
    break;
  case kRaidJbod:
    unit = u;
    break;
  default:
    return 1;
  }
  const uint32_t rounding = SaturateBlocks(unit);
  const uint32_t raw = std::min(RoundUpToMultiple(size, rounding), area.size);
  // Raw 30720 on 3 drives gives 30720 / 3 * 2 = 20480 usable for RAID 5 and 15360 for RAID 0+1;
  // RAID 0 and JBOD keep all of it.
  uint32_t usable = raw;
  if (code == kRaid1 || code == kRaid0Plus1)
    usable = raw / 2;
  else if (code == kRaid3 || code == kRaid5)
    usable = raw / n * (n - 1);
  working_->pairs[w] = SizePair{usable, raw};

  // What a refused placement puts back.
  const auto arrays_before = std::make_unique<ArrayState>(working_->arrays);
  // Placement consumes slots one by one and may fail halfway. The area is saved as well, before
  // its size is reduced, because PlaceSpannedExtents also moves its first array and offset.
  const FreeArea area_before = area;

  ConfigLogicalDrive &drive = model.logical_drives[w];
  drive = NewLogicalDrive(static_cast<uint8_t>(number), static_cast<uint8_t>(code | (write_back ? kWriteBackBit : 0)),
                          static_cast<uint8_t>(std::min<uint32_t>(n, kMaxArms)));

  // Cannot wrap, as raw was capped at area.size. A rest too small for another logical drive
  // becomes 0, which also lets the ComputeFreeArea call below search again.
  area.size -= raw;
  if (area.size < kMinFreeAreaBlocks || area.size < rounding)
    area.size = 0;

  const bool placed = area.further_arrays == 0 ? PlaceSpan(raw, static_cast<uint8_t>(n), drive)
                                                : PlaceSpannedExtents(raw, static_cast<uint8_t>(n), drive);
  if (!placed) {
    working_->arrays = *arrays_before;
    area = area_before;
    drive = ConfigLogicalDrive{};
    working_->pairs[w] = SizePair{};
    return 1;
  }

  ++model.logical_drive_count;
  // Has to come before ComputeFreeArea, which may mark arrays for the next area; those would
  // otherwise turn into used ones at once.
  for (int i = 0; i < working_->order.count; ++i) {
    uint8_t &mark = working_->marks[working_->order.arrays[i]];
    if (mark == kArrayInArea)
      mark = kArrayUsed;
  }
  ComputeFreeArea();
  return 0;
}

// One span on the area's first array: arm i takes the i-th slot with free
// space. false when a slot's first free extent cannot hold the arm.
bool ConfigEngine::PlaceSpan(uint32_t raw, uint8_t drive_count, ConfigLogicalDrive &drive) {
  ArrayRecord &array = working_->arrays.arrays[working_->free.first_array - 1];
  const uint32_t per_drive = raw / drive_count;
  const int slots = std::min({int{array.slot_count}, limits_.max_array_drives, kMaxSlots});
  int arm = 0;
  for (int j = 0; j < slots && arm < std::min<int>(drive_count, kMaxArms); ++j) {
    // Arms are numbered without gaps: with slots 0 and 2 flagged, slot 2 becomes arm 1.
    if (!slot_flags_[j])
      continue;
    ArraySlot &slot = array.drive_slots[j];
    ModelArm &model_arm = drive.arms[arm++];
    model_arm.extent_count = 1;
    // Recorded before ConsumeFreeFront, which moves the start of the slot's first free pair.
    model_arm.extents[0] = ModelExtent{slot.channel, slot.target, {}, slot.free[0].start, per_drive};
    if (ConsumeFreeFront(slot, per_drive) != 0)
      return false;
  }
  return true;
}

// Spans over the area's arrays in turn, each taking what its array has
// left, until the raw size is placed. false when a slot cannot hold its
// piece.
bool ConfigEngine::PlaceSpannedExtents(uint32_t raw, uint8_t drive_count, ConfigLogicalDrive &drive) {
  FreeArea &area = working_->free;
  ArrayState &table = working_->arrays;
  const int first = area.first_array - 1;
  const int arrays = area.further_arrays + 1;
  const int arms = std::min<int>(drive_count, kMaxArms);
  // The offset counts blocks over all drives together: 3 drives free from block 4096 give 12288.
  uint64_t offset = uint64_t{drive_count} * table.arrays[first].drive_slots[0].free[0].start;
  uint64_t rest = raw;
  int span = 0;
  for (int s = 0; s < arrays && rest > 0 && first + s < table.count && span < kMaxExtents; ++s) {
    ArrayRecord &array = table.arrays[first + s];
    const uint64_t total = uint64_t{drive_count} * array.capacity;
    const uint64_t room = total > offset ? total - offset : 0;
    const uint64_t offset_before = offset;
    uint64_t taken;
    // A rest smaller than the room stays on this array and moves the offset on; otherwise the
    // array is used up and the area moves to the next one at offset 0. With 3 drives, two empty
    // arrays of capacity 8192 and raw 36864, the first takes 24576 (8192 per drive) and the second
    // 12288 (4096 per drive), leaving the offset at 12288.
    if (rest < room) {
      taken = rest;
      offset += rest;
    } else {
      taken = room;
      offset = 0;
      if (area.further_arrays > 0)
        --area.further_arrays;
      ++area.first_array;
    }
    rest -= taken;
    // An array without room produces no extent, so span can lag behind s and the extents stay
    // contiguous.
    if (taken == 0)
      continue;
    const uint32_t per_drive = SaturateBlocks(taken / drive_count);
    for (int i = 0; i < arms; ++i) {
      const ArraySlot &slot = array.drive_slots[i];
      drive.arms[i].extents[span] = ModelExtent{slot.channel, slot.target, {},
                                                SaturateBlocks(offset_before / drive_count), per_drive};
      drive.arms[i].extent_count = static_cast<uint8_t>(span + 1);
    }
    const int slots = std::min({int{array.slot_count}, limits_.max_array_drives, kMaxSlots});
    for (int j = 0; j < slots; ++j)
      if (slot_flags_[j] && ConsumeFreeFront(array.drive_slots[j], per_drive) != 0)
        return false;
    ++span;
  }
  area.offset = SaturateBlocks(offset);
  return true;
}

// Derives the area from the model rather than from the free lists: it begins behind the last
// extent of the last logical drive, on the array that the map gives for arm 0's drive. When there
// is no such extent or array, the area keeps size 0.
void ConfigEngine::ComputeFreeAreaAfterLastDrive() {
  FreeArea &area = working_->free;
  area = FreeArea{};
  area.further_arrays = 1;
  const ConfigModel &model = *working_model_;
  const int count = std::min<int>(model.logical_drive_count, kMaxModelLogicalDrives);
  if (count == 0)
    return;
  const ConfigLogicalDrive &last = model.logical_drives[count - 1];
  const int spans = std::min<int>(last.arms[0].extent_count, kMaxExtents);
  if (spans == 0)
    return;
  const ModelExtent &extent = last.arms[0].extents[spans - 1];
  const uint16_t device = DeviceIndex(extent.channel, extent.target);
  if (device >= kMaxDevices)
    return;
  const uint8_t a = devices_->working_map[device].array;
  if (a == kNoArray || a >= working_->arrays.count)
    return;
  ArrayOrderList &order = working_->order;
  for (int p = 0; p < order.count; ++p) {
    if (order.arrays[p] != a)
      continue;
    // Here first_array is the position in the order list plus one, not the array's index in the
    // table.
    area.first_array = static_cast<uint8_t>(p + 1);
    for (int later = p + 1; later < order.count; ++later)
      working_->marks[order.arrays[later]] = kArrayFree;
    break;
  }
  const ArrayRecord &array = working_->arrays.arrays[a];
  area.drive_count = array.slot_count;
  const uint64_t offset = OffsetAfterLastSpan(last);
  area.offset = SaturateBlocks(offset);
  area.size = FreeSizeAfter(array.slot_count, array.capacity, offset);
  if (area.size != 0)
    SetAllowedRaidCodes(area.drive_count);
}

} // namespace san
