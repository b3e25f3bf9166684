/*
 * Works out what expanding an array yields and builds the requests for it. For the automatic
 * choice, ChooseExpansionArray settles the target and PickExpansionDrives fills in the new drives
 * and the resulting member count, which ExpansionCapacity then needs to compute the added blocks.
 * The remaining functions serve manual selection: they count and sum flag arrays indexed by
 * logical drive or device, and pack the chosen entries into fixed-size request blocks. Results go
 * into the caller's records or return values; nothing is kept here between calls.
 */
#include "clients/host/engine/online_expansion.h"

#include <algorithm>

#include "clients/common/engine/raid_arithmetic.h"
#include "clients/host/engine/engine_types.h"

namespace host {
namespace {

constexpr size_t kRequestDrives = 8, kRequestLogicalDrives = 16;
constexpr int kMaxRaidMembers = 8;

// Rounds down. Member sizes are in blocks and go through this before they are compared with a
// CDiskItem size, which is used unshifted.
uint32_t Mb(uint32_t blocks) { return blocks >> kSizeShift; }

// Rows are always kDriveItemTargets wide, however many targets the view reports. There is no
// bounds check here, so loops must stay within Channels and Targets.
const CDiskItem &Item(const DriveTableView &t, int channel, int target) {
  return (*t.items)[size_t(channel) * kDriveItemTargets + size_t(target)];
}

// The view's drive table is 6 channels of 126 targets at most.
int Channels(const DriveTableView &t) { return std::clamp(t.channels, 0, int(kDriveItems / kDriveItemTargets)); }
int Targets(const DriveTableView &t) { return std::clamp(t.targets, 0, int(kDriveItemTargets)); }

// A drive nothing holds: its device flags say unconfigured, and the
// configuration read puts it in no array and no group (the flags lag
// behind another client's write until the next scan; a drive whose
// logical drive was deleted stays in its group, and the controller
// refuses it as used).
bool Free(const DriveTableView &t, const CDiskItem &d) {
  return d.state == kDriveUnconfigured && d.array < 0 && !(t.grouped && t.grouped(d.channel, d.target));
}

} // namespace

// Needs x.resulting_count set beforehand. Example: a RAID 5 drive of 3000 physical blocks on 3
// members of 1000, grown to 4, takes 2 x 3000 x 4 / 3 / 3 = 2666 blocks, so the expansion adds
// 4000 - 2666 = 1334.
uint32_t ExpansionCapacity(ExpandArrayInfo &x, std::span<const LogicalDriveSpan> drives, LdPlanTable *plan) {
  if (x.target_array >= x.member_size.size()) return 0;
  const uint64_t n = x.resulting_count;
  // Signed, because the subtractions below may take it under zero before the final clamp.
  int64_t capacity = int64_t(uint64_t(x.member_size[x.target_array]) * n);
  for (size_t i = 0; i < drives.size(); ++i) {
    const LogicalDriveSpan &d = drives[i];
    if (d.span_count == 0 || d.array != x.target_array) continue;
    const uint8_t raid = d.raid & common::kRaidCodeMask;
    uint64_t space = d.physical_size;
    if (common::IsParityRaid(raid)) {
      const uint64_t m = d.member_count;
      // Multiplies before dividing to lose less to truncation; the condition keeps both divisors,
      // m and n - 1, from being zero.
      if (m != 0 && n >= 2) space = (m - 1) * uint64_t(d.physical_size) * n / m / (n - 1);
      const uint32_t stored = uint32_t(std::min<uint64_t>(space, UINT32_MAX));
      if (plan && i < plan->size()) (*plan)[i].raw_size = stored;
    }
    // Overwritten by each logical drive on the array, whatever its RAID level, so the highest
    // position remains. With none on the array the old value stays.
    x.last_logical_drive = uint8_t(i);
    capacity -= int64_t(space);
  }
  return uint32_t(std::clamp<int64_t>(capacity, 0, UINT32_MAX));
}

bool HasFreeDriveOfSize(const DriveTableView &t, uint32_t size) {
  if (!t.items) return false;
  for (int c = 0; c < Channels(t); ++c)
    for (int target = 0; target < Targets(t); ++target) {
      const CDiskItem &d = Item(t, c, target);
      if (Free(t, d) && d.size >= Mb(size)) return true;
    }
  return false;
}

void PickExpansionDrives(ExpandArrayInfo &x, const DriveTableView &t) {
  x.added_count = 0;
  // On this return no drives are added, but resulting_count keeps its earlier value.
  if (!t.items || x.target_array >= x.member_size.size()) return;
  const uint32_t members = x.member_count[x.target_array];
  // The comparison comes before the subtraction so that an array already at or over the limit gets
  // 0 instead of wrapping round. With a limit of 8 and 3 members there is room for 5.
  const uint32_t room = uint32_t(std::max(t.max_array_drives, 0)) > members ? uint32_t(t.max_array_drives) - members : 0;
  const uint32_t limit = std::min<uint32_t>(room, uint32_t(x.added_slots.size()));
  for (int c = 0; c < Channels(t) && x.added_count < limit; ++c)
    for (int target = 0; target < Targets(t) && x.added_count < limit; ++target) {
      const CDiskItem &d = Item(t, c, target);
      if (!Free(t, d) || d.size < Mb(x.member_size[x.target_array])) continue;
      // Slot numbers count by the view's own targets per channel, unlike the fixed row width in
      // Item: with 15 targets, channel 1 target 2 is slot 17.
      x.added_slots[x.added_count++] = uint16_t(c * t.targets + target);
    }
  x.resulting_count = x.added_count + members;
}

// With no expandable arrays the record is left untouched, target included.
void ChooseExpansionArray(ExpandArrayInfo &x, const DriveTableView &t) {
  const size_t count = std::min<size_t>(x.expandable_count, x.expandable_arrays.size());
  if (count == 0) return;
  auto usable = [&](size_t i) {
    const uint8_t a = x.expandable_arrays[i];
    return a < x.member_size.size() && HasFreeDriveOfSize(t, x.member_size[a]);
  };
  size_t best = 0;
  while (best < count && !usable(best)) ++best;
  // When no array has a fitting drive the first is still made the target, and PickExpansionDrives
  // then adds none.
  if (best == count) best = 0;
  for (size_t i = best + 1; i < count; ++i) {
    const uint8_t a = x.expandable_arrays[i], b = x.expandable_arrays[best];
    // The strict comparison keeps the earlier array on a tie: member counts 5, 3, 3, all usable,
    // choose the second. usable comes last because it scans the drive table.
    if (a < x.member_count.size() && b < x.member_count.size() && x.member_count[a] < x.member_count[b] && usable(i))
      best = i;
  }
  x.target_array = x.expandable_arrays[best];
  PickExpansionDrives(x, t);
}

bool IsUsableForExpansion(const ExpansionDevice &d) {
  return d.configuration == 0 && d.size != 0 && (!d.present || d.state == 16 || d.state == 4);
}

int OnSameSingleArray(std::span<const LogicalDriveSpan> spans, int a, int b) {
  if (a < 0 || b < 0 || size_t(a) >= spans.size() || size_t(b) >= spans.size()) return 0;
  const LogicalDriveSpan &x = spans[size_t(a)], &y = spans[size_t(b)];
  return x.span_count == 1 && y.span_count == 1 && x.array == y.array ? 1 : 0;
}

int CountSelectedDrives(const DriveSelection &drives) {
  int count = 0;
  for (int32_t flag : drives) {
    // The count rises just for set flags, and the loop ends at the number of drives a request can
    // carry. CountSelections has no such cap.
    if (flag && ++count == int(kRequestDrives)) break;
  }
  return count;
}

uint32_t RaidPhysicalCapacity(uint32_t code, uint32_t size, int32_t members) {
  if (members <= 0 || members > kMaxRaidMembers) return 0;
  // Also protects the RAID 3 and 5 case below from dividing by members - 1 = 0.
  if (members == 1 && code != common::kRaidJbod) return 0;
  switch (code) {
  case common::kRaid1:
  case common::kRaid0Plus1: return common::MultiplySizes(size, 2);
  case common::kRaid3:
  // The division truncates first: 1000 over 4 members gives 4 x 333 = 1332.
  case common::kRaid5: return common::MultiplySizes(uint32_t(members), size / uint32_t(members - 1));
  default: return size;
  }
}

void CountSelections(const LogicalDriveSelection &lds, const DriveSelection &drives, int32_t &ld_count,
                     int32_t &drive_count) {
  ld_count = int32_t(std::count_if(lds.begin(), lds.end(), [](int32_t f) { return f != 0; }));
  drive_count = int32_t(std::count_if(drives.begin(), drives.end(), [](int32_t f) { return f != 0; }));
}

LogicalDriveSums SumLogicalDriveCapacities(const LdPlanTable &plan, const LogicalDriveSelection &lds) {
  LogicalDriveSums s;
  // Sizes are converted per drive before adding, so each one's fraction of a MB is dropped and a
  // sum can fall below the converted total.
  for (size_t i = 0; i < lds.size() && i < plan.size() && plan[i].logical_size != 0; ++i) {
    const bool selected = lds[i] != 0;
    (selected ? s.selected_logical : s.unselected_logical) += Mb(plan[i].logical_size);
    (selected ? s.selected_physical : s.unselected_physical) += Mb(plan[i].raw_size);
  }
  return s;
}

DriveSums SumUsableDriveCapacities(std::span<const ExpansionDevice> devices, const DriveSelection &drives) {
  DriveSums s;
  for (size_t i = 0; i < devices.size() && i < drives.size(); ++i) {
    // A device that is not usable counts in neither sum, even when its flag is set.
    if (!IsUsableForExpansion(devices[i])) continue;
    (drives[i] ? s.selected : s.unselected) += Mb(devices[i].size);
  }
  return s;
}

// Channel and target pairs fill bytes 8 to 23 and logical drive numbers bytes 28 to 43, each list
// preceded by its count at 0 and 24. Entries beyond 8 drives or 16 logical drives are dropped
// silently, and the counts match what was stored.
std::array<uint8_t, 44> MoveCloneRequest(std::span<const uint8_t> logical_drives,
                                         std::span<const SelectedDrive> drives) {
  std::array<uint8_t, 44> r{};
  const size_t n = std::min(drives.size(), kRequestDrives);
  r[0] = uint8_t(n);
  for (size_t i = 0; i < n; ++i) {
    r[8 + 2 * i] = drives[i].channel;
    r[9 + 2 * i] = drives[i].target;
  }
  const size_t k = std::min(logical_drives.size(), kRequestLogicalDrives);
  r[24] = uint8_t(k);
  for (size_t i = 0; i < k; ++i) r[28 + i] = logical_drives[i];
  return r;
}

std::array<uint8_t, 73> MigrationRequest(std::span<const MigratedDrive> logical_drives,
                                         std::span<const SelectedDrive> drives) {
  std::array<uint8_t, 73> r{};
  const size_t n = std::min(drives.size(), kRequestDrives);
  r[0] = uint8_t(n);
  for (size_t i = 0; i < n; ++i) {
    r[8 + 2 * i] = drives[i].channel;
    r[9 + 2 * i] = drives[i].target;
  }
  const size_t k = std::min(logical_drives.size(), kRequestLogicalDrives);
  r[24] = uint8_t(k);
  // Entries are three bytes apart and the third stays zero; sixteen of them from byte 25 end
  // exactly at the block's 73 bytes.
  for (size_t i = 0; i < k; ++i) {
    r[25 + 3 * i] = logical_drives[i].number;
    r[26 + 3 * i] = logical_drives[i].raid;
  }
  return r;
}

std::vector<uint8_t> MigrationLevels(uint8_t code) {
  using namespace common;
  switch (code & kRaidCodeMask) {
  case kRaid0:
  case kRaidJbod: return {kRaid0, kRaid3, kRaid5, kRaid0Plus1};
  case kRaid1: return {kRaid1, kRaid3, kRaid5, kRaid0Plus1};
  case kRaid3:
  case kRaid5:
  case kRaid0Plus1: return {kRaid3, kRaid5, kRaid0Plus1};
  default: return {};
  }
}

std::vector<MigratedDrive> MigratedDrives(const LogicalDriveSelection &lds, const NewRaidTable &new_raid) {
  std::vector<MigratedDrive> drives;
  // Stops at the same limit as MigrationRequest, so the request drops none of these entries.
  for (size_t n = 0; n < lds.size() && drives.size() < kRequestLogicalDrives; ++n) {
    if (!lds[n]) continue;
    const int32_t code = new_raid[n];
    // The range check comes before the narrowing; otherwise a code of 261 would turn into 5.
    drives.push_back({uint8_t(n), uint8_t(code >= 0 && code <= 0xFF ? code : 0)});
  }
  return drives;
}

} // namespace host
