// The event producers that describe a controller entry (event contents as
// the event ring's readers expect them). Never call them holding the
// driver lock.
#pragma once

#include <cstdint>

#include "driver/ctl_entry.h"

namespace kiv {

// `addhostevent`: event 390 (controller found), once per controller: the
// entry's number, channel count, targets per channel and LUNs per target,
// detail bytes interface index and type code, detail word firmware major
// x 2^24 + minor x 2^16 + memory size in MB. Later calls add nothing.
void addhostevent(CtlEntry &ctl);

// `eventaddctldev`: a controller state change (397 online, 398 offline,
// 399 critical) with the entry's number, interface index and type code.
// Adds nothing for external controllers (types 98-109), which log these
// conditions in their own event log.
void eventaddctldev(const CtlEntry &ctl, uint32_t code);

// The dual-controller status of an external entry from the information it
// keeps (dcs_status, dcs_info) applied to it and to the partner its
// partner number names (dual_status_apply, under the driver lock), then
// the events of the changes added.
void dual_status_update(CtlEntry &ctl);

} // namespace kiv
