#include "driver/monitor.h"

#include <array>
#include <mutex>

#include "driver/ctl_ops.h"
#include "driver/ctl_table.h"
#include "driver/dbg_log.h"
#include "driver/dev_counts.h"
#include "driver/dev_scan.h"
#include "driver/dev_stats.h"
#include "driver/devtables.h"
#include "driver/enclosure.h"
#include "driver/event_ring.h"
#include "driver/fixed_answers.h"
#include "driver/locks.h"
#include "driver/osinit.h"
#include "driver/perf_trace.h"
#include "driver/standins.h"
#include "driver/tka.h"
#include "protocol/bytes.h"
#include "protocol/event_codes.h"

namespace kiv {

namespace {

constexpr uint8_t kGetHealthStatus = 17, kGetEvent = 21;
constexpr size_t kHealthNewest = 40; // u32: the controller's next event number

// The event page.
namespace ep {
inline constexpr size_t kWord0 = 0, kCode = 8, kChannel = 13, kTarget = 14, kLun = 15, kDetail = 16;
inline constexpr size_t kDetailWord = 20, kSense = 24, kSize = 40;
inline constexpr uint32_t kNotReported = 1u << 31; // word 0: not reported for external controllers
} // namespace ep

constexpr uint8_t kMarkerChanged = 2;
// Sense keys (SPC): vendor specific, not ready.
constexpr uint8_t kSenseVendor = 0x9, kSenseNotReady = 0x2;
constexpr uint8_t kAscNoMedium = 0x3A, kAscNotReady = 0x04, kAscqBecomingReady = 0x01;
constexpr uint8_t kTypeDisk = 0, kTypeProcessor = 3;

std::array<CtlMonitorState, 256> g_state; // under the driver lock

// The event number in block bytes 22 (bits 0-7), 23 (8-15), 16 (16-23)
// and 17 (24-31).
void set_event_number(CmdDesc &d, uint32_t n) {
  ndcmd_block(d, kGetEvent);
  d.mailbox[22] = uint8_t(n);
  d.mailbox[23] = uint8_t(n >> 8);
  d.mailbox[16] = uint8_t(n >> 16);
  d.mailbox[17] = uint8_t(n >> 24);
}

uint32_t packed_sense(const std::array<uint8_t, 16> &s) {
  return uint32_t(s[0]) << 24 | uint32_t(s[2]) << 16 | uint32_t(s[12]) << 8 | s[13];
}

// The device's physical record exists and is neither a disk nor a processor.
bool other_device(uint8_t controller, const ControllerEvent &ev) {
  std::unique_lock<ErrorCheckMutex> hold(driver_lock());
  const PhysDev *d = physdev_find_locked(controller, ev.channel, ev.target, ev.lun);
  return d && d->dev_type != kTypeDisk && d->dev_type != kTypeProcessor;
}

// One fetched event into the rings. Request-sense events (code 28) fill the
// request-sense ring and carry the packed sense; internal controllers'
// vendor-key sense carries the controller's own code, and their not-ready
// sense of devices other than disks and processors is dropped. External
// controllers' code 702 carries the packed sense, and their entries marked
// as not reported are dropped.
void add_controller_event(const CtlEntry &e, ControllerEvent ev) {
  const bool external = is_external_type(e.type_code);
  if (ev.code == proto::VXLEV_PHYSDEV_REQSENSE) {
    reqsenseadd(e.number, ev.channel, ev.target, ev.lun, ev.sense.data());
    ev.detail_word = packed_sense(ev.sense);
    if (!external) {
      const uint8_t key = ev.sense[2] & 0x0F, asc = ev.sense[12], ascq = ev.sense[13];
      if (key == kSenseVendor) {
        ev.code = ev.detail_word & 0x7FFF;
      } else if (key == kSenseNotReady &&
                 (asc == kAscNoMedium || (asc == kAscNotReady && ascq == kAscqBecomingReady)) &&
                 other_device(e.number, ev)) {
        dbg_pr(DBG_EVADD, "ctl %u: not-ready sense of (%u,%u,%u) dropped", unsigned(e.number), ev.channel, ev.target,
               ev.lun);
        return;
      }
    }
  }
  if (external) {
    if (ev.code == proto::VXLEV_LOG_REQUEST_SENSE) ev.detail_word = packed_sense(ev.sense);
    if (ev.word0 & ep::kNotReported) return;
  }
  kiv_eventadd(e.number, e.interface_index, e.type_code, ev.detail, ev.channel, ev.target, ev.lun, ev.detail_word,
               ev.code);
}

// The health pass of a tick (step 2).
void health_pass() {
  TkaArea &t = tka();
  const uint8_t count = ctl_count();
  if (t.tka_NewEventScanning || t.tka_KIVScanning || t.tka_UserScanning || count == 0) return;
  CmdDesc *parent = desc_take();
  if (!parent) return;
  {
    std::unique_lock<ErrorCheckMutex> hold(driver_lock());
    ++t.tka_HealthPasses;
    t.tka_NewEventScanning = 1;
    parent->outstanding = 1;
  }
  for (uint8_t n = 0; n < count; ++n) {
    CtlEntry *ctl = kiv_find_ctp_given_ctlnum(n);
    if (!ctl || !(ctl_copy(*ctl).flags & kCtlNewInterface)) continue;
    CmdDesc *d = desc_take();
    if (!d) continue;
    {
      std::unique_lock<ErrorCheckMutex> hold(driver_lock());
      d->parent = parent;
      ++parent->outstanding;
    }
    ndcmd_block(*d, kGetHealthStatus);
    uint32_t fetches = 0;
    for (;;) {
      desc_clear_area(*d);
      d->status = 0;
      if (kiv_ndcmd(*ctl, *d) != 0) {
        dbg_pr(DBG_EVENT, "> health status cmd exec - failed");
        break;
      }
      if (healthintr(*ctl, *d, fetches)) break;
    }
    {
      std::unique_lock<ErrorCheckMutex> hold(driver_lock());
      --parent->outstanding;
    }
    desc_give(d);
  }
  // `kiv_neventimerdone` for the parent: the tick holds the parent itself,
  // so no released descriptor is ever read to find it.
  bool last = false;
  {
    std::unique_lock<ErrorCheckMutex> hold(driver_lock());
    if (parent->outstanding) --parent->outstanding;
    last = parent->outstanding == 0;
    if (last) t.tka_NewEventScanning = 0;
  }
  if (last) desc_give(parent);
}

// The monitor pass (step 2 of eventimer); false when no descriptor could
// be had, which ends the tick.
bool monitor_pass() {
  TkaArea &t = tka();
  const uint8_t count = ctl_count();
  if (t.tka_MonitorPass || t.tka_KIVScanning || t.tka_UserScanning || count == 0) return true;
  CmdDesc *d = desc_take();
  if (!d) return false;
  uint32_t events_before = 0;
  {
    std::unique_lock<ErrorCheckMutex> hold(driver_lock());
    ++t.tka_MonitorPasses;
    t.tka_MonitorPass = 1;
    events_before = t.tka_events;
  }
  for (uint8_t n = 0; n < count; ++n) {
    CtlEntry *ctl = kiv_find_ctp_given_ctlnum(n);
    if (ctl && (ctl_copy(*ctl).type_code & kTypeHostAdapterBit)) hba_eventcheck(); // its answer is not used
  }
  kiv_gesscan_start(*d);
  desc_give(d);
  bool moved = false;
  {
    std::unique_lock<ErrorCheckMutex> hold(driver_lock());
    t.tka_MonitorPass = 0;
    moved = t.tka_events != events_before;
  }
  if (moved) kiv_setdevcounts();
  return true;
}

// The statistics pass (step 3); false when no descriptor could be had.
bool statistics_pass() {
  const uint8_t state = perf_state();
  if (!(state & trace_state::kRecording) || (state & trace_state::kPaused)) return true;
  CmdDesc *d = desc_take();
  if (!d) return false;
  bool drain = false;
  if (perf_stats_timer_begin(drain)) {
    kiv_stats_pass(!drain);
    perf_stats_timer_end(drain);
  }
  desc_give(d);
  return true;
}

} // namespace

CtlMonitorState monitor_state(uint8_t controller) {
  std::unique_lock<ErrorCheckMutex> hold(driver_lock());
  return g_state[controller];
}

ControllerEvent parse_event_page(std::span<const uint8_t> page) {
  ControllerEvent ev;
  if (page.size() < ep::kSize) return ev;
  proto::ByteReader r(page);
  ev.word0 = r.u32(ep::kWord0);
  ev.code = r.u32(ep::kCode);
  ev.channel = page[ep::kChannel];
  ev.target = page[ep::kTarget];
  ev.lun = page[ep::kLun];
  ev.detail = page[ep::kDetail];
  ev.detail_word = r.u32(ep::kDetailWord);
  r.copy(ep::kSense, ev.sense.data(), ev.sense.size());
  return ev;
}

bool healthintr(CtlEntry &ctl, CmdDesc &d, uint32_t &fetches) {
  const uint8_t n = ctl.number;
  const uint8_t sub_code = d.mailbox[21];
  if (sub_code == kGetHealthStatus) {
    if (d.status != 0) return true;
    const uint32_t newest = proto::get_u32le(&d.area[kHealthNewest]);
    bool changed = false;
    {
      std::unique_lock<ErrorCheckMutex> hold(driver_lock());
      CtlMonitorState &s = g_state[n];
      if (newest < s.last) { // the controller was reset: fetch again from 0
        s.last = 0;
        s.next = 0;
      }
      if (newest != s.last) {
        s.marker = kMarkerChanged;
        s.last = newest;
        changed = true;
      }
    }
    if (changed) kiv_statechange(n);
  } else if (sub_code == kGetEvent) {
    if (d.status == 0) add_controller_event(ctl_copy(ctl), parse_event_page({d.area, d.area_size}));
    else dbg_pr(DBG_EVENT, "ctl %u: event fetch failed (0x%x), stepped over", unsigned(n), unsigned(d.status));
    std::unique_lock<ErrorCheckMutex> hold(driver_lock());
    ++g_state[n].next;
  } else {
    return true;
  }
  uint32_t next = 0, last = 0;
  {
    std::unique_lock<ErrorCheckMutex> hold(driver_lock());
    next = g_state[n].next;
    last = g_state[n].last;
  }
  if (next >= last) return true;
  if (fetches >= kMaxFetchesPerTick) {
    dbg_pr(DBG_EVENT, "ctl %u: %u events left for the next tick", unsigned(n), last - next);
    return true;
  }
  ++fetches;
  set_event_number(d, next);
  return false;
}

void kiv_statechange(uint8_t controller) {
  {
    std::unique_lock<ErrorCheckMutex> hold(driver_lock());
    CtlMonitorState &s = g_state[controller];
    if (s.marker == 0) return;
    if (s.marker != kMarkerChanged) {
      s.marker = kMarkerChanged; // the rescan follows at the next check
      return;
    }
  }
  if (!rescan_flag_begin()) return;
  {
    std::unique_lock<ErrorCheckMutex> hold(driver_lock());
    g_state[controller].marker = 0;
  }
  kiv_rescanall();
  rescan_flag_end();
}

void eventimer() {
  if (!kiv_initialised()) return;
  if (!monitor_pass()) return;
  if (!statistics_pass()) return;
  TkaArea &t = tka();
  const uint32_t now = perf_seconds();
  {
    std::unique_lock<ErrorCheckMutex> hold(driver_lock());
    if (t.tka_PerfWaitCnts && now >= t.tka_PerfWaitDeadline) tracepage_cond().notify_all();
  }
  event_wait_deadline_check(now);
}

int kiv_neventimer() {
  if (kiv_initialised()) {
    health_pass();
    eventimer();
  }
  return tka().tka_TimerInterval;
}

void reset_user_scan_state() {
  std::unique_lock<ErrorCheckMutex> hold(driver_lock());
  for (auto &s : g_state) s.marker = 0;
}

} // namespace kiv
