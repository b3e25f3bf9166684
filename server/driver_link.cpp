#include "server/driver_link.h"

namespace kivserv {

// Temporary until vxllib is in the tree: no driver can be reached.
DriverLink vxllib_driver_link() {
  DriverLink link;
  link.open = [](uint16_t) { return -1; };
  link.exchange = [](int, uint32_t, void *, void *, size_t) -> uint32_t { return 0xF1E6; };
  link.close = [](int) {};
  return link;
}

} // namespace kivserv
