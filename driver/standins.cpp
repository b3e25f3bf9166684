// Stand-ins for steps whose modules are not built yet (see standins.h).
#include "driver/standins.h"

#include <ctime>

#include "driver/dbg_log.h"
#include "driver/event_ring.h"
#include "driver/tka.h"

namespace kiv {

void reset_user_scan_state() {}

void physdev_size_check() {}
bool find_logdev_init(uint8_t, uint8_t, LogDevInitStatus &) { return false; }

// Until the monitor module: the tick only ends event waits past their
// deadline, so a wait still ends once the monitor runs.
int kiv_neventimer() {
  event_wait_deadline_check(uint32_t(std::time(nullptr)));
  return tka().tka_TimerInterval;
}

} // namespace kiv
