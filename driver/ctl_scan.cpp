#include "driver/ctl_scan.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "driver/ctl_entry.h"
#include "driver/ctl_table.h"
#include "driver/dbg_log.h"
#include "driver/ipc_ack.h"
#include "driver/devtable_seam.h"
#include "driver/locks.h"
#include "driver/nscan.h"
#include "driver/standins.h"
#include "driver/tka.h"
#include "protocol/status.h"

namespace kiv {

namespace {

// Woken by every scan clean-up; waited on under the driver lock by a
// waiting request whose scan found another one running.
std::condition_variable_any &scan_end_cond() {
  static auto *cond = new std::condition_variable_any;
  return *cond;
}
uint64_t g_scans_ended = 0; // under the driver lock

// Step 1 of a scan: true when this call runs it. `user` marks a user scan
// in the same locked step, so its clean-up always finds the mark.
bool scan_begin(CmdDesc &scan, bool user) {
  std::unique_lock<ErrorCheckMutex> hold(driver_lock());
  TkaArea &t = tka();
  if (user) t.tka_UserScanning = 1;
  if (!t.tka_KIVScanning) {
    t.tka_KIVScanning = 1;
    return true;
  }
  dbg_pr(DBG_SCAN, "scanning already going");
  if (scan.kind & kKindWaited) {
    const uint64_t ended = g_scans_ended;
    ack_before_wait(hold);
    while (t.tka_KIVScanning && ended == g_scans_ended) scan_end_cond().wait(hold);
  }
  return false;
}

void count_child(CmdDesc &scan, int delta) {
  std::unique_lock<ErrorCheckMutex> hold(driver_lock());
  scan.outstanding = uint32_t(int(scan.outstanding) + delta);
}

// Steps 2 and 3: the external controllers' discoveries together, then
// every controller's walks, one controller after the other, then the
// completion of the whole. A host adapter is not scanned.
void scan_run(CmdDesc &scan) {
  ack_before_wait(); // a scan waits on every controller in turn
  scan.outstanding = 0;
  scan.route.done = kiv_ctlscandone;
  std::vector<CtlEntry *> ctls;
  for (uint8_t n = 0, count = ctl_count(); n < count; ++n) {
    CtlEntry *ctl = kiv_find_ctp_given_ctlnum(n);
    if (ctl && !(ctl_copy(*ctl).type_code & kTypeHostAdapterBit)) ctls.push_back(ctl);
  }
  std::vector<uint32_t> discovery(ctls.size(), 1);
  if (CmdDesc *d = desc_take()) {
    discovery = kiv_scan_nctlr(*d, ctls);
    desc_give(d);
  } else {
    dbg_pr(DBG_SCAN, "no descriptor for the controllers' discovery: not scanned");
  }
  for (size_t i = 0; i < ctls.size(); ++i) {
    CtlEntry &ctl = *ctls[i];
    dbg_pr(DBG_SCAN, "scanning ctrlrNo %d", int(ctl.number));
    CmdDesc *child = desc_take();
    if (!child) continue;
    child->parent = &scan;
    desc_route(*child, ctl);
    count_child(scan, +1);
    if (discovery[i] != 0 || kiv_scan_ndevices(*child, ctl) != 0)
      dbg_pr(DBG_SCAN, "scan of ctrlrNo %d ended early", int(ctl.number));
    count_child(scan, -1);
    desc_give(child); // every child goes back, whether it could send or not
  }
  scan.outstanding = 0;
  scan.route.done(scan);
}

} // namespace

uint32_t kiv_ctlscan_start(CmdDesc *scan, uint8_t kind) {
  if (!scan) {
    scan = desc_take();
    if (!scan) return proto::status::kNoDescriptorCtlScan;
    kind |= kKindScanStart;
  }
  scan->kind = kind;
  if (!scan_begin(*scan, false)) {
    if (!(kind & kKindWaited)) desc_give(scan);
    return 0;
  }
  scan_run(*scan);
  return 0;
}

void kiv_ctlscandone(CmdDesc &scan) {
  CmdDesc keep = scan;
  scan = CmdDesc{};
  scan.kind = keep.kind;
  scan.poll = keep.poll;
  scan.parent = keep.parent;
  scan.route.ctl = keep.route.ctl;
  scan.pool = keep.pool;
  scan.area = keep.area;
  scan.area_size = keep.area_size;
  dbg_pr(DBG_SCAN, "kiv_ctlscandone");
  kiv_device_scan(scan, scan.kind & kKindDeviceStates);
}

void kiv_scan_cleanup(CmdDesc &scan) {
  dbg_pr(DBG_SCAN, "scan cleanup");
  kiv_device_recount();
  {
    std::unique_lock<ErrorCheckMutex> hold(driver_lock());
    TkaArea &t = tka();
    t.tka_KIVScanning = 0;
    if (t.tka_UserScanning) finish_user_scan(t);
    ++g_scans_ended;
    scan_end_cond().notify_all();
  }
  if (!(scan.kind & kKindWaited)) desc_give(&scan);
}

void finish_user_scan(TkaArea &t) {
  t.tka_UserScanDone = 1;
  t.tka_UserScanning = 0;
  if (t.tka_ScanWaiter) {
    t.tka_ScanWaiter = 0;
    userscan_cond().notify_all();
  }
}

// The dispatcher's scans (standins.h).

void run_controller_scan(void *descriptor, uint32_t kind) {
  CmdDesc *scan = desc_adopt(descriptor);
  if (!scan) return;
  kiv_ctlscan_start(scan, uint8_t(kind | kKindWaited));
}

bool start_controller_scan_async() {
  CmdDesc *scan = desc_take();
  if (!scan) return false;
  scan->kind = kKindScanStart;
  if (!scan_begin(*scan, true)) {
    desc_give(scan);
    return true;
  }
  try {
    std::thread([scan] { scan_run(*scan); }).detach();
  } catch (const std::system_error &e) {
    dbg_pr(DBG_SCAN, "scan thread creation FAILED (%d): scanning here", e.code().value());
    scan_run(*scan);
  }
  return true;
}

} // namespace kiv
