// Automatic configuration on a configured controller: planning new
// logical drives in the free space of the existing arrays, merging a new
// plan into the existing configuration, and the single-parity array plan.
#include <algorithm>

#include "clients/san/engine/array_slots.h"
#include "clients/san/engine/capacity.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/engine/model_walk.h"

namespace san {
namespace {

// Spares to keep back from g unconfigured disks.
int SparesToKeepBack(int g) {
  // The limits are exclusive: 3 to 12 disks keep back one, 13 to 16 two, 17 to 32 three, and two
  // or fewer none.
  if (g > 32)
    return 4;
  if (g > 16)
    return 3;
  if (g > 12)
    return 2;
  if (g > 2)
    return 1;
  return 0;
}

// The RAID code of a drive added in free space of drive_count drives.
uint8_t FreeSpaceCodeFor(uint8_t code, int drive_count) {
  if (drive_count == 1)
    return kRaidJbod;
  // Two drives cannot carry these levels, so they become a mirror. Above two drives a mirror
  // becomes RAID 0+1 instead, while RAID 3 and RAID 5 stay as asked.
  if (drive_count == 2 && (code == kRaid3 || code == kRaid5 || code == kRaid0Plus1))
    code = kRaid1;
  if (drive_count > 2 && code == kRaid1)
    code = kRaid0Plus1;
  if (drive_count > 1 && code == kRaidJbod)
    code = kRaid0;
  return code;
}

} // namespace

// Fills the free area of the existing arrays first. Returns 1 when planning ends here, either
// complete or with nothing to share out, and 0 when the caller still has to plan drives on new
// arrays; count then holds the number left, and the working tables have been emptied for that
// plan.
int ConfigEngine::PlanAddInFreeSpace(uint8_t controller, uint32_t size, uint32_t /*percentage*/,
                                     uint32_t &count, uint8_t write_back, uint8_t raid,
                                     uint32_t spare_flag) {
  LoadConfigurationForEdit(controller, kEditNewOnRead);
  int g = 0;
  uint64_t smallest = 0;
  uint64_t t = 0;
  for (int d = 0; d < DeviceLimit(); ++d) {
    if (!IsPresentDisk(static_cast<uint16_t>(d)) || working_model_->devices[d].present || IsControllerSpare(d))
      continue;
    const uint64_t disk = devices_->records[d].size;
    smallest = g == 0 ? disk : std::min(smallest, disk);
    t += disk;
    ++g;
  }
  // Without mixed sizes, each disk counts only as much as the smallest. Five disks, the smallest
  // of 1000 blocks, keep one spare and give 4 * 1000 = 4000.
  if (spare_flag && !settings_.mix_size_disk)
    t = smallest * static_cast<uint64_t>(g - SparesToKeepBack(g));

  const uint64_t l = working_->free.size;
  const uint64_t target = size != 0 ? size : t + l;
  if (count == 0)
    return 1;
  uint64_t share;
  if (target < l) {
    share = target / count;
  } else {
    // Shares the new disks and the free area evenly, but a drive placed in the free area cannot
    // exceed that area, hence the cap at l.
    share = (t + l) / count;
    if (l != 0)
      share = std::min(share, l);
  }
  if (share == 0)
    return 1;
  uint64_t drives = l / share;
  if (l != 0 && drives == 0)
    drives = 1;
  // A remainder above half a share earns its own drive. With l = 1000 and share = 600 the
  // remainder 400 exceeds 300, so two drives of 600 and 400 are planned; with share = 800 the
  // single drive takes all 1000.
  if (l % share > share / 2)
    ++drives;

  if (l != 0) {
    for (uint64_t k = 0; k < drives && working_->free.size != 0; ++k) {
      // Index and free size are read afresh each round, so the loop depends on
      // UpdateLogicalDrivePlan keeping both current.
      const int index = working_model_->logical_drive_count;
      if (index >= kLogicalDriveEntryCount - 1)
        break;
      LogicalDriveEntry &entry = entries_[index];
      entry.raid = FreeSpaceCodeFor(raid, working_->free.drive_count);
      entry.physical_size = k + 1 == drives ? working_->free.size : SaturateBlocks(share);
      entry.write_back = write_back;
      entry.number = static_cast<uint32_t>(index);
      auto_capacity_ = SaturateBlocks(uint64_t{auto_capacity_} + entry.physical_size);
      UpdateLogicalDrivePlan(index);
      // Copied after the planning call, so the saved entry includes any change made there.
      // MergeAutoPlan later appends the drives on new arrays behind these.
      auto_entries_[index] = entry;
      --count;
      if (auto_capacity_ >= target || count == 0)
        return 1;
    }
  }

  if (l == 0)
    ReadConfiguration(controller, 0);
  *auto_model_ = l != 0 ? *working_model_ : *as_read_model_;
  // The existing arrays must be saved here, before working_->arrays is emptied below.
  as_read_->arrays = working_->arrays;
  // The new arrays take the disks no drive uses and that are no hot spare
  // of the controller: a drive added beside the others never takes a spare.
  for (int d = 0; d < kMaxDevices; ++d)
    if (as_read_model_->devices[d].present || IsControllerSpare(d))
      devices_->records[d].present = 0;
  working_->pairs.fill(SizePair{});
  as_read_->pairs.fill(SizePair{});
  working_->order = ArrayOrderList{};
  as_read_->order = ArrayOrderList{};
  working_->marks.fill(0);
  as_read_->marks.fill(0);
  working_->arrays = ArrayState{};
  return 0;
}

void ConfigEngine::MergeAutoPlan(uint8_t /*controller*/) {
  constexpr int kTableDrives = kLogicalDriveEntryCount - 1;
  // Becomes the position after the last planned entry. If entries 0 to 2 have a size, the new
  // drives go to 3 and onward.
  int position = 0;
  for (int i = 0; i < kTableDrives; ++i)
    if (auto_entries_[i].physical_size != 0)
      position = i + 1;
  ConfigModel &working = *working_model_;
  ConfigModel &merged = *auto_model_;
  const int new_drives = std::min<int>(working.logical_drive_count, kMaxModelLogicalDrives);
  // What would pass the tables' ends is not appended.
  for (int i = 0; i < new_drives && position < kTableDrives; ++i)
    auto_entries_[position++] = entries_[i];
  saved_groups_ = groups_;
  for (int i = 0; i < new_drives && merged.logical_drive_count < kMaxModelLogicalDrives; ++i)
    merged.logical_drives[merged.logical_drive_count++] = working.logical_drives[i];
  // Has to come last, because the loop above still reads the drives that this assignment
  // overwrites.
  working = merged;
}

// Returns 1 before any table is changed if there is no room or fewer than three disks qualify. The
// sizes allow for one parity member whatever code raid holds.
int ConfigEngine::BuildSingleParityArray(uint8_t raid, uint8_t write_back) {
  ConfigModel &model = *working_model_;
  ArrayState &table = working_->arrays;
  if (table.count >= std::min(limits_.max_arrays, kMaxArrays) ||
      model.logical_drive_count >= kMaxModelLogicalDrives)
    return 1;
  int first = -1;
  for (int d = 0; d < DeviceLimit() && first < 0; ++d)
    if (IsPresentDisk(static_cast<uint16_t>(d)))
      first = d;
  if (first < 0)
    return 1;
  const uint32_t size = devices_->records[first].size;
  const uint32_t max_blocks = SaturateBlocks(uint64_t{max_logical_drive_mb_} << block_shift_);

  // Disks of the first disk's size while the array's usable size stays
  // within the largest logical drive (one disk alone holds no parity).
  std::vector<uint16_t> members;
  for (int d = 0; d < DeviceLimit(); ++d) {
    if (static_cast<int>(members.size()) >= std::min(limits_.max_array_drives, kMaxSlots))
      break;
    if (devices_->usage[d] != kDisplayDiskReady || devices_->records[d].size != size)
      continue;
    const uint32_t n = static_cast<uint32_t>(members.size()) + 1;
    // RAID 5 needs about usable * n / (n - 1) raw blocks. With disks of 1000 and a limit of 2000,
    // three disks just fit; a fourth would allow only about 2666 of its 4000, so collecting stops.
    if (n >= 2 && uint64_t{RaidRawForUsable(kRaid5, n, max_blocks)} < uint64_t{size} * n)
      break;
    members.push_back(static_cast<uint16_t>(d));
  }
  if (members.size() < 3)
    return 1;

  // Consecutive slots take the channels in turn.
  const int targets = std::max<int>(limits_.targets_per_channel, 1);
  const int channels = std::max<int>(limits_.channel_count, 1);
  std::vector<uint16_t> ordered;
  std::vector<bool> taken(members.size());
  // Takes at most one disk per channel in each pass. With 16 targets per channel, devices 0, 1,
  // 16, 17 become 0, 16, 1, 17.
  while (ordered.size() < members.size()) {
    for (int channel = 0; channel < channels; ++channel) {
      for (size_t m = 0; m < members.size(); ++m) {
        if (taken[m] || members[m] / targets != channel)
          continue;
        taken[m] = true;
        ordered.push_back(members[m]);
        break;
      }
    }
  }

  const uint32_t n = static_cast<uint32_t>(ordered.size());
  const uint64_t unit = GetAllocationUnit(0);
  // Cuts each member to whole allocation units. Three disks of 1000 with unit 128 give 3000 / 384
  // = 7 stripes, so raw is 2688, usable 1792 and each arm 896.
  const uint32_t raw = SaturateBlocks(unit * n * ((uint64_t{size} * n) / (unit * n)));
  const uint32_t usable = SaturateBlocks(uint64_t{raw} * (n - 1) / n);

  const uint8_t a = table.count;
  ArrayRecord &array = table.arrays[a];
  array = ArrayRecord{};
  array.origin = 1;
  array.slot_count = static_cast<uint8_t>(n);
  array.capacity = size;
  array.largest = size;
  const int w = model.logical_drive_count;
  ConfigLogicalDrive &drive = model.logical_drives[w];
  // Bit 7 of the code is the write-back flag, so it is masked out of raid and set from write_back
  // alone.
  drive = NewLogicalDrive(static_cast<uint8_t>(w),
                          static_cast<uint8_t>((raid & 0x7F) | (write_back ? kWriteBackBit : 0)),
                          static_cast<uint8_t>(n));
  // Slot, device map and arm share the index i; a change to the order must keep all three in step.
  for (uint32_t i = 0; i < n; ++i) {
    const uint16_t device = ordered[i];
    const uint8_t channel = static_cast<uint8_t>(device / targets);
    const uint8_t target = static_cast<uint8_t>(device % targets);
    array.drive_slots[i] = NewArraySlot(device, channel, target, 1, size);
    devices_->usage[device] = kDeviceOnline;
    devices_->working_map[device] = ArrayMapEntry{a, static_cast<uint8_t>(i)};
    drive.arms[i].extent_count = 1;
    drive.arms[i].extents[0] = ModelExtent{channel, target, {}, 0, raw / n};
  }
  ++table.count;
  if (working_->order.count < kMaxArrays)
    working_->order.arrays[working_->order.count++] = a;
  // Stored under w, the index taken before the drive count is raised, so the pair and the logical
  // drive stay matched.
  working_->pairs[w] = SizePair{usable, raw};
  ++model.logical_drive_count;
  return 0;
}

} // namespace san
