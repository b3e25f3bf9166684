// Handlers of the nine performance-trace requests (`qrc_perftrace_info_s`).
// Every successful one ends with byte 17 = tka_PerfTraceInterval, the time
// in seconds (20) and hundredths (24) and tka_PerfCurPage (28). The page
// reads put the page behind the record (Request::room) and its length in
// byte 4, when the caller has a data area (byte 8 nonzero).
#pragma once

#include <cstdint>

#include "driver/dispatcher.h"

namespace kiv {

// The per-controller trace byte: records for a controller whose byte is 0
// are not written.
bool perf_ctl_traced(uint8_t controller);
void perf_set_ctl_traced(uint8_t controller, bool on);

// QRCIOC_ENABLECTLPERFTRACE: 0xF11C unknown controller, 0xF199 no pages.
uint32_t h_enable_ctl_perf_trace(Request &req);
// QRCIOC_DISABLECTLPERFTRACE: 0xF11C unknown controller.
uint32_t h_disable_ctl_perf_trace(Request &req);
// QRCIOC_ENABLEALLPERFTRACE: 0xF199 no pages.
uint32_t h_enable_all_perf_trace(Request &req);
// QRCIOC_DISABLEALLPERFTRACE: 0.
uint32_t h_disable_all_perf_trace(Request &req);
// QRCIOC_UNPAUSEPERFTRACE: 0xF23C without a trace.
uint32_t h_unpause_perf_trace(Request &req);
// QRCIOC_PAUSEPERFTRACE: 0xF23B without a trace.
uint32_t h_pause_perf_trace(Request &req);
// QRCIOC_GETPERFTRACEDATA: 0xF23E without a trace; 0xF082 a page no slot
// holds; 0xF1BD no data area.
uint32_t h_get_perf_trace_data(Request &req);
// QRCIOC_WAITPERFTRACEDATA: 0xF23D without a trace; 0xF082 an older page
// that is gone; otherwise as the get request (it never blocks).
uint32_t h_wait_perf_trace_data(Request &req);
// QRCIOC_FIRSTPERFTRACEDATA: 0xF23F without a trace; then as the get
// request for the oldest page held.
uint32_t h_first_perf_trace_data(Request &req);

} // namespace kiv
