// The new-interface scan of the controllers: the external controllers' own
// device discovery, all together, then for each controller the walks over
// its logical drives and physical devices, each followed by its check of
// the device tables (devtable_seam.h). Every command goes through
// kiv_ndcmd with a cleared data area, one at a time, on the scanning
// thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "driver/cmd_desc.h"
#include "driver/ctl_entry.h"

namespace kiv {

// The external controllers' discovery poll: a controller still
// discovering is asked again after a first pause of kDiscoveryFirstPollMs,
// each pause twice the one before up to kDiscoveryPollMs; one still
// discovering kDiscoveryLimitMs after its start is passed over (logged).
inline constexpr uint32_t kDiscoveryFirstPollMs = 20;
inline constexpr uint32_t kDiscoveryPollMs = 1000;
inline constexpr uint32_t kDiscoveryLimitMs = 120000;
// The pause after poll round `round` (1, 2, ...).
constexpr uint32_t discovery_poll_pause_ms(uint32_t round) {
  uint32_t pause = kDiscoveryFirstPollMs;
  for (uint32_t r = 1; r < round && pause < kDiscoveryPollMs; ++r) pause *= 2;
  return pause < kDiscoveryPollMs ? pause : kDiscoveryPollMs;
}

// `kiv_scan_nctlr`: the device discovery of the external controllers
// (types 98-109) among ctls, all of them together, so a scan waits as long
// as the slowest discovery: each is told to start (sub-opcode 129); then,
// round after round, every controller still discovering is asked for its
// information (sub-opcode 1) until kiv_wait4CtlrScanDone ends its poll,
// and its entry is updated from that last information. Other controllers
// are passed by. One entry per controller: 1 when a command to it could not
// be sent (its scan ends there), else 0. The commands travel in d.
std::vector<uint32_t> kiv_scan_nctlr(CmdDesc &d, std::span<CtlEntry *const> ctls);

// `kiv_scan_ndevices`: the logical and the physical walks with their
// checks, after the discovery. 1 when a step could not send its command
// (the rest of this controller's scan is skipped), else 0.
uint32_t kiv_scan_ndevices(CmdDesc &d, CtlEntry &ctl);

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
