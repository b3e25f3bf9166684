// The groups of a unit: keeping them in step with the logical drives, and
// rendering a group as the descriptor list GETGROUPCONFINFO answers.
#include "sim/cod_config.h"

#include "protocol/bytes.h"

#include <algorithm>

namespace sim {

namespace {

bool isDisk(const Device &d) { return d.kind == DeviceKind::Disk; }

// The pointer aims into the groups vector, so adding or erasing a group can invalidate it.
CodGroup *groupById(Unit &u, uint16_t id) {
  for (auto &g : u.config.groups)
    if (g.id == id) return &g;
  return nullptr;
}

bool isMemberOfAnyDrive(const Unit &u, Address a) {
  for (const auto &d : u.config.drives)
    if (std::find(d.members.begin(), d.members.end(), a) != d.members.end()) return true;
  return false;
}

// One group per logical drive (a scenario's configuration has no groups),
// and a drive on the disks of an earlier one joins its group; the hot
// spares join the first.
bool synthesizeGroups(Unit &u) {
  Configuration &cfg = u.config;
  // Existing groups are left alone, and a unit with neither drives nor spares gets none.
  if (!cfg.groups.empty() || (cfg.drives.empty() && cfg.spares.empty())) return false;
  uint16_t id = 0;
  for (auto &d : cfg.drives) {
    // The first member alone decides whether the drive joins an earlier group. With drive 0 on
    // disks A and B and drive 1 also starting at A, drive 1 finds group 0 and takes its id. A
    // drive without members gets -1 and so a group of its own.
    if (const int home = d.members.empty() ? -1 : groupOfDisk(u, d.members.front()); home >= 0) {
      d.group = cfg.groups[size_t(home)].id;
      continue;
    }
    CodGroup g{id, {}};
    // Disks an earlier group already holds are skipped, so no disk ends up in two groups.
    for (Address a : d.members)
      if (groupOfDisk(u, a) < 0) g.disks.push_back(a);
    d.group = id++;
    cfg.groups.push_back(std::move(g));
  }
  // With spares but no drives there is still a group 0 for the spares to go into.
  if (cfg.groups.empty()) cfg.groups.push_back(CodGroup{0, {}});
  for (Address a : cfg.spares)
    if (groupOfDisk(u, a) < 0) cfg.groups.front().disks.push_back(a);
  return true;
}

void putHead(std::vector<uint8_t> &out, uint8_t type, uint8_t state, uint16_t number, uint32_t size, uint8_t count,
             uint8_t b9, uint8_t b10, uint8_t b11, uint32_t last) {
  // All offsets count from the old end of the buffer, which must grow before the fields are
  // written.
  size_t at = out.size();
  out.resize(at + cod::kHeadSize);
  proto::ByteWriter w(out);
  w.u8(at, type);
  w.u8(at + 1, state);
  w.u16(at + 2, number);
  w.u32(at + 4, size);
  w.u8(at + 8, count);
  w.u8(at + 9, b9);
  w.u8(at + 10, b10);
  w.u8(at + 11, b11);
  w.u32(at + 12, last);
}

// Byte 0 is not written and keeps the zero that resize put there.
void putMember(std::vector<uint8_t> &out, uint8_t state, uint16_t number, uint32_t start) {
  size_t at = out.size();
  out.resize(at + cod::kMemberSize);
  proto::ByteWriter w(out);
  w.u8(at + 1, state);
  w.u16(at + 2, number);
  w.u32(at + 4, start);
}

// The ILDD numbers of a spanned drive: one block of 64 per drive number.
uint16_t illdNumber(const LogicalDrive &d, size_t span) { return uint16_t(cod::kFirstIldd + d.number * 64 + span); }

} // namespace

// Spans use up the members in order: with two spans of 2 disks over A, B, C, D, the first span's
// start and length go to A and B, the second's to C and D. If the members run out early, the list
// just ends there.
std::vector<Extent> driveExtents(const LogicalDrive &d) {
  std::vector<Extent> out;
  if (d.spans.empty()) {
    for (Address a : d.members) out.push_back(Extent{a, d.memberStart, d.memberBlocks});
    return out;
  }
  size_t next = 0;
  for (const auto &s : d.spans)
    for (uint8_t k = 0; k < s.disks && next < d.members.size(); ++k) out.push_back(Extent{d.members[next++], s.start, s.length});
  return out;
}

// Ranges are half-open, so blocks 0-99 and a range starting at 100 do not overlap. The sums are
// 64-bit because start plus length could wrap in 32.
bool extentsOverlap(const Extent &a, const Extent &b) {
  return a.disk == b.disk && uint64_t(a.start) < uint64_t(b.start) + b.length && uint64_t(b.start) < uint64_t(a.start) + a.length;
}

// Channel 1, target 3 gives kFirstPdd + 131.
uint16_t raidDeviceNumber(Address a) { return uint16_t(cod::kFirstPdd + a.channel * 128 + a.target); }

// Returns the position in the groups vector, not the group's id, or -1 if no group holds the disk.
int groupOfDisk(const Unit &u, Address a) {
  for (size_t i = 0; i < u.config.groups.size(); ++i) {
    const auto &disks = u.config.groups[i].disks;
    if (std::find(disks.begin(), disks.end(), a) != disks.end()) return int(i);
  }
  return -1;
}

// Only the reported value differs; the stored state stays online.
uint8_t reportedDeviceState(const Unit &u, const Device &d) {
  if (d.kind == DeviceKind::Disk && d.state == pd::kOnline && groupOfDisk(u, d.addr) < 0) return pd::kUnconfigured;
  return d.state;
}

uint16_t groupCount(const Unit &u) {
  const Configuration &cfg = u.config;
  if (!cfg.groups.empty()) return uint16_t(cfg.groups.size());
  return uint16_t(cfg.drives.empty() ? (cfg.spares.empty() ? 0 : 1) : cfg.drives.size());
}

// Returns true if a device state, the groups, the spares or a drive's group id changed. The steps
// depend on their order: spares and device states are derived from the final group membership.
bool settleConfiguration(Unit &u) {
  // The copy must precede synthesizeGroups, which already alters groups and drives.
  Configuration before = u.config;
  std::vector<uint8_t> statesBefore;
  for (const auto &d : u.devices) statesBefore.push_back(d.state);

  Configuration &cfg = u.config;
  synthesizeGroups(u);
  // A drive's disks belong to its group (a hot spare that took a failed
  // member's place moves with it).
  for (const auto &d : cfg.drives) {
    CodGroup *home = groupById(u, d.group);
    if (!home) {
      cfg.groups.push_back(CodGroup{d.group, {}});
      home = &cfg.groups.back();
    }
    for (Address a : d.members) {
      if (std::find(home->disks.begin(), home->disks.end(), a) != home->disks.end()) continue;
      // Removing the disk from every group before adding it keeps it in one group only. Disks
      // already at home are skipped above, which preserves their order.
      for (auto &g : cfg.groups) std::erase(g.disks, a);
      groupById(u, d.group)->disks.push_back(a);
    }
  }
  // Emptied groups go only after all drives are placed. The remaining ids are not renumbered, so
  // an id can differ from its position.
  std::erase_if(cfg.groups, [](const CodGroup &g) { return g.disks.empty(); });

  // The spare list is rebuilt from the groups and device states; a disk that is a drive member is
  // left out even if its state says hot spare.
  cfg.spares.clear();
  for (const auto &g : cfg.groups)
    for (Address a : g.disks)
      if (const Device *dev = u.device(a); dev && dev->state == pd::kHotSpare && !isMemberOfAnyDrive(u, a))
        cfg.spares.push_back(a);
  // A disk outside every group is a working disk; page 5 reports it
  // unconfigured (reportedDeviceState).
  for (auto &dev : u.devices) {
    if (!isDisk(dev)) continue;
    bool configured = groupOfDisk(u, dev.addr) >= 0;
    if (dev.state == pd::kUnconfigured || (!configured && (dev.state == pd::kHotSpare || dev.state == pd::kSpare61)))
      dev.state = pd::kOnline;
  }

  bool changed = false;
  // Comparing by index works because nothing here adds, removes or reorders devices.
  for (size_t i = 0; i < u.devices.size(); ++i) changed = changed || statesBefore[i] != u.devices[i].state;
  auto sameGroups = [](const std::vector<CodGroup> &a, const std::vector<CodGroup> &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i].id != b[i].id || a[i].disks != b[i].disks) return false;
    return true;
  };
  changed = changed || !sameGroups(before.groups, cfg.groups) || before.spares != cfg.spares;
  for (size_t i = 0; i < cfg.drives.size(); ++i) changed = changed || before.drives[i].group != cfg.drives[i].group;
  return changed;
}

namespace {

// A member address with no device behind it reads as dead.
uint8_t stateOf(Unit &u, Address a) {
  const Device *dev = u.device(a);
  return dev ? dev->state : pd::kDead;
}

void putPdd(std::vector<uint8_t> &out, Unit &u, Address a) {
  const Device *dev = u.device(a);
  putHead(out, cod::kPddType, stateOf(u, a), raidDeviceNumber(a), dev ? dev->blocks : 0, 0, a.channel, a.target, 0, 0);
}

// Span s of a spanned drive as an intermediate device over its disks.
void putIldd(std::vector<uint8_t> &out, Unit &u, const LogicalDrive &d, size_t s) {
  // Skips the members of earlier spans: with 3 disks per span, span 2 starts at member 6.
  size_t next = 0;
  for (size_t k = 0; k < s; ++k) next += d.spans[k].disks;
  const DriveSpan &span = d.spans[s];
  // The size is the raw total with no deduction for redundancy: 4 disks of 1000 blocks give 4000.
  putHead(out, d.raid, 1, illdNumber(d, s), uint32_t(uint64_t(span.disks) * span.length), span.disks, d.stripeCode,
          d.cacheLineCode, d.writeBack ? 0x10 : 0, span.length);
  for (uint8_t k = 0; k < span.disks && next < d.members.size(); ++k, ++next)
    putMember(out, stateOf(u, d.members[next]), raidDeviceNumber(d.members[next]), span.start);
}

void putXldd(std::vector<uint8_t> &out, Unit &u, const LogicalDrive &d) {
  bool spanned = !d.spans.empty();
  uint8_t count = uint8_t(spanned ? d.spans.size() : d.members.size());
  // A write-back, initialized drive gives 0x90.
  const uint8_t flags = uint8_t((d.writeBack ? 0x10 : 0) | (d.initialized ? 0x80 : 0));
  putHead(out, spanned ? cod::kSpannedType : d.raid, d.state, d.number, d.blocks(), count, d.stripeCode,
          d.cacheLineCode, flags, d.memberBlocks);
  // A spanned drive lists its spans by ILDD number, any other drive its disks directly.
  if (spanned)
    for (size_t s = 0; s < d.spans.size(); ++s) putMember(out, 1, illdNumber(d, s), d.spans[s].start);
  else
    for (Address a : d.members) putMember(out, stateOf(u, a), raidDeviceNumber(a), d.memberStart);
}

} // namespace

std::optional<std::vector<uint8_t>> groupDescriptors(Unit &u, size_t n) {
  // Settling comes first because it can create or drop groups, and n is a position in the settled
  // list.
  settleConfiguration(u);
  if (n >= u.config.groups.size()) return std::nullopt;
  const CodGroup &g = u.config.groups[n];
  std::vector<const LogicalDrive *> drives;
  for (const auto &d : u.config.drives)
    if (d.group == g.id) drives.push_back(&d);
  // Sorting pointers orders the output by drive number without reordering the configuration.
  std::sort(drives.begin(), drives.end(), [](auto *a, auto *b) { return a->number < b->number; });

  std::vector<uint8_t> out;
  for (Address a : g.disks) putPdd(out, u, a);
  for (const LogicalDrive *d : drives)
    for (size_t s = 0; s < d->spans.size(); ++s) putIldd(out, u, *d, s);
  for (const LogicalDrive *d : drives) putXldd(out, u, *d);
  return out;
}

// The number's range picks the kind: logical drives below kMaxDrives, then spans up to kLastIldd,
// then disks. A disk in no group yields nullopt.
std::optional<std::vector<uint8_t>> deviceDescriptor(Unit &u, uint16_t number) {
  settleConfiguration(u);
  std::vector<uint8_t> out;
  if (number < cod::kMaxDrives) {
    const LogicalDrive *d = u.drive(number);
    if (!d) return std::nullopt;
    putXldd(out, u, *d);
    return out;
  }
  if (number <= cod::kLastIldd) {
    for (const auto &d : u.config.drives)
      for (size_t s = 0; s < d.spans.size(); ++s)
        if (illdNumber(d, s) == number) {
          putIldd(out, u, d, s);
          return out;
        }
    return std::nullopt;
  }
  for (const auto &g : u.config.groups)
    for (Address a : g.disks)
      if (raidDeviceNumber(a) == number) {
        putPdd(out, u, a);
        return out;
      }
  return std::nullopt;
}

} // namespace sim
