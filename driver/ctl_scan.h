// The controller scan: one pass over every controller entry with its
// new-interface scan (nscan.h), then the device scans (devtable_seam.h),
// then the clean-up. One scan runs at a time (tka_KIVScanning); a scan is
// a plain loop on the thread that started it.
//
// The dispatcher's entry points (run_controller_scan,
// start_controller_scan_async) are declared in standins.h.
#pragma once

#include <cstdint>

#include "driver/cmd_desc.h"
#include "driver/tka.h"

namespace kiv {

// Starts a controller scan with `scan` as its parent descriptor, or with a
// descriptor of its own (kind bit 1) when scan is null. Runs it to its
// clean-up unless a scan is already running ("scanning already going"):
// then a descriptor not made by a waiting request is given back, and a
// waiting request's (kind bit 0) waits for the running scan's clean-up.
// 0, or 0xF18C when no descriptor could be had.
uint32_t kiv_ctlscan_start(CmdDesc *scan, uint8_t kind);

// `kiv_ctlscandone`: after every controller was scanned; goes on with the
// device scans.
void kiv_ctlscandone(CmdDesc &scan);

// The end of the scan chain: "scan cleanup", the device recount, the scan
// flags (a user scan running ends as done and its waiters are woken); the
// descriptor is given back unless a waiting request made it.
void kiv_scan_cleanup(CmdDesc &scan);

// Under the driver lock: the user scan ends as done (tka_UserScanDone set,
// tka_UserScanning cleared) and a request waiting for it is woken.
void finish_user_scan(TkaArea &t);

} // namespace kiv
