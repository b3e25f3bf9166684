// Stand-ins for steps whose modules are not built yet (see standins.h).
#include "driver/standins.h"

#include "driver/dbg_log.h"
#include "driver/tka.h"

namespace kiv {

void reset_user_scan_state() {}

void physdev_size_check() {}
bool find_logdev_init(uint8_t, uint8_t, LogDevInitStatus &) { return false; }

int kiv_neventimer() { return tka().tka_TimerInterval; }

} // namespace kiv
