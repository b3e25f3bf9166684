/*
 * Moves a unit's devices and logical drives between states on a clock that the caller supplies. A
 * failed or pulled disk is marked dead, taken off the spare list and handed to each drive that
 * holds it, which turns critical or offline and may start a rebuild on a spare. An operation holds
 * just its start and end times, so it finishes when advance is called with a time at or past its
 * end.
 */
#include "sim/operations.h"

#include <algorithm>

namespace sim {

namespace {

uint64_t durationMs(uint32_t blocks, uint32_t rate) {
  // At 50000 blocks a second, 1000000 blocks take 20001 ms; the added 1 keeps a duration above
  // zero. A rate of 0 gives an end that is out of reach in practice, yet leaves room to add the
  // current time without overflow.
  return rate ? uint64_t(blocks) * 1000 / rate + 1 : UINT64_MAX / 4;
}

bool isMember(const LogicalDrive &d, Address a) {
  return std::find(d.members.begin(), d.members.end(), a) != d.members.end();
}

// The logical-drive event that tells of an operation's end (rebuilds end
// with two of their own).
uint32_t endEvent(OpKind kind) {
  switch (kind) {
  case OpKind::Check: return ev::kLdCheckDone;
  case OpKind::Init: return ev::kLdInitDone;
  case OpKind::BackgroundInit: return ev::kLdBgInitDone;
  case OpKind::Expand: return ev::kLdExpandDone;
  case OpKind::Rebuild:
  case OpKind::None: break;
  }
  return 0;
}

bool redundant(const LogicalDrive &d) { return d.raid == 1 || d.raid == 3 || d.raid == 5 || d.raid == 6; }

void startRebuild(Unit &unit, LogicalDrive &d, Device &target, const Rates &rates, uint64_t nowMs, Controller &by,
                  uint32_t physCode) {
  target.state = pd::kRebuild;
  // Replaces whatever operation the drive had, so callers settle that first. The time depends on
  // the blocks used per member, not on the size of the disk.
  d.op = Operation{OpKind::Rebuild, nowMs, nowMs + durationMs(d.memberBlocks, rates.rebuild), target.addr};
  noteOpStatus(d, OpKind::Rebuild, 0);
  logEvent(by, physCode, target.addr, nowMs);
  logEvent(by, ev::kLdAutoRebuildStart, driveAddress(d), nowMs);
  (void)unit;
}

// A member of d has failed: degrade d and pick a hot spare.
void memberLost(Unit &unit, LogicalDrive &d, Address lost, const Rates &rates, uint64_t nowMs, Controller &by) {
  // The lost disk is already marked dead when this runs, so a first failure counts as 1. A member
  // with no device counts as dead too.
  int dead = 0;
  for (auto a : d.members)
    if (Device *m = unit.device(a); !m || m->state == pd::kDead) ++dead;
  // A rebuild onto the lost disk ends here, which lets the drive stay critical and try another
  // spare instead of going offline.
  if (d.op.kind == OpKind::Rebuild && d.op.device == lost) d.op = Operation{};
  if (!redundant(d) || dead > 1 || (d.op.kind == OpKind::Rebuild && dead > 0 && d.op.device != lost)) {
    if (d.state != ld::kOffline) logEvent(by, ev::kLdOffline, driveAddress(d), nowMs);
    d.state = ld::kOffline;
    d.op = Operation{};
    return;
  }
  if (d.state != ld::kCritical) logEvent(by, ev::kLdCritical, driveAddress(d), nowMs);
  d.state = ld::kCritical;
  for (auto it = unit.config.spares.begin(); it != unit.config.spares.end(); ++it) {
    Device *spare = unit.device(*it);
    // The first spare in list order that is large enough is taken, not the best fit.
    if (!spare || !spare->present || spare->state != pd::kHotSpare || spare->blocks < d.memberBlocks) continue;
    std::replace(d.members.begin(), d.members.end(), lost, spare->addr);
    // Erasing invalidates the iterator, so the loop must be left right after the rebuild starts.
    unit.config.spares.erase(it);
    startRebuild(unit, d, *spare, rates, nowMs, by, ev::kPhysAutoRebuildStart);
    return;
  }
}

void lose(Unit &unit, Device &device, const Rates &rates, uint64_t nowMs, Controller &by) {
  std::erase(unit.config.spares, device.addr);
  // Drives can share a disk, so the search goes on after the first match.
  for (auto &d : unit.config.drives)
    if (isMember(d, device.addr)) memberLost(unit, d, device.addr, rates, nowMs, by);
}

} // namespace

Controller *logger(Unit &unit) {
  for (Controller *c : unit.members)
    if (!c->failed) return c;
  // With every controller failed the first one still gets the events; null comes back only for a
  // unit without controllers.
  return unit.members.empty() ? nullptr : unit.members.front();
}

void logEvent(Controller &c, uint32_t code, Address addr, uint64_t nowMs, uint32_t detailWord,
              const std::array<uint8_t, 16> &sense) {
  Event e;
  e.sense = sense;
  e.code = code;
  e.addr = addr;
  e.time = uint32_t(nowMs / 1000);
  e.detailWord = detailWord;
  c.log.add(e);
}

bool advance(Unit &unit, const Rates &rates, uint64_t nowMs) {
  bool changed = false;
  for (;;) {
    LogicalDrive *due = nullptr;
    // Picks the earliest end on each pass, so events enter the log in time order; on a tie the
    // drive listed first goes first.
    for (auto &d : unit.config.drives)
      if (d.op.kind != OpKind::None && d.op.endMs <= nowMs && (!due || d.op.endMs < due->op.endMs)) due = &d;
    if (!due) return changed;
    Controller *by = logger(unit);
    // The copy is needed because the drive's operation is cleared next, which also keeps the loop
    // from finding it again.
    Operation op = due->op;
    due->op = Operation{};
    changed = true;
    noteOpStatus(*due, op.kind, kOpCompleted);
    if (op.kind == OpKind::Init) due->initialized = true;
    if (!by) continue;
    if (op.kind != OpKind::Rebuild) {
      if (uint32_t code = endEvent(op.kind)) logEvent(*by, code, driveAddress(*due), op.endMs);
      continue;
    }
    if (Device *target = unit.device(op.device)) target->state = pd::kOnline;
    logEvent(*by, ev::kPhysRebuildDone, op.device, op.endMs);
    logEvent(*by, ev::kLdRebuildDone, driveAddress(*due), op.endMs);
    // The finished rebuild alone does not make the drive online: each of its members must be
    // online.
    bool healthy = true;
    for (auto a : due->members)
      if (Device *m = unit.device(a); !m || m->state != pd::kOnline) healthy = false;
    if (healthy) {
      due->state = ld::kOnline;
      logEvent(*by, ev::kLdOnline, driveAddress(*due), op.endMs);
    }
  }
  (void)rates;
}

void failDrive(Unit &unit, Device &device, const Rates &rates, uint64_t nowMs, Controller &by) {
  if (device.state == pd::kDead) return;
  device.state = pd::kDead;
  device.failureCause = kCauseSelectionTimeout;
  logEvent(by, ev::kPhysDead, device.addr, nowMs);
  lose(unit, device, rates, nowMs, by);
}

void pullDrive(Unit &unit, Device &device, const Rates &rates, uint64_t nowMs, Controller &by) {
  if (!device.present) return;
  device.present = false;
  logEvent(by, ev::kPhysGone, device.addr, nowMs);
  // A disk that was already dead had its loss handled then, so pulling it only logs that it is
  // gone.
  if (device.state != pd::kDead) {
    device.state = pd::kDead;
    device.failureCause = kCauseSelectionTimeout;
    lose(unit, device, rates, nowMs, by);
  }
}

void insertDrive(Unit &unit, Device &device, const Rates &rates, uint64_t nowMs, Controller &by) {
  if (device.present && device.state != pd::kDead) return;
  device.present = true;
  logEvent(by, ev::kPhysFound, device.addr, nowMs);
  for (auto &d : unit.config.drives) {
    // If a spare has taken the disk's place it is no longer a member, and it simply comes back
    // online below.
    if (!isMember(d, device.addr) || d.state != ld::kCritical || d.op.kind != OpKind::None) continue;
    startRebuild(unit, d, device, rates, nowMs, by, ev::kPhysManualRebuildStart);
    return;
  }
  device.state = pd::kOnline;
}

uint32_t operationPosition(const LogicalDrive &drive, uint64_t nowMs) {
  const Operation &op = drive.op;
  if (op.kind == OpKind::None || op.endMs <= op.startMs) return 0;
  uint64_t done = nowMs > op.startMs ? nowMs - op.startMs : 0;
  if (done >= op.endMs - op.startMs) return drive.blocks();
  // Progress is linear in time: 250 ms into a 1000 ms operation on 8000 blocks gives 2000. The
  // product is formed in 64 bits before dividing.
  return uint32_t(uint64_t(drive.blocks()) * done / (op.endMs - op.startMs));
}

} // namespace sim
