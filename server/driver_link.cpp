/*
 * Fills a DriverLink with vxllib's functions, so that handlers reach the driver through the
 * connection's link and not by calling the library directly.
 */
#include "server/driver_link.h"

#include "vxllib/vxl_controller.h"
#include "vxllib/vxl_exchange.h"

namespace kivserv {

DriverLink vxllib_driver_link() {
  DriverLink link;
  link.open = [](uint16_t port) {
    // kivdevopen takes no port argument, so the shared variable must be set first.
    vxl::vxl_ipcport = port;
    return vxl::kivdevopen();
  };
  link.exchange = [](int fd, uint32_t code, void *record, void *data, size_t data_size) {
    return vxl::vxl_ioctl(fd, code, record, data, data_size);
  };
  link.close = [](int fd) { vxl::kivdevclose(fd); };
  link.ndcmd = vxl::vxl_ndcmd;
  link.prescan = vxl::vxl_prescan;
  return link;
}

} // namespace kivserv
