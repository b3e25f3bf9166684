/*
 * Fills the event loops' driver and clock hooks with the vxl library's functions.
 */
#include "events/driver_link.h"

#include "vxllib/vxl_exchange.h"
#include "vxllib/vxl_support.h"

namespace kivev {

DriverLink vxllib_driver_link(uint16_t ipc_port) {
  return DriverLink{[ipc_port] {
                      // The port is set before each open, so reconnects use it too.
                      vxl::vxl_ipcport = ipc_port;
                      return vxl::kivdevopen();
                    },
                    vxl::vxl_request, vxl::vxl_ioctl_begin, vxl::vxl_ioctl_finish};
}

Clock system_clock() {
  return Clock{vxl::vxl_time, [](unsigned seconds) { vxl::vxl_sleep(seconds); }};
}

} // namespace kivev
