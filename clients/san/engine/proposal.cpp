#include "clients/san/engine/proposal.h"

#include <algorithm>

#include "clients/common/engine/raid_arithmetic.h"
#include "clients/san/engine/capacity.h"
#include "clients/san/engine/config_engine.h"

namespace san {
namespace {

constexpr int kPlannedDrives = 32;
constexpr uint8_t kWriteBack = 0x80;

void Finish(ProposalSummary &s, const ProposalInputs &in) {
  s.write_cache = in.params[3] != 0;
  s.initialise = in.params[5] != 0;
  s.details_enabled = s.raid != common::kRaidJbod;
  s.save_pending = s.physical_drives != 0 && s.physical_mb != 0;
  s.stripe_kb = s.cache_line_kb = in.stripe_kb;
}

} // namespace

ProposalSummary ProposeExpansion(ConfigEngine &engine, const ProposalInputs &in) {
  ProposalSummary s;
  int raid = in.params[4];
  if (raid == common::kRaid1) raid = common::kRaid0Plus1; // a mirror over more than two drives
  const bool write_cache = in.params[3] != 0;
  ExpandArrayInfo &x = engine.Wizard().expand;
  x.create_new = in.logical_drive_count != 0 ? 1 : 0;
  x.initialise = in.params[5] ? 1 : 0;
  x.new_drive_raid = uint8_t(raid | (write_cache ? kWriteBack : 0));
  // The request carries the array through one of its logical drives and
  // the members' size as the base of the new drive.
  x.logical_drive = uint8_t(x.last_logical_drive);
  x.size_index = 0;
  if (x.chosen_array < kMaxArrays) x.size_table[0] = x.member_size[x.chosen_array];
  x.new_drive_size = x.free_size;
  // A controller with 32 logical drives has no number and no table entry
  // left for another one.
  const int index = in.controller_logical_drives;
  if (index >= kPlannedDrives) x.create_new = 0;
  s.raid = raid;
  s.physical_mb = x.free_size >> 11;
  const uint32_t logical = x.create_new ? PhysToLogCapacity(x.free_size, uint32_t(raid), uint32_t(x.drive_count_after)) : 0;
  s.logical_mb = logical >> 11;
  s.logical_drives = in.logical_drive_count;
  s.physical_drives = x.new_drive_count;
  if (x.create_new) {
    uint32_t number = 0;
    while (number < kPlannedDrives && in.used_numbers[number]) ++number;
    x.new_drive_id = uint16_t(number);
    LogicalDriveTable &planned = engine.LogicalDriveEntries();
    LogicalDriveEntry &e = planned[size_t(index)];
    e = LogicalDriveEntry{};
    e.number = number;
    e.defined = 1;
    e.allowed_raid[size_t(raid)] = 1;
    e.raid = uint8_t(raid);
    e.logical_size = logical;
    e.physical_size = x.free_size;
    e.write_back = write_cache ? kWriteBack : 0;
    e.initialise = uint32_t(in.params[5] ? 1 : 0);
    e.stripe_size_kb = e.cache_line_kb = in.stripe_kb;
    planned[size_t(index) + 1].logical_size = planned[size_t(index) + 1].physical_size = 0;
  }
  Finish(s, in);
  return s;
}

void AppendProposedSpares(ConfigEngine &engine) {
  SpareList &spares = engine.Spares();
  const SpareList &proposed = engine.SavedSpares();
  for (int i = 0; i < proposed.count && spares.count < spares.devices.size(); ++i)
    spares.devices[spares.count++] = proposed.devices[size_t(i)];
}

ProposalSummary ProposeConfiguration(ConfigEngine &engine, const ProposalInputs &in) {
  ProposalSummary s;
  engine.AutoLogicalDriveEntries().fill(LogicalDriveEntry{});
  engine.BuildAutomaticConfiguration(in.controller, 0, AssistPlanKind(in.mode), ToPlannerOptions(in.params),
                                     in.chosen_mb * 2048);
  LogicalDriveTable &proposal = engine.AutoLogicalDriveEntries();
  // The planner leaves a drive added beside the controller's at its place
  // in the controller's table; the proposal lists its drives from entry 0,
  // as the summary and Apply (which places them after the kept drives)
  // read it.
  std::stable_partition(proposal.begin(), proposal.begin() + kPlannedDrives,
                        [](const LogicalDriveEntry &e) { return e.logical_size != 0; });
  s.physical_drives = engine.GetUnusedDriveCount();
  s.raid = proposal[0].raid;
  for (int i = 0; i < kPlannedDrives && proposal[size_t(i)].logical_size != 0; ++i) {
    LogicalDriveEntry &e = proposal[size_t(i)];
    e.defined = 1; // added in this run
    e.initialise = uint32_t(in.params[5] ? 1 : 0);
    e.stripe_size_kb = e.cache_line_kb = in.stripe_kb;
    s.physical_mb += e.physical_size >> 11;
    s.logical_mb += e.logical_size >> 11;
    ++s.logical_drives;
  }
  // Members of one proposed array should be of one size.
  const DriveGroupList &groups = engine.SavedDriveGroups();
  const DeviceRecordTable &records = engine.Devices().records;
  const int arrays = std::min<int>(in.max_arrays, int(groups.size()));
  for (int g = 0; g < arrays && groups[size_t(g)].count != 0 && !s.sizes_differ; ++g) {
    const DriveGroupEntry &group = groups[size_t(g)];
    const int members = std::min<int>(group.count, int(group.devices.size()));
    const uint32_t first = records[group.devices[0] % kMaxDevices].size;
    for (int m = 1; m < members; ++m) {
      const uint32_t size = records[group.devices[size_t(m)] % kMaxDevices].size;
      if ((size > first ? size - first : first - size) > kMemberSizeTolerance) {
        s.sizes_differ = true;
        break;
      }
    }
  }
  s.spares = engine.GetAutoSpareCount();
  Finish(s, in);
  return s;
}

std::string DifferentSizesText(const std::string &name) {
  return name + " has detected drives of different sizes. Configuration created by this method will not be optimum.\n"
                "You can choose 'Manual Configuration' from 'Welcome' page to create your own optimized configuration.";
}

} // namespace san
