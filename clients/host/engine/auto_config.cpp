// The automatic configuration: hot spares first, the other disks grouped
// by size into drive groups, arrays built from them, and logical drives
// planned in their free space, either over all of it (automatic) or by the
// wizard's answers (assisted, auto_assisted.cpp); added to the existing
// configuration (auto_existing.cpp) or replacing it.
#include <algorithm>

#include "clients/host/engine/config_engine.h"

namespace host {

namespace {
// Logical drives planned when the caller asks for no count.
constexpr uint32_t kDefaultDriveCount = 8;

// Hot spares for a number of disks.
int SpareCountFor(int disks) {
  if (disks <= 2) return 0;
  if (disks <= 12) return 1;
  if (disks <= 16) return 2;
  if (disks <= 32) return 3;
  return 4;
}
} // namespace

int ConfigEngine::SparesForDisks(int disks) { return SpareCountFor(disks); }

void ConfigEngine::BuildAutomaticConfiguration(uint8_t controller, uint32_t spares_override, int type,
                                               const AutoConfigSettings &settings, uint64_t requested_capacity) {
  counters.planned_total = 0;
  cursor.span_join = 0;
  uint32_t drive_count = requested_capacity != 0 ? settings.drive_count : kDefaultDriveCount;
  uint32_t want_spares = spares_override != 0 ? spares_override : settings.hot_spares;
  if (drive_count == 0) return;

  SetNextLogicalDriveNumber(0);
  saved_ld_plan_ = {};
  saved_drive_groups = {};

  const bool adding = type == kAssistedAdd || type == kAutomaticAdd;
  // Drives of the existing free space the addition took: the fresh plan's
  // drives join them in the count the summary shows.
  int existing_space_drives = 0;
  if (adding) {
    if (AddToExistingConfiguration(controller, requested_capacity, drive_count, uint8_t(settings.write_back),
                                   uint8_t(settings.raid), want_spares) == 1) {
      cursor.span_join = 1;
      return;
    }
    existing_space_drives = counters.unused_drive_count;
    working_model.count = 0;
    working_model.drives = {};
  }

  counters.planned_spares = 0;
  spares = {};
  spare_sizes = {};
  // A count read as negative plans one logical drive; at most 32.
  drive_count = int32_t(drive_count) < 0 ? 1 : std::min<uint32_t>(drive_count, kModelDrives);
  ld_plan = {};
  drive_groups = {};

  int disks = CountUnusedDrives();
  if (type == kAutomaticNew) want_spares = disks > 3 ? 1 : 0;
  if (type == kAssistedNew && settings.raid == kRaidJbod) {
    PlanJbodForAllDrives(settings);
    return;
  }
  if (disks == 0) {
    cursor.span_join = 1;
    if (adding) MergeWithExistingConfiguration(controller);
    return;
  }
  if (want_spares) ChooseSpares(disks);
  const SizeGroups groups = GroupBySize();
  disks = 0;
  for (const SizeGroup &g : groups) disks += int(g.slots.size());

  if (type == kAutomaticNew || type == kAutomaticAdd) {
    PlanAutomaticGroups(groups, disks, settings);
    AllocateAutomatic(settings);
  } else {
    uint8_t raid = uint8_t(settings.raid);
    std::vector<PlannedEntry> entries = PlanAssistedGroups(groups, disks, settings, drive_count, raid);
    AllocateAssisted(entries, settings, drive_count);
  }

  if (adding)
    MergeWithExistingConfiguration(controller);
  else
    SaveProposal();
  counters.unused_drive_count += existing_space_drives;
  cursor.span_join = 1;
}

void ConfigEngine::ChooseSpares(int disk_count) {
  const int c = SpareCountFor(disk_count);
  spares[0] = uint32_t(c);
  counters.planned_spares = c;
  // Entries not chosen yet hold 0 and so count as slot 0: the drive in
  // slot 0 is never chosen.
  for (int k = c; k >= 1; --k) {
    int best = -1;
    for (int slot = 0; slot < SlotCount(); ++slot)
      if (IsDiskPresent(slot) && IsNotSpare(slot) &&
          (best < 0 || usable_sizes_[size_t(slot)] > usable_sizes_[size_t(best)]))
        best = slot;
    if (best < 0) break;
    spare_sizes[size_t(k)] = usable_sizes_[size_t(best)];
    spares[size_t(k)] = uint32_t(best);
    working_marks[size_t(best)] = kMarkHotSpare;
  }
}

ConfigEngine::SizeGroups ConfigEngine::GroupBySize() const {
  SizeGroups groups;
  for (int slot = 0; slot < SlotCount(); ++slot) {
    if (!IsDiskPresent(slot) || !IsNotSpare(slot)) continue;
    const uint32_t size = usable_sizes_[size_t(slot)];
    auto it = std::find_if(groups.begin(), groups.end(), [size](const SizeGroup &g) { return g.size == size; });
    if (it == groups.end()) it = groups.insert(groups.end(), SizeGroup{size, {}});
    it->slots.push_back(uint16_t(slot));
  }
  return groups;
}

void ConfigEngine::AddDriveGroup(const std::vector<uint16_t> &slots) {
  for (DriveGroupEntry &group : drive_groups) {
    if (group.count != 0) continue;
    group.count = uint16_t(std::min<size_t>(slots.size(), kGroupSlots));
    std::copy_n(slots.begin(), group.count, group.slots.begin());
    return;
  }
}

// Drive groups cut from a list of drives, at most size drives each.
void ConfigEngine::AddDriveGroupsOf(const std::vector<uint16_t> &slots, int size) {
  for (size_t i = 0; i < slots.size(); i += size_t(size))
    AddDriveGroup(std::vector<uint16_t>(slots.begin() + ptrdiff_t(i),
                                        slots.begin() + ptrdiff_t(std::min(slots.size(), i + size_t(size)))));
}

void ConfigEngine::PlanAutomaticGroups(const SizeGroups &groups, int disk_count, const AutoConfigSettings &) {
  if (groups.empty()) return;
  if (disk_count == 1) {
    AddDriveGroup({groups[0].slots[0]});
  } else if (disk_count == 2) {
    const uint16_t second = groups.size() == 1 ? groups[0].slots[1] : groups[1].slots[0];
    AddDriveGroup({groups[0].slots[0], second});
  } else if (disk_count > MaxArrayDrives()) {
    for (const SizeGroup &g : groups) AddDriveGroupsOf(g.slots, MaxArrayDrives());
  } else {
    std::vector<uint16_t> all;
    for (const SizeGroup &g : groups) all.insert(all.end(), g.slots.begin(), g.slots.end());
    AddDriveGroup(all);
  }
}

// A plan on new arrays: the working arrays, order, map and logical drives
// are emptied; the marks (hot spares among them) stay.
void ConfigEngine::StartFreshPlan() {
  working_arrays = ArrayState{};
  working_order = ArrayOrder{};
  working_flags = {};
  working_map.fill(SlotMapEntry{});
  working_model.count = 0;
  working_model.drives = {};
  BuildArraysFromGroups();
  cursor.free_size = 0;
  SelectFreeSpace();
}

// One logical drive over each free space: JBOD on one drive, RAID 1 on
// two, RAID 5 on more.
void ConfigEngine::AllocateAutomatic(const AutoConfigSettings &settings) {
  StartFreshPlan();
  while (working_model.count < kModelDrives && cursor.free_size != 0) {
    const uint32_t n = cursor.drive_count;
    const uint8_t raid = n == 1 ? kRaidJbod : n == 2 ? kRaid1 : kRaid5;
    const int index = working_model.count;
    const uint32_t number = TakeLogicalDriveNumber();
    if (AllocateLogicalDrive(raid, FreeSpaceRawSize(), int(settings.write_back), number) != 0) break;
    LogicalDriveEntry &e = ld_plan[size_t(index)];
    e.number = number;
    e.raid = raid;
    e.write_policy = uint8_t(settings.write_back);
    e.raw_size = working_sizes[size_t(index)].raw;
    e.logical_size = working_sizes[size_t(index)].logical;
    counters.planned_total += e.raw_size;
    SelectFreeSpace();
  }
}

void ConfigEngine::SaveProposal() {
  saved_drive_groups = drive_groups;
  saved_ld_plan_ = ld_plan;
  saved_spares_ = spares;
  counters.saved_planned_spares = counters.planned_spares;
}

void ConfigEngine::PlanJbodForAllDrives(const AutoConfigSettings &settings) {
  PlanJbodPerDrive();
  for (int i = 0; i < std::min<int>(working_model.count, kModelDrives); ++i) {
    LogicalDriveEntry &e = ld_plan[size_t(i)];
    e.raw_size = e.logical_size = working_sizes[size_t(i)].raw;
    e.raid = kRaidJbod;
    e.write_policy = uint8_t(settings.write_back);
    e.number = TakeLogicalDriveNumber();
  }
  cursor.span_join = 1;
  SaveProposal();
}

void ConfigEngine::MergeWithExistingConfiguration(uint8_t) {
  int end = 0;
  while (end < kPlanEntries && saved_ld_plan_[size_t(end)].raw_size != 0) ++end;
  for (int i = 0; i < std::min<int>(working_model.count, kModelDrives) && end < kPlanEntries; ++i)
    saved_ld_plan_[size_t(end++)] = ld_plan[size_t(i)];
  saved_drive_groups = drive_groups;
  for (int i = 0; i < std::min<int>(working_model.count, kModelDrives) && saved_model_.count < kModelDrives; ++i)
    saved_model_.drives[saved_model_.count++] = working_model.drives[size_t(i)];
  working_model = saved_model_;
}

} // namespace host
