/*
 * Rebuilds each controller's device counts and state bits from the device tables, then feeds the
 * performance trace. kiv_setdevcounts tallies physical and logical devices in one hold of the
 * driver lock, writes the totals into the live controller entries and, once the lock is released,
 * calls perf_add_snapshots. While recording is on, that walks controllers, physical devices and
 * logical devices; the adders copy what they need under the lock and call adddata outside it.
 */
#include "driver/dev_counts.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <tuple>

#include "driver/ctl_table.h"
#include "driver/dbg_log.h"
#include "driver/dev_stats.h"
#include "driver/devtables.h"
#include "driver/enclosure.h"
#include "driver/locks.h"
#include "driver/perf_requests.h"
#include "driver/perf_trace.h"
#include "protocol/perf_records.h"
#include "protocol/status.h"

namespace kiv {

namespace st = proto::status;

namespace {

// Bits of the controller status word (information bytes 80-83).
constexpr uint32_t kStatusCriticalLogDev = 0x1;
constexpr uint32_t kStatusCopied44 = 0x4, kStatusCopied48 = 0x8;
constexpr uint32_t kStatusOfflineLogDev = 0x10000;
constexpr uint32_t kStatusDeadDevice = 0x20000;
constexpr uint32_t kStatusFanFailed = 0x40000, kStatusPowerFailed = 0x80000, kStatusTooHot = 0x100000;
// The dual-controller bits (critical, partner critical, offline) stay.
constexpr uint32_t kStatusKept = kStateCritical | kStatePartnerCritical | kStateOffline;
// None of the bits computed here overlaps 0x600020, so a recount can neither set nor clear a
// dual-controller bit.
static_assert(kStatusKept == 0x600020);

// The mask drops bit 2 before the comparison: 12 & 0xFB is 8, while a state such as 9 stays 9 and
// is not dead.
constexpr uint8_t kDeadState = 8, kDeadMask = 0xFB; // 8 and 12 are dead
constexpr uint8_t kLdOffline = 8, kLdCritical = 9;

// Tallies of one controller. The zero defaults matter, because map entries are created on first
// use and a controller without devices must end with zero counts.
struct Counts {
  uint32_t present = 0, dead = 0, enclosures = 0;
  uint32_t logical = 0, offline = 0, critical = 0;
  uint32_t status = 0;
};

// Saturates instead of wrapping: 300 devices are stored as 255, where a plain cast would give 44.
uint8_t byte_count(uint32_t n) { return uint8_t(std::min<uint32_t>(n, 255)); }

} // namespace

// Takes the driver lock itself, and so do the snapshots it ends with, so the caller must not hold
// it.
void kiv_setdevcounts() {
  const uint8_t count = ctl_count();
  {
    // One hold covers both the tally and the write-back, so no other holder of the lock sees
    // counts that are half old and half new.
    std::unique_lock<ErrorCheckMutex> hold(driver_lock());
    std::map<uint8_t, Counts> per;
    std::map<std::tuple<uint8_t, uint8_t, uint8_t>, uint8_t> max_lun;
    for (const PhysDev *d : physdevs_locked()) {
      if (!d->present) continue;
      Counts &c = per[d->ctl_number];
      ++c.present;
      // A dead device has already been counted as present, so the offline count is a part of the
      // physical count and not an addition to it.
      if ((d->pd_Present & 1) && (d->pd_DevState & kDeadMask) == kDeadState) {
        ++c.dead;
        c.status |= kStatusDeadDevice;
      }
      // Only enclosure devices add the fan, power, temperature and copied bits; one failing
      // enclosure is enough to set a bit for its whole controller.
      if (d->encl_kind != kEnclNone) {
        ++c.enclosures;
        if (kiv_findfailedFan(d->fan_status, d->encl_config[0], d->encl_kind)) c.status |= kStatusFanFailed;
        if (kiv_findfailedPSU(d->power_status, d->encl_config[1], d->encl_kind)) c.status |= kStatusPowerFailed;
        if (d->temp_critical) c.status |= kStatusTooHot;
        if (d->copied44) c.status |= kStatusCopied44;
        if (d->copied48) c.status |= kStatusCopied48;
      }
      // Highest LUN seen at one controller, channel and target, starting from 0: devices at LUNs
      // 0, 3 and 1 leave 3.
      uint8_t &m = max_lun[{d->ctl_number, d->channel, d->target}];
      m = std::max(m, d->lun);
    }
    // Needs a second pass, since the highest LUN is known only after every device was seen. Only
    // the LUN 0 device of a target receives it.
    for (PhysDev *d : physdevs_locked())
      if (d->present && d->lun == 0) d->max_lun = max_lun[{d->ctl_number, d->channel, d->target}];
    for (const LogDev *l : logdevs_locked()) {
      if (!l->ld_Status) continue;
      Counts &c = per[l->ctl_number];
      ++c.logical;
      if (l->ld_DevState == kLdOffline) {
        ++c.offline;
        c.status |= kStatusOfflineLogDev;
      } else if (l->ld_DevState == kLdCritical) {
        ++c.critical;
        c.status |= kStatusCriticalLogDev;
      }
    }
    // The controller's own byte 15 (status bit 2) is defined nowhere and stays 0.
    for (uint8_t n = 0; n < count; ++n) {
      // The entries are written directly, not through ctl_update, which would take the driver lock
      // already held here.
      CtlEntry *e = kiv_find_ctp_given_ctlnum(n);
      if (!e) continue;
      const Counts &c = per[n];
      e->physdevs = byte_count(c.present);
      e->physdevs_offline = byte_count(c.dead);
      e->enclosures = byte_count(c.enclosures);
      e->logdevs = byte_count(c.logical);
      e->logdevs_offline = byte_count(c.offline);
      e->logdevs_critical = byte_count(c.critical);
      // Old device bits are dropped and the fresh ones put in: 0x620000 with only a critical
      // logical device left becomes 0x600000 | 0x1, or 0x600001.
      e->state = (e->state & kStatusKept) | c.status;
    }
  }
  dbg_pr(DBG_SCAN, "device counts of %u controllers", unsigned(count));
  perf_add_snapshots();
}

uint32_t perf_add_controller(uint8_t controller) {
  CtlEntry *e = kiv_find_ctp_given_ctlnum(controller);
  // An unknown controller and one that is not traced give the same status.
  if (!e || !perf_ctl_traced(controller)) return st::kPerfCtlNotTraced;
  return adddata(proto::perf_controller(ctl_info_record(ctl_copy(*e))));
}

uint32_t perf_add_physdev(uint32_t index) {
  proto::PhysDevStat a;
  {
    // The lock is held only while the answer is built. The trace check and adddata work on that
    // copy, so the device may change meanwhile.
    std::unique_lock<ErrorCheckMutex> hold(driver_lock());
    const PhysDev *d = physdev_at_locked(index);
    if (!d || !d->present) return st::kEntryNotHeld;
    a = physdev_answer(*d, 0);
  }
  if (!perf_ctl_traced(a.controller)) return st::kPerfPhysSnapNotTraced;
  return adddata(proto::perf_physdev(a));
}

uint32_t perf_add_logdev(uint32_t index) {
  proto::LogDevStat a;
  {
    std::unique_lock<ErrorCheckMutex> hold(driver_lock());
    const LogDev *l = logdev_at_locked(index);
    if (!l || !l->ld_Status) return st::kEntryNotHeld;
    a = logdev_answer(*l, 0);
  }
  if (!perf_ctl_traced(a.controller)) return st::kPerfLogSnapNotTraced;
  CtlEntry *e = kiv_find_ctp_given_ctlnum(a.controller);
  // The logical device's record is built together with its controller's; a default record stands
  // in when the controller has no entry.
  proto::PerfRecord ctl_record = e ? proto::perf_controller(ctl_info_record(ctl_copy(*e))) : proto::PerfRecord{};
  return adddata(proto::perf_logdev(a, ctl_record));
}

void perf_add_snapshots() {
  if (!perf_recording()) return;
  // The adders' results are dropped on purpose of the walk: an index without a device or an
  // untraced controller is passed over and the rest still follow.
  for (uint8_t n = 0, count = ctl_count(); n < count; ++n) perf_add_controller(n);
  for (uint32_t i = 0, count = physdev_count(); i < count; ++i) perf_add_physdev(i);
  for (uint32_t i = 0, count = logdev_count(); i < count; ++i) perf_add_logdev(i);
}

} // namespace kiv
