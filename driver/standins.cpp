// Stand-ins for steps whose modules are not built yet (see standins.h).
#include "driver/standins.h"

#include "driver/dbg_log.h"
#include "driver/tka.h"

namespace kiv {

void controller_discovery(bool force) { dbg_pr(DBG_SCAN, "controller discovery (force %d): no controllers", force); }
void clear_external_discovery_done() {}
bool find_controller_info(uint8_t, proto::ControllerInfo &) { return false; }

void run_controller_scan(void *, uint32_t kind) {
  tka().tka_KIVScanning = 1;
  dbg_pr(DBG_SCAN, "controller scan, kind %u", kind);
  tka().tka_KIVScanning = 0;
}
bool start_controller_scan_async() {
  dbg_pr(DBG_SCAN, "controller scan started");
  return true;
}
void reset_user_scan_state() {}

void physdev_size_check() {}
bool find_logdev_init(uint8_t, uint8_t, LogDevInitStatus &) { return false; }

int kiv_neventimer() { return tka().tka_TimerInterval; }

} // namespace kiv
