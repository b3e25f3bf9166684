// Adding to the existing configuration: new logical drives placed first in
// the free space the controller's arrays still have; what they cannot hold
// goes to a fresh plan over the disks no logical drive or spare uses.
#include <algorithm>

#include "clients/host/engine/config_engine.h"

namespace host {

namespace {
// The RAID code of a drive added to a free space of n drives.
uint8_t FitRaidForAddition(uint8_t raid, uint32_t n) {
  if (n == 1) return kRaidJbod;
  if (n == 2 && (raid == kRaid5 || raid == kRaid0Plus1 || raid == kRaid3)) return kRaid1;
  if (n >= 3 && raid == kRaid1) return kRaid0Plus1;
  if (n >= 2 && raid == kRaidJbod) return kRaid0;
  return raid;
}

// The first number after every logical drive of model, and not below
// count (the controller's logical-drive count): a new drive's number is
// never one the controller uses.
uint32_t NumberAfterExisting(const ConfigModel &model, uint32_t count) {
  uint32_t next = count;
  for (int i = 0; i < std::min<int>(model.count, kModelDrives); ++i)
    next = std::max<uint32_t>(next, uint32_t(model.drives[size_t(i)].number) + 1);
  return next;
}
} // namespace

int ConfigEngine::AddToExistingConfiguration(uint8_t controller, uint64_t requested_total, uint32_t &drive_count,
                                             uint8_t write_policy, uint8_t raid, uint32_t spares_wanted) {
  LoadConfigurationForPlan(controller);
  if (drive_count == 0) return 1;

  // The disks no logical drive or spare of the configuration uses.
  int m = 0;
  uint32_t smallest = 0;
  uint64_t sum = 0;
  for (int slot = 0; slot < SlotCount(); ++slot) {
    if (!IsDiskPresent(slot) || working_model.devices[size_t(slot)].configured ||
        view_->devices[size_t(slot)].state == kMarkHotSpare)
      continue;
    const uint32_t size = usable_sizes_[size_t(slot)];
    smallest = m == 0 ? size : std::min(smallest, size);
    sum += size;
    ++m;
  }
  if (spares_wanted) counters.planned_spares = SparesForDisks(m);
  if (!settings_.mix_size_disk) {
    m = std::max(0, m - (spares_wanted ? counters.planned_spares : 0));
    sum = uint64_t(smallest) * uint64_t(m);
  }

  // What the summary tells: the drives of the free space the new logical
  // drives take, and no hot spare unless the fresh plan below takes one.
  counters.unused_drive_count = 0;
  counters.planned_spares = 0;
  const uint64_t free = cursor.free_size;
  if (requested_total == 0) requested_total = sum + free;
  // Arrays without free space leave the unused disks to the fresh plan;
  // a share of 0 ends the addition only when there is free space to share.
  const uint64_t share = requested_total < free ? requested_total / drive_count
                                                : std::min((sum + free) / drive_count, free);
  if (free != 0 && share == 0) return 1;

  int result = 0;
  const uint32_t first_number = NumberAfterExisting(working_model, pages.logical_drive_count);
  if (free == 0) {
    ReadConfiguration(controller, kReadKeepOnFailure);
    saved_model_ = read_model;
    // The fresh plan's drives follow the existing ones.
    SetNextLogicalDriveNumber(int(NumberAfterExisting(read_model, first_number)));
  } else {
    uint64_t fit = std::max<uint64_t>(free / share, 1);
    if (fit * share < free && free - fit * share > share / 2) ++fit;
    uint32_t last_number = counters.next_drive_number;
    const uint32_t space_drives = cursor.drive_count;
    for (uint64_t i = 0; i < fit && i < uint64_t(kPlanEntries) && result == 0; ++i) {
      const int entry = working_model.count;
      if (entry >= kModelDrives) break;
      LogicalDriveEntry &e = ld_plan[size_t(entry)];
      e.raid = FitRaidForAddition(raid, cursor.drive_count);
      const uint64_t raw = i + 1 == fit ? cursor.free_size : std::min(share, cursor.free_size / (fit - i));
      e.raw_size = common::SaturateBlocks(raw);
      counters.planned_total += e.raw_size;
      e.write_policy = write_policy;
      e.number = first_number + uint32_t(i);
      last_number = e.number;
      UpdateLogicalDrivePlan(entry);
      if (working_model.count == entry) break; // refused: nothing more fits
      counters.unused_drive_count = int(space_drives);
      saved_ld_plan_[size_t(i)] = e;
      --drive_count;
      if (counters.planned_total >= requested_total || drive_count == 0) result = 1;
    }
    SetNextLogicalDriveNumber(int(last_number) + 1);
    saved_model_ = working_model;
  }
  if (result == 1) return 1;

  // A fresh plan for the remaining disks: the configuration's disks, its
  // hot spares among them, are not present for it.
  read_arrays = working_arrays;
  for (int slot = 0; slot < SlotCount(); ++slot)
    if (read_model.devices[size_t(slot)].configured || view_->devices[size_t(slot)].state == kMarkHotSpare)
      devices_[size_t(slot)].present = 0;
  working_sizes = {};
  read_sizes = {};
  working_order = ArrayOrder{};
  working_flags = {};
  read_flags = {};
  working_arrays = ArrayState{};
  return 0;
}

} // namespace host
