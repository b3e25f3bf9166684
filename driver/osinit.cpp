/*
 * Brings up the daemon's global area and listening socket, and tears the pools down again, with
 * one atomic flag telling other code whether the daemon is between the two.
 */
#include "driver/osinit.h"

#include <atomic>

#include "driver/dbg_log.h"
#include "driver/ipc_server.h"
#include "driver/pools.h"
#include "driver/standins.h"
#include "driver/tka.h"
#include "driver/version.h"

namespace kiv {

namespace {
std::atomic<bool> g_initialised{false};
constexpr uint8_t kStartTimerInterval = 7;
} // namespace

int kiv_osinit() {
  TkaArea &t = tka();
  t.tka_Version = proto::fixed_text<16>(format_version_text(kDaemonVersion));
  t.tka_Date = proto::fixed_text<16>(format_date_text(kDaemonVersion));
  t.tka_TimerInterval = kStartTimerInterval;
  kiv_initsocket();
  dbg_pr(DBG_STARTUP, "> kiv_osinit()");
  // Set last, so a true kiv_initialised() means the texts, interval and socket are in place.
  g_initialised = true;
  return 0;
}

int kiv_oscleanup() {
  // Cleared before the pools are drained, so kiv_initialised() is already false while they empty.
  g_initialised = false;
  drain_pools();
  return 0;
}

int kiv_osopen() { return 0; }
int kiv_osclose() { return 0; }
bool kiv_initialised() { return g_initialised; }

void init_KEL_debug() {
  if (!dbg_is_open()) return;
  dbg_pr(DBG_STARTUP, "calling KelTraceRedirectStart()");
  kel_trace_redirect_start();
}

} // namespace kiv
