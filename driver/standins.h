// Steps of other parts of the daemon that the dispatcher and the start-up
// call, declared here once; each section names the file that defines them.
#pragma once

#include <cstdint>
#include <cstdio>

#include "protocol/qrc_records.h"

namespace kiv {

// --- Controller discovery and controller table (discovery.cpp, ctl_table.cpp) ---
// Runs the controller discovery once per daemon life; `force` goes to the
// platform bus scan as its rescan argument.
void controller_discovery(bool force);
// Clears the flag that marks the external discovery as done.
void clear_external_discovery_done();
// Fills the controller-information record of controller `number`; false
// when the table has no such controller.
bool find_controller_info(uint8_t number, proto::ControllerInfo &out);

// --- Controller scans (ctl_scan.cpp) ---
// Runs a controller scan with the descriptor (a zeroed block of the
// descriptor pool, which the caller gives back) and kind bits, and returns
// after its clean-up (or after the clean-up of a scan already running).
void run_controller_scan(void *descriptor, uint32_t kind);
// Starts a user controller scan on a thread of its own and returns without
// waiting; false when no command descriptor could be had. tka_UserScanning
// is set in the same locked step that finds or sets tka_KIVScanning, so
// the scan's clean-up always ends it.
bool start_controller_scan_async();
// Clears the monitor's state-change markers before a forced user scan
// (monitor.cpp).
void reset_user_scan_state();

// --- Device tables (devtable_requests.cpp) ---
// The physical-device size check that ends QRCIOC_BUSCAN: it concerns only
// controllers without the new interface, so it returns at once.
void physdev_size_check();
struct LogDevInitStatus {
  bool initialising = false;
  uint32_t block_size = 0, size_blocks = 0, size_kb = 0, done_blocks = 0, done_kb = 0;
};
// The initialisation progress of logical device `device` of controller
// `controller`; false when there is no such logical device in use.
bool find_logdev_init(uint8_t controller, uint8_t device, LogDevInitStatus &out);

// --- Health monitor (monitor.cpp) ---
// One monitor tick; returns the next interval in seconds (tka_TimerInterval).
int kiv_neventimer();

// --- Performance trace (perf_requests.cpp) ---
// A new monitor interval for the trace: its interval record (type 17) goes
// in where the new interval's measuring begins (perf_new_interval).
void perf_add_interval_record(uint32_t seconds);

// --- Storage trace log (storage_trace.cpp) ---
// Redirects the storage trace into the debug log, line by line through its
// writer, and enables every trace class except 0x10.
void kel_trace_redirect_start();
// Clears every enabled class of the storage trace, silencing it.
void kel_trace_silence();

} // namespace kiv
