// The configuration commands of the simulated controller: a request's
// descriptor list is read and checked as a whole (devices, numbers, RAID
// levels, extents on the disks) before anything changes.
#include "sim/cod_config.h"
#include "sim/commands.h"
#include "sim/operations.h"

#include "protocol/bytes.h"

#include <algorithm>
#include <map>
#include <set>

namespace sim {

using namespace cod::st;

namespace {

struct Member {
  uint16_t number = 0;
  uint32_t start = 0;
};

struct Descriptor {
  uint8_t type = 0, state = 0;
  uint16_t number = 0;
  uint32_t size = 0;
  uint8_t b9 = 0, b10 = 0, b11 = 0;  // PDD: channel, target; else stripe, cache line, write cache
  uint32_t last = 0;                 // PDD: start; else blocks used on each member
  std::vector<Member> members;
};

struct Request {
  std::vector<Descriptor> pdds, ildds, xldds;
};

bool isIldd(uint16_t n) { return n >= cod::kFirstIldd && n <= cod::kLastIldd; }

// Reads the list; every head and member must lie inside the data, and the
// sections come in order: PDDs, ILDDs, XLDDs.
uint16_t parseList(std::span<const uint8_t> data, Request &out) {
  proto::ByteReader r(data);
  size_t at = 0;
  int section = 0;
  while (at < data.size()) {
    if (data.size() - at < cod::kHeadSize) return kBadField;
    Descriptor d;
    d.type = r.u8(at);
    d.state = r.u8(at + 1);
    d.number = r.u16(at + 2);
    d.size = r.u32(at + 4);
    d.b9 = r.u8(at + 9);
    d.b10 = r.u8(at + 10);
    d.b11 = r.u8(at + 11);
    d.last = r.u32(at + 12);
    at += cod::kHeadSize;
    std::vector<Descriptor> *into = nullptr;
    if (d.type == cod::kPddType && section == 0) {
      into = &out.pdds;
    } else {
      if (isIldd(d.number) && section <= 1) section = 1, into = &out.ildds;
      else if (d.number < cod::kMaxDrives) section = 2, into = &out.xldds;
      else return kBadField;
      uint8_t count = r.u8(at - cod::kHeadSize + 8);
      if (count == 0 || (data.size() - at) / cod::kMemberSize < count) return kBadField;
      for (uint8_t k = 0; k < count; ++k, at += cod::kMemberSize)
        d.members.push_back(Member{r.u16(at + 2), r.u32(at + 4)});
    }
    into->push_back(std::move(d));
  }
  return 0;
}

bool validCodes(const Descriptor &d) { return d.b9 >= 5 && d.b9 <= 12 && d.b10 >= 5 && d.b10 <= 8; }

class Builder {
public:
  Builder(Unit &u, CodGroup *target) : u_(u), target_(target) {}

  uint16_t check(const Request &req) {
    for (const auto &p : req.pdds)
      if (uint16_t rc = checkPdd(p)) return rc;
    for (const auto &i : req.ildds)
      if (uint16_t rc = checkIldd(i)) return rc;
    for (const auto &x : req.xldds)
      if (uint16_t rc = checkXldd(x)) return rc;
    if (u_.config.drives.size() + drives_.size() > cod::kMaxDrives) return kTooManyDrives;
    return 0;
  }

  void apply(const Request &req) {
    Configuration &cfg = u_.config;
    if (!target_) {
      uint16_t id = 0;
      for (const auto &g : cfg.groups) id = std::max<uint16_t>(id, uint16_t(g.id + 1));
      cfg.groups.push_back(CodGroup{id, {}});
      target_ = &cfg.groups.back();
    }
    for (const auto &p : req.pdds) {
      Address a{p.b9, p.b10, 0};
      target_->disks.push_back(a);
      Device *dev = u_.device(a);
      dev->state = p.state == pd::kHotSpare || p.state == pd::kSpare61 || p.state == pd::kDead ? p.state : pd::kOnline;
    }
    for (auto &d : drives_) {
      d.group = target_->id;
      cfg.drives.push_back(d);
    }
    settleConfiguration(u_);
  }

private:
  uint16_t checkPdd(const Descriptor &p) {
    Address a{p.b9, p.b10, 0};
    const Device *dev = u_.device(a);
    if (!dev || dev->kind != DeviceKind::Disk || !dev->present || dev->state == pd::kDead) return kNotAvailable;
    if (groupOfDisk(u_, a) >= 0 || !newDisks_.insert(a).second) return kAlreadyUsed;
    if (!requestDisks_.emplace(p.number, a).second) return kAlreadyUsed;
    if (p.state != pd::kOnline && p.state != pd::kHotSpare && p.state != pd::kSpare61 && p.state != pd::kDead &&
        p.state != pd::kUnconfigured)
      return kBadField;
    requestStates_[a] = p.state;
    return 0;
  }

  // A member naming a physical device: one of the request's, or one the
  // target group already holds.
  uint16_t resolveDisk(uint16_t number, Address &out) {
    if (auto it = requestDisks_.find(number); it != requestDisks_.end()) {
      out = it->second;
      auto st = requestStates_.find(out);
      return st->second == pd::kOnline || st->second == pd::kUnconfigured ? 0 : kNotAvailable;
    }
    if (target_)
      for (Address a : target_->disks)
        if (raidDeviceNumber(a) == number) {
          out = a;
          const Device *dev = u_.device(a);
          return dev && dev->state == pd::kOnline ? 0 : kNotAvailable;
        }
    return kUndefinedDevice;
  }

  uint16_t checkIldd(const Descriptor &i) {
    if (!validCodes(i) || !spanFits(i.type, i.members.size())) return kBadField;
    if (ildds_.count(i.number)) return kAlreadyUsed;
    Span span{i.type, i.b9, i.b10, i.b11, i.last, i.members.front().start, {}};
    for (const auto &m : i.members) {
      Address a;
      if (uint16_t rc = resolveDisk(m.number, a)) return rc;
      if (m.start != span.start) return kBadField;
      span.disks.push_back(a);
    }
    ildds_.emplace(i.number, std::move(span));
    return 0;
  }

  uint16_t checkXldd(const Descriptor &x) {
    if (u_.drive(x.number) || std::any_of(drives_.begin(), drives_.end(), [&](auto &d) { return d.number == x.number; }))
      return kBadDeviceNumber;
    if (!validCodes(x) || x.size == 0) return kBadField;
    LogicalDrive d;
    d.number = x.number;
    d.stripeCode = x.b9;
    d.cacheLineCode = x.b10;
    d.writeBack = x.b11 & 0x10;
    d.initialized = x.b11 & 0x80; // the written entry carries the initialised mark
    d.memberBlocks = x.last;
    d.memberStart = x.members.front().start;
    if (x.type == cod::kSpannedType) {
      for (const auto &m : x.members) {
        auto it = ildds_.find(m.number);
        if (it == ildds_.end() || usedIldds_.count(m.number)) return kUndefinedDevice;
        usedIldds_.insert(m.number);
        const Span &s = it->second;
        if (d.spans.empty()) d.raid = s.raid;
        // A member names the span's start, or 0 for it.
        if (s.raid != d.raid || (m.start != s.start && m.start != 0)) return kBadField;
        d.spans.push_back(DriveSpan{uint8_t(s.disks.size()), s.start, s.length});
        d.members.insert(d.members.end(), s.disks.begin(), s.disks.end());
      }
      d.memberBlocks = d.spans.front().length;
      d.memberStart = d.spans.front().start;
    } else {
      if (!spanFits(x.type, x.members.size())) return kBadField;
      d.raid = x.type;
      for (const auto &m : x.members) {
        Address a;
        if (uint16_t rc = resolveDisk(m.number, a)) return rc;
        if (m.start != d.memberStart) return kBadField;
        d.members.push_back(a);
      }
    }
    std::set<Address> distinct(d.members.begin(), d.members.end());
    if (distinct.size() != d.members.size()) return kBadField;
    // Each extent must fit its disk and leave every other drive's alone.
    for (const Extent &e : driveExtents(d)) {
      const Device *dev = u_.device(e.disk);
      if (e.length == 0 || !dev || uint64_t(e.start) + e.length > dev->blocks) return kBadField;
      for (const auto &other : u_.config.drives)
        for (const Extent &o : driveExtents(other))
          if (extentsOverlap(e, o)) return kBadField;
      for (const auto &other : drives_)
        for (const Extent &o : driveExtents(other))
          if (extentsOverlap(e, o)) return kBadField;
    }
    drives_.push_back(std::move(d));
    return 0;
  }

  struct Span {
    uint8_t raid, stripe, cacheLine, writeCache;
    uint32_t length, start;
    std::vector<Address> disks;
  };

  Unit &u_;
  CodGroup *target_;
  std::map<uint16_t, Address> requestDisks_;
  std::map<Address, uint8_t> requestStates_;
  std::set<Address> newDisks_;
  std::map<uint16_t, Span> ildds_;
  std::set<uint16_t> usedIldds_;
  std::vector<LogicalDrive> drives_;
};

uint16_t applyList(Unit &u, CodGroup *target, std::span<const uint8_t> list) {
  Request req;
  if (uint16_t rc = parseList(list, req)) return rc;
  if (req.pdds.empty() && req.xldds.empty()) return kBadField;
  if (req.ildds.size() > 0 && req.xldds.empty()) return kBadField;
  Builder b(u, target);
  if (uint16_t rc = b.check(req)) return rc;
  b.apply(req);
  return 0;
}

// The group holding the physical device of a RAID device number.
CodGroup *groupOfNumber(Unit &u, uint16_t number) {
  for (auto &g : u.config.groups)
    for (Address a : g.disks)
      if (raidDeviceNumber(a) == number) return &g;
  return nullptr;
}

Address diskOfNumber(const CodGroup &g, uint16_t number) {
  for (Address a : g.disks)
    if (raidDeviceNumber(a) == number) return a;
  return Address{};
}

const LogicalDrive *driveUsing(const Unit &u, Address a) {
  for (const auto &d : u.config.drives)
    if (std::find(d.members.begin(), d.members.end(), a) != d.members.end()) return &d;
  return nullptr;
}

bool isIlddOfAnyDrive(const Unit &u, uint16_t number) {
  for (const auto &d : u.config.drives)
    if (number >= cod::kFirstIldd + d.number * 64 && number < cod::kFirstIldd + d.number * 64 + d.spans.size()) return true;
  return false;
}

} // namespace

bool spanFits(uint8_t raid, size_t disks) {
  switch (raid) {
  case 0: return disks >= 1;
  case 1: return disks == 2;
  case 3:
  case 5: return disks >= 3;
  case 6: return disks >= 2;
  case 7: return disks == 1;
  default: return false;
  }
}

uint16_t createConfiguration(Unit &u, std::span<const uint8_t> list) {
  settleConfiguration(u);
  if (u.config.groups.size() >= cod::kMaxGroups) return kTooManyGroups;
  return applyList(u, nullptr, list);
}

uint16_t addConfiguration(Unit &u, uint16_t groupDevice, std::span<const uint8_t> list) {
  settleConfiguration(u);
  // The group is named by one of its disks or by one of its logical drives.
  CodGroup *g = groupOfNumber(u, groupDevice);
  if (!g && groupDevice < cod::kMaxDrives)
    if (const LogicalDrive *d = u.drive(groupDevice))
      for (auto &grp : u.config.groups)
        if (grp.id == d->group) g = &grp;
  if (!g) return kBadGroup;
  return applyList(u, g, list);
}

uint16_t deleteRaidDevice(Unit &u, uint16_t number) {
  settleConfiguration(u);
  if (number < cod::kMaxDrives) {
    auto it = std::find_if(u.config.drives.begin(), u.config.drives.end(), [&](auto &d) { return d.number == number; });
    if (it == u.config.drives.end()) return kBadDeviceNumber;
    u.config.drives.erase(it);
    settleConfiguration(u);
    return 0;
  }
  if (isIldd(number)) return isIlddOfAnyDrive(u, number) ? kTopLevelOnly : kBadDeviceNumber;
  CodGroup *g = groupOfNumber(u, number);
  if (!g) return kBadDeviceNumber;
  Address a = diskOfNumber(*g, number);
  if (driveUsing(u, a)) return kTopLevelOnly;
  std::erase(g->disks, a);
  if (Device *dev = u.device(a); dev && dev->state != pd::kDead) dev->state = pd::kOnline;
  settleConfiguration(u);
  return 0;
}

uint16_t clearConfiguration(Unit &u) {
  settleConfiguration(u);
  u.config.drives.clear();
  for (auto &g : u.config.groups)
    for (Address a : g.disks)
      if (Device *dev = u.device(a); dev && dev->state != pd::kDead) dev->state = pd::kOnline;
  u.config.groups.clear();
  u.config.spares.clear();
  settleConfiguration(u);
  return 0;
}

uint16_t clearGroup(Unit &u, uint16_t groupDevice) {
  settleConfiguration(u);
  CodGroup *g = groupOfNumber(u, groupDevice);
  if (!g) return kBadGroup;
  uint16_t id = g->id;
  std::erase_if(u.config.drives, [&](const LogicalDrive &d) { return d.group == id; });
  for (Address a : g->disks)
    if (Device *dev = u.device(a); dev && dev->state != pd::kDead) dev->state = pd::kOnline;
  g->disks.clear();
  settleConfiguration(u);
  return 0;
}

uint16_t setRaidDeviceState(CommandContext &c, uint16_t number, uint8_t state) {
  Unit &u = c.unit;
  settleConfiguration(u);
  if (number < cod::kMaxDrives || isIldd(number)) return kBadRaidType;
  if (number < cod::kFirstPdd) return kBadDeviceNumber;
  CodGroup *g = groupOfNumber(u, number);
  if (!g) return kNotFound;
  Address a = diskOfNumber(*g, number);
  Device *dev = u.device(a);
  if (!dev) return kNotFound;
  const LogicalDrive *used = driveUsing(u, a);
  switch (state) {
  case pd::kOnline:
    if (!dev->present) return kNotAvailable;
    dev->state = pd::kOnline;
    for (auto &d : u.config.drives) {
      if (std::find(d.members.begin(), d.members.end(), a) == d.members.end()) continue;
      bool allOnline = std::all_of(d.members.begin(), d.members.end(), [&](Address m) {
        const Device *md = u.device(m);
        return md && md->state == pd::kOnline;
      });
      if (allOnline && d.op.kind != OpKind::Rebuild) d.state = ld::kOnline;
    }
    break;
  case pd::kDead:
    if (used) failDrive(u, *dev, c.host.rates, c.nowMs, *logger(u));
    else dev->state = pd::kDead;
    break;
  case pd::kHotSpare:
  case pd::kSpare61:
    if (used) return kPartOfDrive;
    dev->state = state;
    break;
  default: return kBadParameter;
  }
  settleConfiguration(u);
  return 0;
}

namespace {

// One logical drive's layout after an expansion: its members (its own
// first), the blocks used on each from start, and its RAID level.
struct Growth {
  LogicalDrive *drive;
  uint8_t raid;
  std::vector<Address> members;
  uint32_t start, length;
};

// The new disks of an expansion by the request's temporary numbers, in
// request order: each a working disk that no group holds.
uint16_t takeNewDisks(const Unit &u, const std::vector<Descriptor> &pdds, std::map<uint16_t, Address> &byNumber,
                      std::vector<Address> &inOrder) {
  for (const auto &p : pdds) {
    Address a{p.b9, p.b10, 0};
    const Device *dev = u.device(a);
    if (!dev || dev->kind != DeviceKind::Disk || !dev->present || dev->state == pd::kDead) return kNotAvailable;
    if (groupOfDisk(u, a) >= 0 || std::find(inOrder.begin(), inOrder.end(), a) != inOrder.end() ||
        !byNumber.emplace(p.number, a).second)
      return kAlreadyUsed;
    inOrder.push_back(a);
  }
  return 0;
}

// A drive may grow when it is online with one span and no operation
// running, keeps every member it has, gains one at least, its RAID level
// fits the new count and each extent fits its disk.
uint16_t checkGrowth(const Unit &u, const Growth &g) {
  const LogicalDrive &d = *g.drive;
  if (!d.spans.empty()) return kMoreThanOneSpan;
  if (d.op.kind != OpKind::None) return d.op.kind == OpKind::Expand ? kMigrationRunning : kBusy;
  if (d.state == ld::kCritical) return kCritical;
  if (d.state != ld::kOnline) return kNotOnline;
  for (Address a : d.members)
    if (std::find(g.members.begin(), g.members.end(), a) == g.members.end()) return kBadField;
  std::set<Address> distinct(g.members.begin(), g.members.end());
  if (g.members.size() <= d.members.size() || distinct.size() != g.members.size()) return kBadField;
  if (!spanFits(g.raid, g.members.size())) return kBadRaidType;
  for (Address a : g.members) {
    const Device *dev = u.device(a);
    if (!dev || g.length == 0 || uint64_t(g.start) + g.length > dev->blocks) return kTooSmall;
  }
  return 0;
}

// A drive as it lies once the growth is done.
LogicalDrive grown(const Growth &g) {
  LogicalDrive d = *g.drive;
  d.raid = g.raid;
  d.members = g.members;
  d.memberStart = g.start;
  d.memberBlocks = g.length;
  return d;
}

// A logical drive made in the expansion's new space: on disks of the grown
// drives (members named by the group's numbers or the request's temporary
// ones), clear of every other drive's blocks as they will lie.
uint16_t checkAddedDrive(Unit &u, const CodGroup &group, const Descriptor &x,
                         const std::map<uint16_t, Address> &temporary, const std::vector<Growth> &growths,
                         const std::vector<LogicalDrive> &added, LogicalDrive &out) {
  if (x.number >= cod::kMaxDrives || x.type == cod::kSpannedType || !validCodes(x) || x.size == 0 || x.last == 0)
    return kBadField;
  LogicalDrive d;
  d.number = x.number;
  d.raid = x.type;
  d.stripeCode = x.b9;
  d.cacheLineCode = x.b10;
  d.writeBack = x.b11 & 0x10;
  d.initialized = x.b11 & 0x80; // the written entry carries the initialised mark
  d.memberStart = x.members.front().start;
  d.memberBlocks = x.last;
  d.group = group.id;
  for (const auto &m : x.members) {
    Address a{};
    if (auto t = temporary.find(m.number); t != temporary.end()) a = t->second;
    else if (groupOfNumber(u, m.number) == &group) a = diskOfNumber(group, m.number);
    else return kUndefinedDevice;
    bool grownOn = std::any_of(growths.begin(), growths.end(), [&](const Growth &g) {
      return std::find(g.members.begin(), g.members.end(), a) != g.members.end();
    });
    if (!grownOn || m.start != d.memberStart) return kBadField;
    d.members.push_back(a);
  }
  std::set<Address> distinct(d.members.begin(), d.members.end());
  if (distinct.size() != d.members.size()) return kBadField;
  if (!spanFits(d.raid, d.members.size())) return kBadRaidType;
  std::vector<LogicalDrive> others;
  for (const auto &o : u.config.drives)
    if (std::none_of(growths.begin(), growths.end(), [&](const Growth &g) { return g.drive->number == o.number; }))
      others.push_back(o);
  for (const auto &g : growths) others.push_back(grown(g));
  others.insert(others.end(), added.begin(), added.end());
  for (const Extent &e : driveExtents(d)) {
    const Device *dev = u.device(e.disk);
    if (!dev || uint64_t(e.start) + e.length > dev->blocks) return kTooSmall;
    for (const auto &o : others)
      for (const Extent &oe : driveExtents(o))
        if (extentsOverlap(e, oe)) return kBadField;
  }
  out = std::move(d);
  return 0;
}

// The first block of disks that no drive uses once growths are done and
// added made: past the end of every drive that lies on one of them.
uint32_t firstFreeBlock(const Unit &u, const std::vector<Address> &disks, const std::vector<Growth> &growths,
                        const std::vector<LogicalDrive> &added) {
  std::vector<LogicalDrive> after;
  for (const auto &o : u.config.drives)
    if (std::none_of(growths.begin(), growths.end(), [&](const Growth &g) { return g.drive->number == o.number; }))
      after.push_back(o);
  for (const auto &g : growths) after.push_back(grown(g));
  after.insert(after.end(), added.begin(), added.end());
  uint64_t end = 0;
  for (const auto &d : after)
    for (const Extent &e : driveExtents(d))
      if (std::find(disks.begin(), disks.end(), e.disk) != disks.end()) end = std::max(end, uint64_t(e.start) + e.length);
  return uint32_t(std::min<uint64_t>(end, UINT32_MAX));
}

// The new disks join the group online, every drive starts its expansion
// on the simulated clock and the added drives come online.
void startGrowth(CommandContext &c, CodGroup *group, const std::vector<Address> &newDisks, std::vector<Growth> &growths,
                 std::vector<LogicalDrive> added = {}) {
  Unit &u = c.unit;
  if (group)
    for (Address a : newDisks) group->disks.push_back(a);
  // The growths point into the drive table: the added drives join it only
  // after them, since appending may move the table.
  for (auto &g : growths) {
    for (Address a : g.members)
      if (Device *dev = u.device(a)) dev->state = pd::kOnline;
    LogicalDrive &d = *g.drive;
    d.raid = g.raid;
    d.members = g.members;
    d.memberStart = g.start;
    d.memberBlocks = g.length;
    const uint32_t rate = c.host.rates.expand;
    const uint64_t duration = rate ? uint64_t(d.blocks()) * 1000 / rate + 1 : UINT64_MAX / 4;
    d.op = Operation{OpKind::Expand, c.nowMs, c.nowMs + duration, {}};
  }
  for (auto &d : added) u.config.drives.push_back(std::move(d));
  settleConfiguration(u);
}

CodGroup *groupById(Unit &u, uint16_t id) {
  for (auto &grp : u.config.groups)
    if (grp.id == id) return &grp;
  return nullptr;
}

} // namespace

uint16_t expandDrives(CommandContext &c, uint16_t drive, std::span<const uint8_t> list) {
  Unit &u = c.unit;
  settleConfiguration(u);
  Request req;
  if (uint16_t rc = parseList(list, req)) return rc;
  if (!req.ildds.empty() || req.xldds.empty()) return kBadField;
  if (std::none_of(req.xldds.begin(), req.xldds.end(), [&](auto &x) { return x.number == drive; }))
    return kUndefinedDevice;
  // Members name disks of the drive's group (its own, or hot spares) or the
  // request's new disks, whose physical records come first.
  std::map<uint16_t, Address> temporary;
  std::vector<Address> newDisks;
  if (uint16_t rc = takeNewDisks(u, req.pdds, temporary, newDisks)) return rc;
  std::vector<Growth> growths;
  std::vector<const Descriptor *> newDrives;
  CodGroup *group = nullptr;
  for (const auto &x : req.xldds) {
    LogicalDrive *d = u.drive(x.number);
    if (!d) {
      newDrives.push_back(&x);
      continue;
    }
    if (!d->spans.empty() || x.type == cod::kSpannedType) return kMoreThanOneSpan;
    CodGroup *g = groupById(u, d->group);
    if (group && g != group) return kBadField;
    group = g;
    Growth growth{d, x.type, {}, x.members.front().start, x.last};
    for (const auto &m : x.members) {
      Address a;
      if (auto t = temporary.find(m.number); t != temporary.end()) {
        a = t->second;
      } else {
        auto known = g ? std::find_if(g->disks.begin(), g->disks.end(),
                                      [&](Address k) { return raidDeviceNumber(k) == m.number; })
                       : std::vector<Address>::iterator{};
        if (!g || known == g->disks.end()) return kNotConfigured;
        a = *known;
        const Device *dev = u.device(a);
        bool member = std::find(d->members.begin(), d->members.end(), a) != d->members.end();
        if (!member && (!dev || dev->state != pd::kHotSpare)) return kNotSpare;
      }
      growth.members.push_back(a);
    }
    if (uint16_t rc = checkGrowth(u, growth)) return rc;
    growths.push_back(std::move(growth));
  }
  // Drives made in the new space need a grown drive's group.
  if (growths.empty()) return kUndefinedDevice;
  std::vector<LogicalDrive> added;
  for (const Descriptor *x : newDrives) {
    if (!group) return kUndefinedDevice;
    if (std::any_of(added.begin(), added.end(), [&](const LogicalDrive &a) { return a.number == x->number; }))
      return kBadDeviceNumber;
    LogicalDrive d;
    if (uint16_t rc = checkAddedDrive(u, *group, *x, temporary, growths, added, d)) return rc;
    added.push_back(std::move(d));
  }
  if (u.config.drives.size() + added.size() > cod::kMaxDrives) return kTooManyDrives;
  startGrowth(c, group, newDisks, growths, std::move(added));
  return 0;
}

uint16_t growArray(CommandContext &c, uint16_t disk, std::span<const uint8_t> data) {
  Unit &u = c.unit;
  settleConfiguration(u);
  CodGroup *group = groupOfNumber(u, disk);
  if (!group) return kNotFound;
  // Count, three zero bytes and the new disks' records; count, three zero
  // bytes and the drives' records: each count is checked against the
  // bytes before the records are read.
  if (data.size() < 4 || data[0] == 0) return kBadField;
  const size_t pddBytes = size_t(data[0]) * cod::kHeadSize, drivesAt = 4 + pddBytes + 4;
  if (data.size() <= drivesAt) return kBadField;
  Request disks, drives;
  if (uint16_t rc = parseList(data.subspan(4, pddBytes), disks)) return rc;
  if (uint16_t rc = parseList(data.subspan(drivesAt), drives)) return rc;
  if (disks.pdds.size() != data[0] || !drives.pdds.empty() || !drives.ildds.empty() ||
      drives.xldds.size() != data[4 + pddBytes])
    return kBadField;
  std::map<uint16_t, Address> temporary;
  std::vector<Address> newDisks;
  if (uint16_t rc = takeNewDisks(u, disks.pdds, temporary, newDisks)) return rc;
  // The controller lays each drive on all of the array's disks, its own
  // first, from the start it had.
  std::vector<Growth> growths;
  std::vector<const Descriptor *> newDrives;
  for (const auto &x : drives.xldds) {
    LogicalDrive *d = u.drive(x.number);
    if (!d) {
      newDrives.push_back(&x);
      continue;
    }
    if (d->group != group->id) return kUndefinedDevice;
    Growth growth{d, x.type, d->members, d->memberStart, x.last};
    growth.members.insert(growth.members.end(), newDisks.begin(), newDisks.end());
    if (x.members.size() != growth.members.size()) return kBadField;
    if (uint16_t rc = checkGrowth(u, growth)) return rc;
    growths.push_back(std::move(growth));
  }
  // A drive of a number not in use is made in the new space: the
  // controller lays it on the first grown drive's disks, after every block
  // used on them once the growth is done.
  if (growths.empty()) return kUndefinedDevice;
  std::vector<LogicalDrive> added;
  for (const Descriptor *x : newDrives) {
    if (std::any_of(added.begin(), added.end(), [&](const LogicalDrive &a) { return a.number == x->number; }))
      return kBadDeviceNumber;
    const std::vector<Address> &disks = growths.front().members;
    if (x->members.size() != disks.size()) return kBadField;
    const uint32_t start = firstFreeBlock(u, disks, growths, added);
    Descriptor placed = *x;
    for (size_t m = 0; m < disks.size(); ++m) {
      const auto t = std::find_if(temporary.begin(), temporary.end(), [&](const auto &e) { return e.second == disks[m]; });
      placed.members[m] = Member{t != temporary.end() ? t->first : raidDeviceNumber(disks[m]), start};
    }
    LogicalDrive d;
    if (uint16_t rc = checkAddedDrive(u, *group, placed, temporary, growths, added, d)) return rc;
    added.push_back(std::move(d));
  }
  if (u.config.drives.size() + added.size() > cod::kMaxDrives) return kTooManyDrives;
  startGrowth(c, group, newDisks, growths, std::move(added));
  return 0;
}

// The controller moves the drives of the array down its disks, in the order
// they lie, so that the array's free blocks become one piece at the end of
// every disk. Each drive that moves runs the move on the simulated clock
// as an expansion does; the layout answers at once in its final form.
uint16_t defragmentArray(CommandContext &c, uint16_t drive) {
  Unit &u = c.unit;
  settleConfiguration(u);
  const LogicalDrive *named = u.drive(drive);
  if (!named) return kUndefinedDevice;
  std::vector<LogicalDrive *> drives;
  for (auto &d : u.config.drives)
    if (d.group == named->group) drives.push_back(&d);
  for (const LogicalDrive *d : drives) {
    if (!d->spans.empty()) return kMoreThanOneSpan;
    if (d->op.kind != OpKind::None) return d->op.kind == OpKind::Expand ? kMigrationRunning : kBusy;
    if (d->state == ld::kCritical) return kCritical;
    if (d->state != ld::kOnline) return kNotOnline;
  }
  std::stable_sort(drives.begin(), drives.end(),
                   [](const LogicalDrive *a, const LogicalDrive *b) { return a->memberStart < b->memberStart; });
  // The first free block of each disk as the drives before settle. A drive
  // never moves up: the one before it on a disk ended at or below its start.
  std::map<Address, uint32_t> next;
  const uint32_t rate = c.host.rates.expand;
  for (LogicalDrive *d : drives) {
    uint32_t start = 0;
    for (Address a : d->members) start = std::max(start, next[a]);
    if (start != d->memberStart) {
      d->memberStart = start;
      const uint64_t duration = rate ? uint64_t(d->blocks()) * 1000 / rate + 1 : UINT64_MAX / 4;
      d->op = Operation{OpKind::Expand, c.nowMs, c.nowMs + duration, {}};
    }
    for (Address a : d->members) next[a] = start + d->memberBlocks;
  }
  return 0;
}

} // namespace sim
