// The arithmetic and records of array expansion without windows: the
// capacity an expansion adds (ExpansionCapacity), the automatic choice of
// the array to expand and of its new drives, and what the online RAID
// expansion pages count, sum and send (the selections, the capacities and
// the opcode-42 requests).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "clients/host/engine/disk_item.h"
#include "clients/host/link/config_model.h"
#include "clients/host/link/expand_array_info.h"

namespace host {

// What a logical drive's span record says of where it lies.
struct LogicalDriveSpan {
  uint8_t span_count = 0;   // arrays the logical drive spans
  uint8_t member_count = 0; // drives of its array
  uint8_t raid = 0;
  uint32_t physical_size = 0; // blocks
  uint32_t array = 0;
};

// ExpansionCapacity: blocks the expansion of x's target array adds: its
// member size times its resulting member count, less the space each
// logical drive on the array takes once the array has grown (RAID 3 and 5
// spread over the new members: (m - 1) x size x n / m / (n - 1); others
// their physical size). A RAID 3 or 5 drive's new size replaces its
// physical size in plan (when given, by position); the last such drive
// goes to x's last logical drive. Computed in 64 bits; a drive count of 0
// or an array of fewer than two members keeps the physical size; the
// result stops at 0 and at the largest 32-bit size.
uint32_t ExpansionCapacity(ExpandArrayInfo &x, std::span<const LogicalDriveSpan> drives, LdPlanTable *plan);

// The controller view's drives as the automatic choice reads them.
struct DriveTableView {
  const DriveItemTable *items = nullptr;
  int channels = 0;
  int targets = 0;
  int max_array_drives = 8; // 16 on the new interface
  // Whether the configuration read lists the drive in a configuration
  // group (the controller holds it there, drive or not); unset: none.
  std::function<bool(int channel, int target)> grouped;
};

// HasFreeDriveOfSize: an unconfigured drive of at least size blocks
// (free: flagged unconfigured, in no array and in no group).
bool HasFreeDriveOfSize(const DriveTableView &t, uint32_t size);
// PickExpansionDrives: every unconfigured drive large enough for x's
// target, by channel and target, up to the drives-per-array limit.
void PickExpansionDrives(ExpandArrayInfo &x, const DriveTableView &t);
// ChooseExpansionArray: the expandable array with a free drive of its
// member size and the fewest members (the earlier on a tie; the first in
// the list when none has a drive), its drives picked. Arrays past the
// eight the record holds are not considered.
void ChooseExpansionArray(ExpandArrayInfo &x, const DriveTableView &t);

// ---- Online RAID expansion: selections and what they sum to ----

inline constexpr size_t kSelectableDrives = 756;
using LogicalDriveSelection = std::array<int32_t, 32>;
using DriveSelection = std::array<int32_t, kSelectableDrives>;

// A cell of the controller view's device table.
struct ExpansionDevice {
  uint8_t present = 0;
  uint8_t configuration = 0; // 0: in no logical drive
  uint8_t state = 0;
  uint32_t size = 0; // blocks
};
// Usable for expansion: in no logical drive, a size, and absent or in state 16 or 4.
bool IsUsableForExpansion(const ExpansionDevice &d);

// OnSameSingleArray: both logical drives span exactly one array, the same.
int OnSameSingleArray(std::span<const LogicalDriveSpan> spans, int a, int b);
// CountSelectedDrives: the selected drives, at most 8.
int CountSelectedDrives(const DriveSelection &drives);
// RaidPhysicalCapacity: the raw size of size (any unit) at code over
// members: 0 for 0 or more than 8 members or one member but JBOD; RAID 1
// and 0+1 double; RAID 3 and 5 members x (size / (members - 1)); others size.
uint32_t RaidPhysicalCapacity(uint32_t code, uint32_t size, int32_t members);
void CountSelections(const LogicalDriveSelection &lds, const DriveSelection &drives, int32_t &ld_count,
                     int32_t &drive_count);
// MB of the unselected and selected logical drives, logical then physical;
// the plan ends at its first entry of logical size 0.
struct LogicalDriveSums {
  uint32_t unselected_logical = 0, selected_logical = 0, unselected_physical = 0, selected_physical = 0;
};
LogicalDriveSums SumLogicalDriveCapacities(const LdPlanTable &plan, const LogicalDriveSelection &lds);
struct DriveSums {
  uint32_t unselected = 0, selected = 0;
};
DriveSums SumUsableDriveCapacities(std::span<const ExpansionDevice> devices, const DriveSelection &drives);

// The opcode-42 requests: the selected logical drives in number order (at
// most 16) and the selected drives as channel and target (at most 8).
struct SelectedDrive {
  uint8_t channel = 0, target = 0;
};
std::array<uint8_t, 44> MoveCloneRequest(std::span<const uint8_t> logical_drives,
                                         std::span<const SelectedDrive> drives);
// Migration: each logical drive with its new RAID code.
struct MigratedDrive {
  uint8_t number = 0, raid = 0;
};
std::array<uint8_t, 73> MigrationRequest(std::span<const MigratedDrive> logical_drives,
                                         std::span<const SelectedDrive> drives);

// The RAID codes a logical drive of code (bit 7 ignored) may migrate to, in
// the order the page offers them: RAID 0 and JBOD to 0, 3, 5, 0+1; RAID 1
// to 1, 3, 5, 0+1; RAID 3, 5 and 0+1 to 3, 5, 0+1; other codes to none.
std::vector<uint8_t> MigrationLevels(uint8_t code);
using NewRaidTable = std::array<int32_t, 32>;
// The migration's logical drives: every selected one in number order (at
// most 16) with its code in new_raid (codes outside 0-255 send 0).
std::vector<MigratedDrive> MigratedDrives(const LogicalDriveSelection &lds, const NewRaidTable &new_raid);

} // namespace host
