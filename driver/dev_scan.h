// The device stages of the scan chain, the device rescan and the user
// rescan of all controllers.
//
// After the controller scan (ctl_scan.h) the chain runs, one chain at a
// time (the seen flags are shared): the physical-device state scan (every
// controller's devices walked with VQRCIOCTL_GETPHYSDEVINFOVALID; records
// of a walked controller that the walk did not return lose their present
// word), the stages that only concern controllers without the new
// interface (they pass on), and the logical-device scan (every
// controller's logical drives walked with VQRCIOCTL_GETLOGDEVINFOVALID up
// to 64; drives not returned lose ld_Status). The chain's end clears only
// what its own start set: a controller scan's chain ends in the scan
// clean-up; the rescan's only recounts the devices.
#pragma once

#include <cstdint>

#include "driver/cmd_desc.h"
#include "driver/dispatcher.h"

namespace kiv {

// `kiv_rescanall`: the device stages on their own (the monitor runs it when
// a controller's event number changes). 0, or 0xF18D / 0xF18E when no
// parent / worker descriptor can be had.
uint32_t kiv_rescanall();

// The rescan-running flag that the monitor's state-change check tests: true
// when this call set it (no rescan ran).
bool rescan_flag_begin();
void rescan_flag_end();

// QRCIOC_FORCEBUSCAN (`kiv_rescanallControllers`): the discovery again, then
// a full user scan waited for. 0, or 0xF18F when no descriptor can be had.
uint32_t h_forcebuscan(Request &req);

} // namespace kiv
