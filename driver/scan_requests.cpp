#include "driver/scan_requests.h"

#include <mutex>

#include "driver/ctl_scan.h"
#include "driver/dbg_log.h"
#include "driver/ipc_ack.h"
#include "driver/locks.h"
#include "driver/pools.h"
#include "driver/standins.h"
#include "driver/timers.h"
#include "driver/tka.h"
#include "protocol/status.h"

namespace kiv {

namespace st = proto::status;

namespace {

constexpr uint32_t kScanWaited = 0x1;         // kind bit 0: made by a waiting request
constexpr uint32_t kScanDeviceStates = 0x4;   // kind bit 2: the physical-device state scan follows
constexpr int kMonitorStartSeconds = 7;

bool g_monitor_started = false; // under the driver lock; nothing clears it

} // namespace

bool start_health_monitor() {
  {
    std::unique_lock<ErrorCheckMutex> hold(driver_lock());
    if (g_monitor_started) return false;
    g_monitor_started = true;
  }
  dbg_pr(DBG_EVENT, "starting the health monitor");
  return timer(kiv_neventimer, kMonitorStartSeconds);
}

uint32_t h_buscan(Request &) {
  TkaArea &t = tka();
  controller_discovery(false);

  bool run_scan = false;
  {
    std::unique_lock<ErrorCheckMutex> hold(driver_lock());
    if (!t.tka_UserScanning && !t.tka_UserScanDone) {
      t.tka_UserScanning = 1; // this request runs the first user scan
      run_scan = true;
    }
  }
  if (run_scan) {
    void *desc = descriptor_pool().take();
    if (!desc) {
      std::unique_lock<ErrorCheckMutex> hold(driver_lock());
      t.tka_UserScanning = 0;
      userscan_cond().notify_all();
      return st::kNoDescriptorBusScan;
    }
    dbg_pr(DBG_SCAN, "user scan");
    run_controller_scan(desc, kScanWaited);
    {
      std::unique_lock<ErrorCheckMutex> hold(driver_lock());
      finish_user_scan(t);
    }
    descriptor_pool().release(desc);
  }
  {
    std::unique_lock<ErrorCheckMutex> hold(driver_lock());
    while (!t.tka_UserScanDone && t.tka_UserScanning) {
      ack_before_wait(hold);
      if (t.tka_UserScanDone || !t.tka_UserScanning) break;
      t.tka_ScanWaiter = 1;
      userscan_cond().wait(hold);
    }
  }
  start_health_monitor();
  physdev_size_check();
  return st::kOk;
}

uint32_t h_forcebuscan_async(Request &) {
  TkaArea &t = tka();
  clear_external_discovery_done();
  controller_discovery(true);
  {
    // Read by QRCIOC_BUSCAN on other connections under the same lock.
    std::unique_lock<ErrorCheckMutex> hold(driver_lock());
    t.tka_UserScanDone = 0;
  }
  reset_user_scan_state();
  // The scan start marks the user scan (tka_UserScanning) in the locked
  // step that sets tka_KIVScanning, so a scan that ends at once still ends it.
  if (!start_controller_scan_async()) return st::kNoDescriptorScanAsync;
  return st::kOk;
}

uint32_t h_sysdevscan(Request &) {
  void *desc = descriptor_pool().take();
  if (!desc) return st::kNoDescriptorSysDevScan;
  run_controller_scan(desc, kScanWaited | kScanDeviceStates);
  descriptor_pool().release(desc);
  return st::kOk;
}

} // namespace kiv
