// The links the demo's small programs open: kivdrvd's through the driver
// library, and a plain TCP connection to kivserv on 127.0.0.1.
#pragma once

#include <arpa/inet.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "vxllib/vxllib.h"

namespace demo {

// The whole text as a decimal number from low to high; false otherwise
// (strtol alone would take blanks, a sign and trailing text).
inline bool read_number(const char *text, long low, long high, long &value) {
  if (*text < '0' || *text > '9') return false;
  char *end = nullptr;
  value = std::strtol(text, &end, 10);
  return *end == '\0' && value >= low && value <= high;
}

// Opens the driver link to kivdrvd on 127.0.0.1:port (a decimal text), the
// library's reports going to stderr under program. The descriptor, or -1
// once the library (or, for a port that is not 1-65535, this) has said why.
inline int open_driver_link(const char *program, const char *port) {
  long number = 0;
  if (!read_number(port, 1, 65535, number)) {
    std::fprintf(stderr, "%s: '%s' is not a port number (1 to 65535)\n", program, port);
    return -1;
  }
  vxl::vxl_setprogname(program);
  vxl::vxl_setreport(stderr);
  vxl::vxl_ipcport = uint16_t(number);
  int fd = vxl::kivdevopen();
  if (fd < 0) vxl::vxl_ioctlfail();
  return fd;
}

// A request's status as the demo prints it.
inline const char *status_text(uint32_t status) { return status ? vxl::vxl_errtext(status) : "ok"; }

// Connects to 127.0.0.1:port with TCP_NODELAY; -1 when that fails.
inline int connect_loopback(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

} // namespace demo
