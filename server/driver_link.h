// The driver connection of the kivserv program: vxllib's exchange.
#pragma once

#include "server/connection.h"

namespace kivserv {

// kivdevopen (after setting the IPC port), vxl_ioctl, kivdevclose.
DriverLink vxllib_driver_link();

} // namespace kivserv
