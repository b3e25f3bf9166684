// Automatic configuration: from the wizard's options the engine picks hot
// spares, groups the present disks into disk arrays, sizes and allocates
// logical drives, and leaves the result in the working state and the
// automatic copies the wizard's finish page shows.
#include <algorithm>

#include "clients/san/engine/array_slots.h"
#include "clients/san/engine/capacity.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/engine/model_walk.h"

namespace san {
namespace {

// Sets the automatic-configuration flag again on every ending path.
class AutoFlagScope {
public:
  // The flag holds 0 for the object's lifetime and ends as 1 whatever it held before, so scopes
  // must not be nested: the inner one would set 1 while the outer run goes on.
  explicit AutoFlagScope(int &flag) : flag_(flag) { flag_ = 0; }
  ~AutoFlagScope() { flag_ = 1; }
  // A copy would set the flag back to 1 from its own destructor while the run is still going.
  AutoFlagScope(const AutoFlagScope &) = delete;
  AutoFlagScope &operator=(const AutoFlagScope &) = delete;

private:
  int &flag_;
};

// These two types first try the free space and end in MergeAutoPlan; the other types replace the
// automatic copies directly.
bool IsAddType(int type) { return type == kAutoAssistedAdd || type == kAutoAdd; }

// The odd one goes to the first half: 9 gives 5, leaving 4, and 1 gives 1, so the first half is
// empty only for 0.
uint64_t CeilHalf(uint64_t value) { return (value + 1) / 2; }

// The RAID code a free area of drive_count drives takes for a wanted code.
uint8_t AssistedCodeFor(uint8_t code, int drive_count) {
  // A single drive becomes JBOD whatever was wanted. Two drives keep RAID 0 or 1 and turn any
  // other code, JBOD included, into RAID 1. Above that, only RAID 1 and JBOD are replaced, so RAID
  // 5 on 4 drives stays RAID 5.
  if (drive_count == 1)
    return kRaidJbod;
  if (drive_count == 2)
    return (code == kRaid0 || code == kRaid1) ? code : kRaid1;
  if (code == kRaid1)
    return kRaid0Plus1;
  if (code == kRaidJbod)
    return kRaid0;
  return code;
}

} // namespace

uint32_t ConfigEngine::GetAllocationUnit(int selector) const {
  const uint8_t stripe_code = parameter_page_[6];
  if (selector == 0)
    return stripe_code < 3 ? 128 : 2048;
  // Stripe code 8 gives 8 x 16 = 128 blocks and code 16 gives 256.
  if (selector == 1)
    return stripe_code > 2 ? stripe_code * 16u : 128;
  return 2048;
}

// Runs the planning steps in a fixed order: reset the tables, count the disks, take out spares,
// group the rest, allocate, then merge or copy the result. The steps pass their results through
// the engine's members, so each relies on the resets made here.
void ConfigEngine::BuildAutomaticConfiguration(uint8_t controller, uint32_t spare_flag, int type,
                                               const AutoConfigOptions &options, uint32_t size_or_flag) {
  AutoFlagScope running(auto_flag_);
  auto_capacity_ = 0;
  // A size_or_flag of 0 means no count was requested and 8 is used; a nonzero spare_flag overrides
  // the option in the same way.
  uint32_t count = size_or_flag != 0 ? options.logical_drive_count : 8;
  uint32_t hot_spare = spare_flag != 0 ? spare_flag : options.hot_spare;
  if (count == 0)
    return;
  auto_entries_.fill(LogicalDriveEntry{});
  saved_groups_.fill(DriveGroupEntry{});
  const uint8_t raid = static_cast<uint8_t>(options.raid & 0xFF);
  const uint8_t write_back = static_cast<uint8_t>(options.write_back & 0xFF);

  // A return of 1 means the free space met the request and no new arrays are needed. Otherwise the
  // working model is emptied, so that new arrays are planned on their own and merged at the end.
  // The call takes count by reference and may change it for the steps below.
  if (IsAddType(type)) {
    if (PlanAddInFreeSpace(controller, size_or_flag, options.percentage, count, write_back, raid,
                           hot_spare) == 1)
      return;
    *working_model_ = ConfigModel{};
  }

  if (type == kAutoNew)
    hot_spare = 1;
  auto_spare_count_ = 0;
  spares_ = SpareList{};
  spare_sizes_.fill(0);
  // The assisted plan writes entries_[count - 1], so the count must stay within the table.
  count = std::min<uint32_t>(count, kMaxModelLogicalDrives);
  entries_.fill(LogicalDriveEntry{});
  groups_.fill(DriveGroupEntry{});

  int disks = 0;
  // Summed in 64 bits because the sizes of several disks together can exceed a 32-bit block count.
  uint64_t disk_total = 0;
  for (int d = 0; d < DeviceLimit(); ++d) {
    if (!IsPresentDisk(static_cast<uint16_t>(d)))
      continue;
    ++disks;
    disk_total += devices_->records[d].size;
  }
  unused_drive_count_ = disks;

  // One array per disk needs neither spares nor groups, so this case leaves before both;
  // PlanJbodPerDisk fills the automatic copies itself.
  if (type == kAutoAssistedNew && raid == kRaidJbod) {
    PlanJbodPerDisk(options, SaturateBlocks(disk_total));
    return;
  }
  // With no disk an add still goes through the merge, while a new configuration ends with the
  // drive and group copies cleared above.
  if (disks == 0) {
    if (IsAddType(type))
      MergeAutoPlan(controller);
    return;
  }
  // Spares are taken from three disks up: 3 disks give one spare and leave two for an array.
  if (disks > 2 && hot_spare)
    ChooseAutoSpares(disks);

  // Must follow the choice of spares, since the classes leave out devices that IsNotSpare rejects.
  // From here on the plan works with remaining, not with disks.
  const std::vector<DiskClass> classes = SortDisksIntoClasses();
  int remaining = 0;
  for (const DiskClass &size_class : classes)
    remaining += static_cast<int>(size_class.devices.size());

  // The automatic types ignore the requested count and make one logical drive per free area; the
  // assisted types share the capacity among count drives.
  if (type == kAutoNew || type == kAutoAdd) {
    PlanAutomaticGroups(classes, remaining, options, type);
  } else {
    PlanAssistedGroups(classes, remaining, options, static_cast<int>(count));
    AllocateAssistedEntries();
  }

  if (IsAddType(type)) {
    MergeAutoPlan(controller);
  } else {
    saved_groups_ = groups_;
    auto_entries_ = entries_;
    saved_spares_ = spares_;
    saved_auto_spare_count_ = auto_spare_count_;
  }
}

// The largest disks become hot spares, one for every 16 disks on FSI
// controllers and every 8 on others (one more for a remainder).
void ConfigEngine::ChooseAutoSpares(int disk_count) {
  const int per_spare = IsFsi() ? 16 : 8;
  // Division rounded up: 17 disks give (17 + 7) / 8 = 3 spares, or (17 + 15) / 16 = 2 on FSI,
  // capped at kMaxSpares.
  const int count = std::min((disk_count + per_spare - 1) / per_spare, kMaxSpares);
  spares_.count = static_cast<uint16_t>(count);
  auto_spare_count_ = count;
  std::array<bool, kMaxDevices> chosen{};
  // Each pass takes the largest disk left and the positions fill from the back, so the list ends
  // up in ascending size. spare_sizes_ and spares_.devices share the position and must be filled
  // together.
  for (int position = count - 1; position >= 0; --position) {
    int best = -1;
    for (int d = 0; d < DeviceLimit(); ++d) {
      if (!IsPresentDisk(static_cast<uint16_t>(d)) || chosen[d])
        continue;
      // The strict comparison lets the lowest device index win among disks of equal size.
      if (best < 0 || devices_->records[d].size > devices_->records[best].size)
        best = d;
    }
    if (best < 0)
      break;
    chosen[best] = true;
    spare_sizes_[position] = devices_->records[best].size;
    spares_.devices[position] = static_cast<uint16_t>(best);
    devices_->usage[best] = kDeviceStandby;
  }
}

// Groups disks of exactly equal size. Classes stand in the order their size first appears, not by
// size, and devices within one ascend: sizes 100, 200, 100 give {0, 2} and then {1}.
std::vector<ConfigEngine::DiskClass> ConfigEngine::SortDisksIntoClasses() const {
  std::vector<DiskClass> classes;
  for (int d = 0; d < DeviceLimit(); ++d) {
    const uint16_t device = static_cast<uint16_t>(d);
    if (!IsPresentDisk(device) || !IsNotSpare(device))
      continue;
    const uint32_t size = devices_->records[d].size;
    auto found = std::find_if(classes.begin(), classes.end(),
                              [size](const DiskClass &c) { return c.size == size; });
    // Inserting can move the vector's storage, so the iterator that insert returns has to be used.
    if (found == classes.end())
      found = classes.insert(classes.end(), DiskClass{size, {}});
    found->devices.push_back(device);
  }
  return classes;
}

// Fills the first empty group below the limit, which leaves the table's last entry out. Devices
// past kMaxGroupDrives are not taken, and with no empty group the list is not stored; the caller
// gets no result either way.
void ConfigEngine::AddDriveGroup(const std::vector<uint16_t> &devices) {
  const int limit = std::min(limits_.max_drive_groups, kDriveGroupCount - 1);
  for (int g = 0; g < limit; ++g) {
    DriveGroupEntry &group = groups_[g];
    if (group.count != 0)
      continue;
    group.count = static_cast<uint16_t>(std::min<size_t>(devices.size(), kMaxGroupDrives));
    std::copy_n(devices.begin(), group.count, group.devices.begin());
    return;
  }
}

// The free area and the size pairs are not touched here; PlanJbodPerDisk sets the free size to 0
// itself.
void ConfigEngine::ClearWorkingArrays() {
  working_->arrays = ArrayState{};
  working_->order = ArrayOrderList{};
  working_->marks.fill(0);
}

// Assisted new with JBOD: every ready disk becomes an array and a JBOD
// logical drive of its own.
void ConfigEngine::PlanJbodPerDisk(const AutoConfigOptions &options, uint32_t disk_total) {
  int first = -1;
  for (int d = 0; d < DeviceLimit() && first < 0; ++d)
    if (IsPresentDisk(static_cast<uint16_t>(d)))
      first = d;
  // Leaves before any table is changed when there is no disk or the first one has no size.
  if (first < 0 || devices_->records[first].size == 0)
    return;

  DeviceTables &tables = *devices_;
  // The usage table starts from the display kinds, which is why the loop below can test it against
  // kDisplayDiskReady before marking a disk online.
  tables.usage = tables.display_kind;
  tables.working_map.fill(ArrayMapEntry{});
  ClearWorkingArrays();
  ConfigModel &model = *working_model_;
  model.logical_drive_count = 0;
  working_->free.size = 0;

  const uint32_t unit = GetAllocationUnit(0);
  // At least 1, because the device index is divided by it. With 16 targets, device 17 is channel
  // 1, target 1.
  const int targets = std::max<int>(limits_.targets_per_channel, 1);
  const int limit = std::min(limits_.max_arrays, kMaxModelLogicalDrives);
  for (int d = 0; d < DeviceLimit() && model.logical_drive_count < limit; ++d) {
    if (tables.usage[d] != kDisplayDiskReady)
      continue;
    const uint32_t size = tables.records[d].size;
    const uint8_t channel = static_cast<uint8_t>(d / targets);
    const uint8_t target = static_cast<uint8_t>(d % targets);
    // The count before the increment is the new array's index; the map and the order list refer to
    // the array by it.
    const uint8_t a = working_->arrays.count;
    ArrayRecord &array = working_->arrays.arrays[a];
    array = ArrayRecord{};
    array.origin = 1;
    array.slot_count = 1;
    array.capacity = size;
    array.largest = size;
    array.drive_slots[0] = NewArraySlot(static_cast<uint16_t>(d), channel, target, 1, size);
    ++working_->arrays.count;
    tables.usage[d] = kDeviceOnline;
    tables.working_map[d] = ArrayMapEntry{a, 0};
    working_->order.arrays[working_->order.count++] = a;

    const int w = model.logical_drive_count;
    // Rounded down to whole units: 1,000,000 blocks with a unit of 128 give 7812 x 128 = 999,936.
    const uint32_t extent_size = size / unit * unit;
    ConfigLogicalDrive &drive = model.logical_drives[w];
    drive = NewLogicalDrive(static_cast<uint8_t>(w), kRaidJbod, 1);
    drive.arms[0].extent_count = 1;
    drive.arms[0].extents[0] = ModelExtent{channel, target, {}, 0, extent_size};
    working_->pairs[w] = SizePair{extent_size, extent_size};
    auto_capacity_ = SaturateBlocks(uint64_t{auto_capacity_} + size);

    LogicalDriveEntry &entry = entries_[w];
    entry.number = static_cast<uint32_t>(w);
    entry.physical_size = extent_size;
    entry.logical_size = extent_size;
    entry.raid = kRaidJbod;
    entry.write_back = static_cast<uint8_t>(options.write_back & 0xFF);
    ++model.logical_drive_count;
  }
  planned_raw_ = disk_total;
  planned_usable_ = disk_total;
  // The caller returns straight after this function, so the automatic copies are taken here.
  saved_groups_ = groups_;
  auto_entries_ = entries_;
  saved_spares_ = spares_;
  saved_auto_spare_count_ = auto_spare_count_;
}

// Automatic modes: one array of all disks while they fit, else each size
// class cut into arrays; then one logical drive per free area, RAID by its
// drive count.
void ConfigEngine::PlanAutomaticGroups(const std::vector<DiskClass> &classes, int disk_count,
                                       const AutoConfigOptions &options, int type) {
  // At least 1, or the loop that cuts the classes would not advance.
  const size_t per_group = static_cast<size_t>(std::max(limits_.max_array_drives, 1));
  if (disk_count <= limits_.max_array_drives) {
    std::vector<uint16_t> all;
    for (const DiskClass &size_class : classes)
      all.insert(all.end(), size_class.devices.begin(), size_class.devices.end());
    AddDriveGroup(all);
  } else {
    // Each class starts a new array, so sizes are not mixed: with 16 drives per array, a class of
    // 20 gives arrays of 16 and 4.
    for (const DiskClass &size_class : classes)
      for (size_t at = 0; at < size_class.devices.size(); at += per_group) {
        const size_t end = std::min(at + per_group, size_class.devices.size());
        AddDriveGroup({size_class.devices.begin() + at, size_class.devices.begin() + end});
      }
  }
  // The groups must become arrays before the plan starts, because the loop below reads the free
  // area that this sets up.
  AddDriveGroupArrays();
  StartPlanOnNewArrays();

  // An add continues after the existing logical drives: with 3 of them the new ones are 3, 4 and
  // so on.
  const uint32_t base = type == kAutoAdd ? auto_model_->logical_drive_count : 0;
  const uint8_t write_back = static_cast<uint8_t>(options.write_back & 0xFF);
  // Each turn asks for the whole free area and ComputeFreeArea then finds the next one; the loop
  // ends when none is left, an allocation fails or the table is full.
  for (int i = 0; i < kMaxModelLogicalDrives && working_->free.size != 0; ++i) {
    const int drives = working_->free.drive_count;
    LogicalDriveEntry &entry = entries_[i];
    entry.raid = drives == 1 ? kRaidJbod : drives == 2 ? kRaid1 : kRaid5;
    entry.allowed_raid = area_allowed_raid_;
    entry.physical_size = working_->free.size;
    entry.write_back = write_back;
    entry.number = base + static_cast<uint32_t>(i);
    if (AllocateEntry(entry) != 0)
      break;
    auto_capacity_ = SaturateBlocks(uint64_t{auto_capacity_} + entry.physical_size);
    ComputeFreeArea();
  }
}

// Assisted modes: the disks are grouped by count and sizes and the
// capacity (p percent of it) is shared among the c requested drives.
void ConfigEngine::PlanAssistedGroups(const std::vector<DiskClass> &classes, int n,
                                      const AutoConfigOptions &options, int c) {
  // Held in 64 bits. Most shares below divide by 100 before multiplying, so 1,050 blocks at 50
  // percent give 10 x 50 = 500.
  const uint64_t p = options.percentage;
  const bool mix = settings_.mix_size_disk != 0;
  const int max_drives = std::max(limits_.max_array_drives, 1);
  const uint8_t write_back = static_cast<uint8_t>(options.write_back & 0xFF);
  uint8_t code = static_cast<uint8_t>(options.raid & 0xFF);
  std::vector<uint16_t> all;
  for (const DiskClass &size_class : classes)
    all.insert(all.end(), size_class.devices.begin(), size_class.devices.end());
  auto size_of = [&](uint16_t device) { return uint64_t{devices_->records[device].size}; };
  auto set_entry = [&](int i, uint8_t raid, uint64_t physical) {
    LogicalDriveEntry &entry = entries_[i];
    entry.raid = raid;
    entry.write_back = write_back;
    entry.physical_size = SaturateBlocks(physical);
  };

  // One disk gives one JBOD drive, whatever code and count were requested.
  if (n == 1) {
    AddDriveGroup(all);
    set_entry(0, kRaidJbod, size_of(all[0]) / 100 * p);
    entries_[0].logical_size = entries_[0].physical_size;
  } else if (n == 2 && classes.size() == 2) {
    // Without fault tolerance, JBOD on two unequal disks makes one array and one drive per disk,
    // and c is not used.
    if ((options.fault_tolerance & 0xFF) == 0 && code == kRaidJbod) {
      for (int i = 0; i < 2; ++i) {
        AddDriveGroup({all[i]});
        set_entry(i, kRaidJbod, size_of(all[i]) / 100 * p);
        entries_[i].logical_size = entries_[i].physical_size;
      }
    } else {
      AddDriveGroup(all);
      // Without mixing, each disk counts as the smaller one: 1,000 and 3,000 blocks give 2,000,
      // with mixing 4,000.
      const uint64_t total = mix ? size_of(all[0]) + size_of(all[1])
                                 : 2 * std::min(size_of(all[0]), size_of(all[1]));
      if (code == kRaid3 || code == kRaid5 || code == kRaidJbod)
        code = kRaid1;
      for (int i = 0; i < c; ++i)
        set_entry(i, code, total / 100 * p / c);
      entries_[c - 1].logical_size = 1;
    }
  } else if (n == 2) {
    AddDriveGroup(all);
    if (code == kRaidJbod)
      code = kRaid0;
    else if (code == kRaid3 || code == kRaid5)
      code = kRaid1;
    for (int i = 0; i < c; ++i)
      set_entry(i, code, 2 * size_of(all[0]) / 100 * p / c);
  } else if (n <= max_drives) {
    if (code == kRaid1)
      code = kRaid0Plus1;
    AddDriveGroup(all);
    uint64_t total = 0;
    if (mix) {
      for (uint16_t device : all)
        total += size_of(device);
      total = total / 100 * p;
    } else {
      uint64_t smallest = size_of(all[0]);
      for (uint16_t device : all)
        smallest = std::min(smallest, size_of(device));
      // Sizes 1,000, 1,000 and 800 at 50 percent give 3 x 800 / 100 x 50 = 1,200, so three drives
      // get 400 each.
      total = n * smallest / 100 * p;
    }
    for (int i = 0; i < c; ++i) {
      set_entry(i, code, total / c);
      entries_[i].number = static_cast<uint32_t>(i);
    }
  } else if (n <= 2 * max_drives && classes.size() == 1) {
    if (code == kRaid1)
      code = kRaid0Plus1;
    // Nine disks split into arrays of 5 and 4, and three drives into 2 on the first array and 1 on
    // the second, each half sharing its own array's capacity.
    const size_t first_count = CeilHalf(n);
    AddDriveGroup({all.begin(), all.begin() + first_count});
    AddDriveGroup({all.begin() + first_count, all.end()});
    const uint64_t size = size_of(all[0]);
    const int first_half = static_cast<int>(CeilHalf(c));
    const int second_half = c - first_half;
    for (int i = 0; i < first_half; ++i)
      set_entry(i, code, size / first_half * first_count / 100 * p);
    entries_[first_half - 1].logical_size = 1;
    // One requested drive leaves no second half: it gets no entry.
    for (int i = first_half; i < c; ++i)
      set_entry(i, code, size / second_half * (n - first_count) / 100 * p);
    if (second_half > 0)
      entries_[c - 1].logical_size = 1;
  } else {
    if (code == kRaid1)
      code = kRaid0Plus1;
    uint64_t total = 0;
    // The cuts run over the joined list and can cross a class border, so the smallest size is
    // looked up per group.
    for (size_t at = 0; at < all.size(); at += max_drives) {
      const size_t end = std::min(at + max_drives, all.size());
      const std::vector<uint16_t> group(all.begin() + at, all.begin() + end);
      AddDriveGroup(group);
      uint64_t smallest = size_of(group[0]);
      for (uint16_t device : group) {
        smallest = std::min(smallest, size_of(device));
        if (mix)
          total += size_of(device) / 100 * p;
      }
      if (!mix)
        total += smallest * p / 100 * group.size();
    }
    for (int i = 0; i < c; ++i)
      set_entry(i, code, total / c);
  }
}

uint32_t ConfigEngine::AutoNumberBase() const {
  return wizard_.wizard_mode == kWizardAssistedNew ? 0 : auto_model_->logical_drive_count;
}

// Turns the planned sizes into allocations, one entry per free area found. Unlike the automatic
// loop, a failed entry adds nothing to the capacity and the next one is still tried.
void ConfigEngine::AllocateAssistedEntries() {
  AddDriveGroupArrays();
  StartPlanOnNewArrays();
  const uint32_t base = AutoNumberBase();
  // Walks the whole table because the number of filled entries can differ from the requested
  // count.
  for (int i = 0; i < kMaxModelLogicalDrives; ++i) {
    LogicalDriveEntry &entry = entries_[i];
    if (entry.physical_size == 0)
      continue;
    entry.number = base + static_cast<uint32_t>(i);
    entry.allowed_raid = area_allowed_raid_;
    // The plan did not know the real areas: 5,000 blocks planned for an area of 3,000 become
    // 3,000, and the rest is not carried to the next entry. The RAID code is fitted to the area's
    // drive count likewise.
    entry.physical_size = std::min(entry.physical_size, working_->free.size);
    entry.raid = AssistedCodeFor(entry.raid, working_->free.drive_count);
    if (AllocateEntry(entry) == 0)
      auto_capacity_ = SaturateBlocks(uint64_t{auto_capacity_} + entry.physical_size);
    ComputeFreeArea();
  }
}

} // namespace san
