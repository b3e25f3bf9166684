// Disk arrays from the pages' drive groups, the hot-spare marks, and the
// one-drive JBOD plan: the steps that turn the pages' choices into array
// records with per-drive free ranges.
#include <algorithm>

#include "clients/host/engine/config_engine.h"

namespace host {

namespace {
// A rest of free range below this goes with the blocks a JBOD takes.
constexpr uint32_t kMinFreeRest = 16384;

// The drives of the spare list (entries 1 to its count) marked 16.
void MarkSpares(const SpareList &spares, SlotMarks &marks, int slot_count) {
  // The cap keeps a larger stored count from running the loop past entry kMaxSpares.
  const int count = std::min<int>(int(spares[0]), kMaxSpares);
  for (int i = 1; i <= count; ++i)
    if (spares[size_t(i)] < uint32_t(slot_count)) marks[spares[size_t(i)]] = kMarkHotSpare;
}
} // namespace

// Builds the array whose index is the current array count from the drive group of the same index.
// A group with too many drives or a slot out of range gives 1 before anything is written. 0 means
// built, but also no room or an empty group, so only the count tells whether an array was added.
int ConfigEngine::BuildNextArray() {
  const int index = working_arrays.count;
  if (index >= MaxLogicalDrives() || index >= kMaxArrays) return 0;
  const DriveGroupEntry &group = drive_groups[size_t(index)];
  if (group.count > kArrayDrives) return 1;
  for (int p = 0; p < group.count; ++p)
    if (group.slots[size_t(p)] >= SlotCount()) return 1;
  if (group.count == 0) return 0;

  ArrayRecord array;
  array.in_use = 1;
  array.drive_count = uint8_t(group.count);
  // Starts at the largest value so that the first drive's size replaces it: sizes 1000, 900 and
  // 1200 end with common_size 900 and largest 1200.
  array.common_size = common::kMaxBlocks;
  for (int p = 0; p < group.count; ++p) {
    const int slot = group.slots[size_t(p)];
    const uint32_t size = usable_sizes_[size_t(slot)];
    working_marks[size_t(slot)] = kMarkMember;
    // AppendArrayOrder later finds the array of a slot through this entry.
    working_map[size_t(slot)] = SlotMapEntry{uint8_t(index), uint8_t(p)};
    array.common_size = std::min(array.common_size, size);
    array.largest = std::max(array.largest, size);
    array.drives[size_t(p)] = ArrayDrive{uint16_t(slot), uint8_t(SlotChannel(slot)), uint8_t(SlotTarget(slot)), 1,
                                         size, common::WholeDriveFree(size)};
  }
  working_arrays.arrays[size_t(index)] = array;
  working_arrays.count = uint8_t(index + 1);
  return 0;
}

// Appends the array that holds the slot to the order. It reads working_map, so the array must be
// built first; a slot in no array or a full order gives -1.
int ConfigEngine::AppendArrayOrder(int slot) {
  if (slot < 0 || slot >= kMaxSlots || working_map[size_t(slot)].array == kNoArray) return -1;
  if (working_order.count >= MaxArrays() || working_order.count >= kMaxArrays) return -1;
  working_order.arrays[working_order.count++] = working_map[size_t(slot)].array;
  return 0;
}

void ConfigEngine::BuildArraysFromGroups() {
  const int groups = std::min(MaxArrays(), kDriveGroupEntries);
  // The first empty group ends the list. BuildNextArray picks its group by the array count and not
  // by i, so the two agree only when the count starts at 0.
  for (int i = 0; i < groups && drive_groups[size_t(i)].count != 0; ++i) BuildNextArray();
  for (int i = 0; i < groups && drive_groups[size_t(i)].count != 0; ++i) AppendArrayOrder(drive_groups[size_t(i)].slots[0]);
}

// The spares are marked after the arrays are built, so a slot that is in both a group and the
// spare list ends as a hot spare. ResetDiskArrays uses the opposite order, and there the member
// mark stays.
void ConfigEngine::ReapplyDiskArrays() {
  ResetEngineTables();
  BuildArraysFromGroups();
  MarkSpares(spares, working_marks, SlotCount());
  // SelectFreeSpace returns at once while free_size is not 0, so it must be zeroed to force a new
  // search.
  cursor.free_size = 0;
  SelectFreeSpace();
}

void ConfigEngine::ResetDiskArrays() {
  ResetEngineTables();
  MarkSpares(spares, working_marks, SlotCount());
  BuildArraysFromGroups();
  cursor.free_size = 0;
  SelectFreeSpace();
  // The first planned drive takes its RAID choices and size from the free space just selected, so
  // these lines must follow SelectFreeSpace.
  ld_plan[0].allowed_raid = cursor.allowed_raid;
  ld_plan[0].raw_size = FreeSpaceRawSize();
}

// Old spare marks go back to ready first, so a drive taken off the list loses its mark before the
// present drives on the list are marked.
void ConfigEngine::RefreshHotSpareMarks() {
  for (uint8_t &mark : working_marks)
    if (mark == kMarkHotSpare) mark = kMarkReady;
  const int count = std::min<int>(int(spares[0]), kMaxSpares);
  for (int i = 1; i <= count; ++i)
    if (IsDiskPresent(int(spares[size_t(i)]))) working_marks[spares[size_t(i)]] = kMarkHotSpare;
}

void ConfigEngine::ClearWorkingConfiguration() {
  // Going back to the survey's marks drops the member and spare marks set since, which lets
  // MakeEachDriveJbod find the ready drives again.
  working_marks = survey_marks_;
  working_map.fill(SlotMapEntry{});
  working_arrays = ArrayState{};
  working_order = ArrayOrder{};
  working_model.count = 0;
  working_model.drives = {};
  cursor.free_size = 0;
  working_flags = {};
}

// The first present disk alone decides: if its usable size is 0 the working plan stays as it was,
// otherwise the plan is cleared and rebuilt. The result is 0 either way.
int ConfigEngine::PlanJbodPerDrive() {
  for (int slot = 0; slot < SlotCount(); ++slot) {
    if (!IsDiskPresent(slot)) continue;
    if (usable_sizes_[size_t(slot)] != 0) {
      ClearWorkingConfiguration();
      MakeEachDriveJbod();
    }
    break;
  }
  return 0;
}

void ConfigEngine::MakeEachDriveJbod() {
  const uint32_t unit = StripeUnitBlocks();
  for (int slot = 0; slot < SlotCount(); ++slot) {
    const size_t s = size_t(slot);
    if (working_marks[s] != kMarkReady) continue;
    const int index = working_model.count;
    const int array_index = working_arrays.count;
    // A full table ends the loop, and the ready drives after this one stay unplanned.
    if (index >= MaxLogicalDrives() || index >= kModelDrives || array_index >= kMaxArrays) break;
    const uint32_t size = usable_sizes_[s];
    // Rounded down to whole stripe units: 1000 blocks with a unit of 128 give 896. The row and
    // both sizes use this value, while the array keeps the full 1000.
    const uint32_t c = size / unit * unit;
    counters.planned_total += size;
    working_marks[s] = kMarkMember;
    working_map[s] = SlotMapEntry{uint8_t(array_index), 0};

    ArrayRecord &array = working_arrays.arrays[size_t(array_index)];
    array = ArrayRecord{};
    array.in_use = 1;
    array.drive_count = 1;
    array.common_size = array.largest = size;
    array.drives[0] = ArrayDrive{uint16_t(slot), uint8_t(SlotChannel(slot)), uint8_t(SlotTarget(slot)), 1, size,
                                 common::WholeDriveFree(size)};
    // The JBOD holds its blocks: a later plan never finds them free.
    common::ConsumeFront(array.drives[0].free, c, kMinFreeRest);
    working_arrays.count = uint8_t(array_index + 1);
    if (working_order.count < kMaxArrays) working_order.arrays[working_order.count++] = uint8_t(array_index);
    working_flags[size_t(array_index)] = kArrayAvailable;

    ModelLogicalDrive &drive = working_model.drives[size_t(index)];
    drive = ModelLogicalDrive{};
    drive.number = uint8_t(index);
    drive.state = kPlannedDriveState;
    drive.raid = kRaidJbod;
    drive.drive_count = 1;
    drive.init_byte = kPlannedInitByte;
    drive.columns[0].span_count = 1;
    drive.columns[0].rows[0] = ModelRow{uint8_t(SlotChannel(slot)), uint8_t(SlotTarget(slot)), {}, 0, c};
    working_sizes[size_t(index)] = SizePair{c, c};
    working_model.count = uint8_t(index + 1);
  }
}

} // namespace host
