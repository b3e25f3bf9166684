// What the event daemons' loops reach the outside through, so their rules
// can be run against a scripted driver and clock: the connection to
// kivdrvd (open and one request), the clock and the sleep.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "vxllib/vxl_events.h"

namespace kivev {

struct DriverLink {
  // Opens a connection to kivdrvd; the descriptor, or a negative value
  // when none could be had.
  std::function<int()> open;
  // One request with its record alone (the shape of vxl_ioctl).
  vxl::RequestFn request;
  // The two halves of one record-only exchange, so a wait in kivdrvd can
  // be waited for with a limit (vxl_ioctl_begin, vxl_ioctl_finish:
  // nullopt while the reply has not come).
  std::function<uint32_t(int fd, uint32_t code, const void *record)> begin;
  std::function<std::optional<uint32_t>(int fd, uint32_t code, void *record, std::chrono::milliseconds wait)> finish;
};

struct Clock {
  std::function<uint32_t()> now;           // seconds since 1970
  std::function<void(unsigned)> sleep;     // seconds
};

// kivdevopen on 127.0.0.1:ipc_port, vxl_ioctl and its two halves.
DriverLink vxllib_driver_link(uint16_t ipc_port);

// vxl_time and vxl_sleep.
Clock system_clock();

} // namespace kivev
