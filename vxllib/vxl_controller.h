// Controller helpers on top of the exchange: whether a controller takes the
// new command interface, the new-interface device number of a physical
// device, and the hook run before a forced bus scan.
#pragma once

#include <cstdint>

#include "vxllib/vxl_events.h"

namespace vxl {

// QRCIOC_GET_CONTROLLER_INFO for `controller`: 1 when bit 0 of info byte 57
// is set (a new-interface controller), 0 when it is clear, -1 when the
// request fails (an unknown controller among others; callers take -1 as a
// controller without the new interface).
int vxl_ctlinfobit(int fd, uint8_t controller);
int vxl_ctlinfobit(int fd, uint8_t controller, const RequestFn &request);

// The device number of the physical device at (channel, target, LUN) of a
// new-interface controller: QRCIOC_USER_NCMD with the controller command
// VQRCIOCTL_XLATEPHYSDEVTORAIDDEV (197), whose 4 data bytes are the number.
// -1 when the request fails or the controller refuses the command (a
// device it does not know).
int32_t vxl_ndcmd(int fd, uint8_t controller, uint8_t channel, uint8_t target, uint8_t lun);

// Called by kivserv before a forced bus scan. Does nothing; returns 0.
int vxl_prescan(int fd);

} // namespace vxl
