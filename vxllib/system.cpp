// System helpers and platform hooks.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "vxllib/vxl_support.h"

namespace vxl {

int vxl_oserror() {
  // Copied before the hook runs, so nothing the hook calls can change the result; errno 2 comes
  // back as -2.
  int err = errno;
  vxl_errhook();
  return -err;
}

void vxl_fatal(const char *path) {
  // Read once, so the number and text printed describe the same failure.
  int err = errno;
  printf("can not open %s, errno=%d %s\n", path ? path : "", err, strerror(err));
  fflush(stdout);
  exit(1);
}

int vxl_sleep(unsigned seconds) {
  // A handled signal can end this early; the result is still 0.
  sleep(seconds);
  return 0;
}

int vxl_netdown() { return 0; }
int vxl_errhook() { return 0; }
int vxl_byteorder_check() { return 0; }

} // namespace vxl
