/*
 * Reports a unit's partner status, either a value set explicitly or one derived from which members
 * have failed. Timed steps wait in the unit's runtime record, sorted by due time, and take effect
 * only when advancePartner is called with a time that has reached them. Every exported function
 * works on that one record.
 */
#include "sim/partner.h"
#include "sim/operations.h"

#include <algorithm>

namespace sim {

namespace {

uint8_t failedMask(const Unit &u) {
  uint8_t mask = 0;
  for (const Controller *m : u.members)
    if (m->failed) mask |= uint8_t(1u << (m->slot & 7));
  return mask;
}

} // namespace

uint32_t reportedPartnerStatus(const Unit &unit) {
  const UnitRuntime &r = unit.runtime;
  // A set status holds while frozen, or until the failed members differ from those noted with it.
  // With mask 0 noted, a failure in slot 1 makes the mask 2, and the derived status takes over.
  if (r.partnerStatus && (r.frozen || r.failedMaskWhenSet == failedMask(unit))) return *r.partnerStatus;
  if (!unit.isPair()) return partner::kNone;
  return failedMask(unit) ? partner::kFailed : partner::kActive;
}

void setPartnerStatus(Unit &unit, uint32_t status, bool frozen) {
  UnitRuntime &r = unit.runtime;
  r.partnerStatus = status;
  r.failedMaskWhenSet = failedMask(unit);
  r.frozen = frozen;
  r.steps.clear();
}

void releasePartnerStatus(Unit &unit) {
  UnitRuntime &r = unit.runtime;
  r.frozen = false;
  r.failedMaskWhenSet = failedMask(unit);
}

void schedulePartner(Unit &unit, const PartnerStep &step) {
  auto &steps = unit.runtime.steps;
  // upper_bound places a step after those due at the same time, so ties run in the order they were
  // scheduled.
  auto at = std::upper_bound(steps.begin(), steps.end(), step.atMs,
                             [](uint64_t ms, const PartnerStep &s) { return ms < s.atMs; });
  steps.insert(at, step);
}

void restartPair(Unit &unit, uint64_t nowMs) {
  std::erase_if(unit.runtime.steps, [](const PartnerStep &s) { return !s.fromTool; });
  schedulePartner(unit, PartnerStep{nowMs, partner::kBooting});
  schedulePartner(unit, PartnerStep{nowMs + partner::kResetActiveMs, partner::kActive, -1, true});
}

bool advancePartner(Unit &unit, uint64_t nowMs) {
  UnitRuntime &r = unit.runtime;
  bool changed = false;
  while (!r.steps.empty() && r.steps.front().atMs <= nowMs) {
    PartnerStep step = r.steps.front();
    r.steps.pop_front();
    if (r.frozen && !step.fromTool) continue;  // the controllers' own changes wait on a frozen status
    // Read before the failed flags change, because they alter the mask this result depends on.
    uint32_t before = reportedPartnerStatus(unit);
    for (Controller *m : unit.members) {
      if (step.restoreAll) m->failed = false;
      if (step.failSlot >= 0 && m->slot == step.failSlot) m->failed = true;
    }
    r.partnerStatus = step.keepStatus ? before : step.status;
    r.failedMaskWhenSet = failedMask(unit);
    r.frozen = r.frozen || step.freeze;
    if (step.event)
      if (Controller *by = logger(unit)) logEvent(*by, step.event, Address{}, step.atMs);
    changed = true;
  }
  return changed;
}

} // namespace sim
