// The driver's time for event time stamps, through the agent's link:
// setsystartime and vxl_drvtime of the IPC library.
#pragma once

#include <cstdint>

#include "agent/driver_link.h"

namespace agent {

// Asks QRCIOC_GETSYSTIME and keeps the driver's start time (host time
// minus the driver's running time). 0, or the request's result when it
// failed (the start time is then the current time).
uint32_t take_driver_start_time(DriverLink &link);

// A driver event time as host time (kivdrvd stamps host time already).
uint32_t driver_time(uint32_t time);

} // namespace agent
