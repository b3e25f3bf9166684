// Handlers of the scan requests (QRCIOC_BUSCAN, QRCIOC_FORCEBUSCANASYNC,
// QRCIOC_SYSDEVSCAN) and the start of the health monitor.
#pragma once

#include <cstdint>

#include "driver/dispatcher.h"

namespace kiv {

// Discovery (once), the first user scan (later requests wait for it), the
// health monitor's start, the physical-device size check. 0, or 0xF183 when
// no command descriptor can be had.
uint32_t h_buscan(Request &req);
// Re-arms the user scan and starts a controller scan without waiting.
// 0, or 0xF181 when no command descriptor can be had.
uint32_t h_forcebuscan_async(Request &req);
// A controller scan followed by the device-state scan, waited for. 0, or
// 0xF182 when no command descriptor can be had.
uint32_t h_sysdevscan(Request &req);

// Starts the monitor tick (kiv_neventimer) on a timer thread with 7
// seconds, the first time it is called; later calls do nothing. True when
// this call started it. Called by QRCIOC_BUSCAN and by the end of the
// new-interface controller scan, whichever comes first.
bool start_health_monitor();

} // namespace kiv
