#include "driver/dev_scan.h"

#include <mutex>

#include "driver/ctl_events.h"
#include "driver/ctl_info.h"
#include "driver/ctl_ops.h"
#include "driver/ctl_scan.h"
#include "driver/ctl_table.h"
#include "driver/dbg_log.h"
#include "driver/dev_counts.h"
#include "driver/devtable_seam.h"
#include "driver/devtables.h"
#include "driver/discovery.h"
#include "driver/locks.h"
#include "driver/phys_walk.h"
#include "driver/pools.h"
#include "driver/standins.h"
#include "driver/tka.h"
#include "protocol/bytes.h"
#include "protocol/status.h"

namespace kiv {

namespace st = proto::status;

namespace {

constexpr uint8_t kGetControllerInfo = 1, kGetLogDevInfoValid = 3, kGetPhysDevInfoValid = 5;
constexpr size_t kLogPageNumber = 12; // u16

// One device chain at a time: the stages share the records' seen flags.
std::mutex g_chain_lock;
bool g_rescan_running = false; // under the driver lock

std::span<const uint8_t> page_of(const CmdDesc &d) { return {d.area, d.area_size}; }

// The physical walk of one controller, every reply entered (and marked
// seen). False when it is incomplete: a command could not be sent, or
// failed with anything but the controller's end of the walk. The
// controller's records are then left as they were.
bool walk_physdevs(CtlEntry &ctl, CmdDesc &d) {
  const CtlEntry e = ctl_copy(ctl);
  const WalkRules rules = walk_rules(e);
  DevAddr at{};
  for (;;) {
    if (kiv_ndcmd_device(ctl, d, kGetPhysDevInfoValid, at.lun, at.target, device_channel_byte(e, at.channel)) != 0)
      return false;
    if (d.status != 0) return walk_end_status(d.status);
    const DevAddr got = page_address(d);
    if (got < at) {
      dbg_pr(DBG_SCAN, "physdev state scan: ctl %u: walk does not advance at (%u,%u,%u)", unsigned(e.number),
             at.channel, at.target, at.lun);
      return true;
    }
    update_physdev(ctl, page_of(d));
    const char *end = nullptr;
    if (!next_walk_address(got, rules, at, end)) return true;
  }
}

// The logical walk of one controller: from drive 0 up to 64, each reply
// entered under the number it names. False when it is incomplete, as for
// the physical walk.
bool walk_logdevs(CtlEntry &ctl, CmdDesc &d) {
  for (uint32_t number = 0; number < kMaxLogicalDrives;) {
    if (kiv_ndcmd_device(ctl, d, kGetLogDevInfoValid, uint8_t(number), 0, ctl.number) != 0) return false;
    if (d.status != 0) return walk_end_status(d.status);
    const uint16_t got = proto::get_u16le(&d.area[kLogPageNumber]);
    if (got < number) {
      dbg_pr(DBG_SCAN, "logdev scan: ctl %u: walk does not advance at %u", unsigned(ctl.number), number);
      return true;
    }
    if (got >= kMaxLogicalDrives) return true;
    update_logdev(ctl, page_of(d));
    number = got + 1u;
  }
  return true;
}

template <typename R> void clear_seen(std::span<R *const> records, uint8_t controller) {
  for (R *r : records)
    if (r->ctl_number == controller) r->seen = false;
}

// Stage 2, `kiv_justphysdevstatescan`.
void physdev_state_scan(CmdDesc &d) {
  for (uint8_t n = 0, count = ctl_count(); n < count; ++n) {
    CtlEntry *ctl = kiv_find_ctp_given_ctlnum(n);
    if (!ctl || (ctl_copy(*ctl).type_code & kTypeHostAdapterBit)) continue;
    {
      std::unique_lock<ErrorCheckMutex> hold(driver_lock());
      clear_seen(physdevs_locked(), n);
    }
    if (!walk_physdevs(*ctl, d)) {
      dbg_pr(DBG_SCAN, "physdev state scan: ctl %u: walk incomplete (status 0x%x), its devices kept", unsigned(n),
             unsigned(d.status));
      continue;
    }
    std::unique_lock<ErrorCheckMutex> hold(driver_lock());
    for (PhysDev *p : physdevs_locked())
      if (p->present && p->ctl_number == n && !p->seen) {
        dbg_pr(DBG_SCAN, "ctl %u (%u,%u,%u) gone", unsigned(n), p->channel, p->target, p->lun);
        p->present = 0;
      }
  }
}

// Stage 4: the dual-controller status of every external controller, read
// afresh and applied as discovery applies it, so a partner that fails or
// comes back later changes the state bits at the next scan or rescan. A
// controller that does not answer keeps its state.
void dual_status_scan(CmdDesc &d) {
  for (uint8_t n = 0, count = ctl_count(); n < count; ++n) {
    CtlEntry *ctl = kiv_find_ctp_given_ctlnum(n);
    if (!ctl) continue;
    const CtlEntry e = ctl_copy(*ctl);
    if (!e.external || !(e.flags & kCtlNewInterface)) continue;
    if (kiv_ndcmd_device(*ctl, d, kGetControllerInfo, 0, 0, device_channel_byte(e, 0)) != 0 || d.status != 0) {
      dbg_pr(DBG_SCAN, "dual status: ctl %u does not answer (status 0x%x), its state kept", unsigned(n),
             unsigned(d.status));
      continue;
    }
    ctl_update(*ctl, [&](CtlEntry &live) {
      live.dcs_status = proto::get_u32le(&d.area[info::kDcsStatus]);
      live.dcs_info = proto::get_u32le(&d.area[info::kDcsInfo]);
    });
    dual_status_update(*ctl);
  }
}

// Stage 5, `kiv_logdevscan`: a failure ends only its controller's walk.
void logdev_scan(CmdDesc &d) {
  for (uint8_t n = 0, count = ctl_count(); n < count; ++n) {
    CtlEntry *ctl = kiv_find_ctp_given_ctlnum(n);
    if (!ctl || (ctl_copy(*ctl).type_code & kTypeHostAdapterBit)) continue;
    {
      std::unique_lock<ErrorCheckMutex> hold(driver_lock());
      clear_seen(logdevs_locked(), n);
    }
    if (!walk_logdevs(*ctl, d)) {
      dbg_pr(DBG_SCAN, "logdev scan: ctl %u: walk incomplete (status 0x%x), its logical drives kept", unsigned(n),
             unsigned(d.status));
      continue;
    }
    std::unique_lock<ErrorCheckMutex> hold(driver_lock());
    for (LogDev *l : logdevs_locked())
      if (l->ld_Status && l->ctl_number == n && !l->seen) {
        dbg_pr(DBG_SCAN, "ctl %u logical drive %u gone", unsigned(n), unsigned(l->number));
        l->ld_Status = 0;
      }
  }
}

// Stages 2 to 5 on one descriptor; stages 1 and 3 concern only
// controllers without the new interface and pass on.
void run_stages(CmdDesc &d) {
  std::lock_guard<std::mutex> one_chain(g_chain_lock);
  physdev_state_scan(d);
  dual_status_scan(d);
  logdev_scan(d);
}

} // namespace

// The controller scan's hand-over (devtable_seam.h): the chain, then
// `kiv_logdevscandone` with the scan's own descriptor as the parent, whose
// count is already 0, so the scan clean-up follows at once.
void kiv_device_scan(CmdDesc &scan, bool state_only) {
  dbg_pr(DBG_SCAN, state_only ? "physical-device state scan" : "device scan");
  run_stages(scan);
  kiv_scan_cleanup(scan);
}

void kiv_device_recount() { kiv_setdevcounts(); }

uint32_t kiv_rescanall() {
  CmdDesc *parent = desc_take();
  if (!parent) return st::kNoDescriptorRescanParent;
  CmdDesc *worker = desc_take();
  if (!worker) {
    desc_give(parent);
    return st::kNoDescriptorRescanWorker;
  }
  {
    std::unique_lock<ErrorCheckMutex> hold(driver_lock());
    parent->outstanding = 1;
    worker->parent = parent;
  }
  dbg_pr(DBG_EVADD, "kiv_rescanall");
  run_stages(*worker);
  // `kiv_logdevscandone`: the rescan's end touches no scan flag; it only
  // recounts the devices.
  bool last = false;
  {
    std::unique_lock<ErrorCheckMutex> hold(driver_lock());
    if (parent->outstanding) --parent->outstanding;
    last = parent->outstanding == 0;
  }
  desc_give(worker);
  if (last) {
    kiv_setdevcounts();
    desc_give(parent);
  }
  return st::kOk;
}

bool rescan_flag_begin() {
  std::unique_lock<ErrorCheckMutex> hold(driver_lock());
  if (g_rescan_running) return false;
  g_rescan_running = true;
  return true;
}

void rescan_flag_end() {
  std::unique_lock<ErrorCheckMutex> hold(driver_lock());
  g_rescan_running = false;
}

uint32_t h_forcebuscan(Request &) {
  TkaArea &t = tka();
  {
    std::unique_lock<ErrorCheckMutex> hold(driver_lock());
    g_rescan_running = true;
    t.tka_UserScanning = 0;
    t.tka_UserScanDone = 0;
  }
  clear_discovery_done();
  kiv_setcontrollers(true);
  uint32_t status = st::kOk;
  bool run = false;
  {
    std::unique_lock<ErrorCheckMutex> hold(driver_lock());
    run = !t.tka_UserScanning && !t.tka_UserScanDone;
  }
  if (run) {
    void *block = descriptor_pool().take();
    if (!block) {
      status = st::kNoDescriptorForceScan;
    } else {
      {
        std::unique_lock<ErrorCheckMutex> hold(driver_lock());
        t.tka_UserScanning = 1;
      }
      run_controller_scan(block, kKindWaited);
      {
        std::unique_lock<ErrorCheckMutex> hold(driver_lock());
        finish_user_scan(t);
      }
      descriptor_pool().release(block);
    }
  }
  rescan_flag_end();
  return status;
}

} // namespace kiv
