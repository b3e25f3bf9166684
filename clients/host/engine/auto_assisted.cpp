// The assisted configuration: drive groups and the raw size each wanted
// logical drive asks for, from the wizard's answers (fault tolerance, RAID
// level, count, capacity share), then the allocation of the entries in the
// arrays' free space. Sizes are computed in 64 bits; one logical drive's
// request is at most a u32.
#include <algorithm>

#include "clients/host/engine/config_engine.h"

namespace host {

namespace {
constexpr uint32_t kPercent = 100;

uint32_t AsRaw(uint64_t blocks) { return common::SaturateBlocks(blocks); }

// size ÷ 100 × share, the way the wizard's share is applied.
uint64_t ShareOf(uint64_t size, uint32_t share) { return size / kPercent * share; }

// RAID code fitted to the free space's drive count: JBOD on one drive,
// RAID 1 on two (other than 0 and 1), RAID 0+1 for 1 and 0 for JBOD on more.
uint8_t FitRaidToDrives(uint8_t raid, uint32_t n) {
  if (n == 1) return kRaidJbod;
  if (n == 2) return raid == kRaid0 || raid == kRaid1 ? raid : kRaid1;
  if (raid == kRaid1) return kRaid0Plus1;
  if (raid == kRaidJbod) return kRaid0;
  return raid;
}
} // namespace

std::vector<ConfigEngine::PlannedEntry> ConfigEngine::PlanAssistedGroups(const SizeGroups &groups, int disk_count,
                                                                        const AutoConfigSettings &settings,
                                                                        uint32_t drive_count, uint8_t &raid) {
  std::vector<PlannedEntry> entries;
  if (groups.empty() || drive_count == 0) return entries;
  const uint32_t share = settings.capacity_share;
  const bool mix = settings_.mix_size_disk != 0;
  const uint32_t L = drive_count;
  // L entries of raw each, numbered from the next number; the last marked
  // used (logical size 1) when marked_last is set.
  auto equal_entries = [&](uint64_t raw, bool marked_last) {
    for (uint32_t k = 0; k < L; ++k)
      entries.push_back(PlannedEntry{AsRaw(raw), marked_last && k + 1 == L ? 1u : 0u, -1, raid});
  };

  if (disk_count == 1) {
    AddDriveGroup({groups[0].slots[0]});
    raid = kRaidJbod;
    entries.push_back(PlannedEntry{AsRaw(ShareOf(groups[0].size, share)), 0, 0, raid});
    return entries;
  }
  if (disk_count == 2) {
    const bool one_size = groups.size() == 1;
    const uint16_t a = groups[0].slots[0], b = one_size ? groups[0].slots[1] : groups[1].slots[0];
    if (one_size) {
      AddDriveGroup({a, b});
      if (raid == kRaidJbod) raid = kRaid0;
      if (raid == kRaid5 || raid == kRaid3) raid = kRaid1;
      equal_entries(ShareOf(2 * uint64_t(groups[0].size), share) / L, false);
    } else if (settings.fault_tolerance != 1 && raid == kRaidJbod) {
      AddDriveGroup({a});
      AddDriveGroup({b});
      entries.push_back(PlannedEntry{AsRaw(ShareOf(groups[0].size, share)), 0, 0, raid});
      entries.push_back(PlannedEntry{AsRaw(ShareOf(groups[1].size, share)), 0, 1, raid});
    } else {
      AddDriveGroup({a, b});
      const uint64_t base = mix ? uint64_t(groups[0].size) + groups[1].size
                                : 2 * uint64_t(std::min(groups[0].size, groups[1].size));
      if (raid == kRaid5 || raid == kRaid3 || raid == kRaidJbod) raid = kRaid1;
      equal_entries(ShareOf(base, share) / L, true);
    }
    return entries;
  }

  if (raid == kRaid1) raid = kRaid0Plus1;
  const int per_array = MaxArrayDrives();
  std::vector<uint16_t> all;
  uint64_t sum = 0;
  uint32_t smallest = groups[0].size;
  for (const SizeGroup &g : groups) {
    all.insert(all.end(), g.slots.begin(), g.slots.end());
    sum += uint64_t(g.size) * g.slots.size();
    smallest = std::min(smallest, g.size);
  }
  if (disk_count <= per_array) {
    AddDriveGroup(all);
    const uint64_t base = mix ? sum : uint64_t(smallest) * uint64_t(disk_count);
    equal_entries(ShareOf(base, share) / L, false);
  } else if (disk_count <= 2 * per_array && groups.size() == 1) {
    // Two arrays of one size: the first half of the entries on the first.
    const uint64_t size = groups[0].size;
    const int h = (disk_count + 1) / 2;
    AddDriveGroup(std::vector<uint16_t>(all.begin(), all.begin() + h));
    AddDriveGroup(std::vector<uint16_t>(all.begin() + h, all.end()));
    const uint32_t first = (L + 1) / 2, second = L - first;
    for (uint32_t k = 0; k < first; ++k)
      entries.push_back(PlannedEntry{AsRaw(ShareOf(size / first * uint64_t(h), share)), k + 1 == first ? 1u : 0u, -1, raid});
    for (uint32_t k = 0; k < second; ++k)
      entries.push_back(
          PlannedEntry{AsRaw(ShareOf(size / second * uint64_t(disk_count - h), share)), k + 1 == second ? 1u : 0u, -1, raid});
  } else {
    AddDriveGroupsOf(all, per_array);
    uint64_t base = 0;
    if (mix) {
      for (const SizeGroup &g : groups) base += ShareOf(g.size, share) * g.slots.size();
    } else {
      for (size_t i = 0; i < all.size(); i += size_t(per_array)) {
        const size_t end = std::min(all.size(), i + size_t(per_array));
        uint32_t group_smallest = usable_sizes_[all[i]];
        for (size_t j = i; j < end; ++j) group_smallest = std::min(group_smallest, usable_sizes_[all[j]]);
        base += uint64_t(group_smallest) * share / kPercent * (end - i);
      }
    }
    equal_entries(base / L, false);
  }
  return entries;
}

void ConfigEngine::AllocateAssisted(std::vector<PlannedEntry> &entries, const AutoConfigSettings &settings,
                                    uint32_t drive_count) {
  // The entries in LdPlan: numbers, requested sizes and the used marks.
  for (size_t k = 0; k < entries.size() && k < size_t(kModelDrives); ++k) {
    LogicalDriveEntry &e = ld_plan[k];
    PlannedEntry &p = entries[k];
    e.number = p.number >= 0 ? uint32_t(p.number) : TakeLogicalDriveNumber();
    e.raw_size = p.raw;
    e.logical_size = p.logical;
    e.raid = p.raid;
    e.write_policy = uint8_t(settings.write_back);
  }
  StartFreshPlan();
  for (uint32_t k = 0; k < entries.size() && k < drive_count && k < uint32_t(kModelDrives); ++k) {
    LogicalDriveEntry &e = ld_plan[k];
    if (e.raw_size == 0 || cursor.free_size == 0) break;
    e.allowed_raid = cursor.allowed_raid;
    const uint64_t free = cursor.free_size;
    uint64_t raw = e.raw_size;
    raw = raw > free ? free : std::min(raw, free / (drive_count - k));
    e.raid = FitRaidToDrives(e.raid, cursor.drive_count);
    const int index = working_model.count;
    if (AllocateLogicalDrive(e.raid, AsRaw(raw), e.write_policy, e.number) != 0) break;
    e.raw_size = working_sizes[size_t(index)].raw;
    e.logical_size = working_sizes[size_t(index)].logical;
    counters.planned_total += e.raw_size;
    SelectFreeSpace();
  }
}

} // namespace host
