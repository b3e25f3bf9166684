// The new-interface scan of one controller: the external controller's own
// device discovery, then the walks over its logical drives and physical
// devices, each followed by its check of the device tables
// (devtable_seam.h). Every command goes through kiv_ndcmd with a cleared
// data area, one at a time, on the scanning thread.
#pragma once

#include <cstdint>

#include "driver/cmd_desc.h"
#include "driver/ctl_entry.h"

namespace kiv {

// The controller's discovery poll: once a second, and given up (logged)
// after this many polls.
inline constexpr uint32_t kDiscoveryPollMs = 1000;
inline constexpr uint32_t kDiscoveryPollLimit = 120;

// `kiv_scan_nctlr_all`: kiv_scan_nctlr, then the logical and the physical
// walks with their checks. 1 when a step could not send its command (the
// rest of this controller's scan is skipped), else 0.
uint32_t kiv_scan_nctlr_all(CmdDesc &d, CtlEntry &ctl);

// `kiv_scan_nctlr`: for external controllers (types 98-109) only: starts
// the controller's device discovery (sub-opcode 129), polls its
// information (sub-opcode 1) until the discovery is over, and updates the
// entry from the last information. 1 when a command could not be sent.
uint32_t kiv_scan_nctlr(CmdDesc &d, CtlEntry &ctl);

// `kiv_wait4CtlrScanDone`: true when the reply in the descriptor ends the
// poll (a failed command, or information byte 0x98 bit 0 clear). The first
// reply that shows the discovery running starts the health monitor.
bool kiv_wait4CtlrScanDone(CmdDesc &d, bool &seen_running);

// The logical-drive walk (`kiv_nlog1scanintr`, sub-opcode 3 from number 0)
// and check (`kiv_nlog2scanintr`). 1 when a command could not be sent.
// Only the controller's "no device at or after" answer ends a walk as
// complete and marks a checked record gone; any other failed command ends
// the walk or check as incomplete (logged) and the records stay as they
// were.
uint32_t kiv_nlog1scanintr(CmdDesc &d, CtlEntry &ctl);
uint32_t kiv_nlog2scanintr(CmdDesc &d, CtlEntry &ctl);
// The physical-device walk (`kiv_nphys1scanintr`, sub-opcode 5 from
// channel 0, target 0, LUN 0, each next address by next_walk_address) and
// check (`kiv_nphys2scanintr`), failures as for the logical drives. A walk
// also ends at a reply below the address asked for, and where the next
// address would pass channel 7 or target 255 (logged).
uint32_t kiv_nphys1scanintr(CmdDesc &d, CtlEntry &ctl);
uint32_t kiv_nphys2scanintr(CmdDesc &d, CtlEntry &ctl);

// `kiv_getctlparam`: re-reads the controller-parameter word (sub-opcode
// 208) of every new-interface controller. 0, or 0xF18B when no descriptor
// can be had.
uint32_t kiv_getctlparam();

} // namespace kiv
