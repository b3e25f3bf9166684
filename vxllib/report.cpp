// The report stream and the failure report of the last driver request.
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "vxllib/vxl_exchange.h"
#include "vxllib/vxl_names.h"
#include "vxllib/vxl_support.h"

namespace vxl {

namespace {
// Atomic, so one thread may change them while another reports. Only the pointers are stored: the
// stream must stay open and the name must stay alive while they are set.
std::atomic<FILE *> g_report{nullptr};
std::atomic<const char *> g_progname{""};
} // namespace

void vxl_setreport(FILE *stream) { g_report = stream; }
FILE *vxl_report() { return g_report; }
void vxl_setprogname(const char *name) { g_progname = name ? name : ""; }
const char *vxl_progname() { return g_progname; }

int vxl_fprintf(FILE *stream, const char *format, ...) {
  if (!stream || !format) return 0;
  va_list args;
  va_start(args, format);
  int n = vfprintf(stream, format, args);
  va_end(args);
  fflush(stream);
  return n < 0 ? 0 : n;
}

int vxl_printnl() {
  vxl_fprintf(g_report, "\n");
  return 0;
}

uint16_t vxl_ioctlfail() {
  // Both codes are read before any output, because the printing below can itself change errno.
  const int err = errno;
  const uint16_t status = vxl_errno;
  // One copy of the pointer serves the whole report, so vxl_setreport cannot split it between two
  // streams. A null stream prints nothing, but the status is still returned.
  if (FILE *out = g_report) {
    vxl_fprintf(out, "%s : ", vxl_progname());
    if (err) vxl_fprintf(out, " %s\n KIV driver may not be present\n", strerror(err));
    vxl_fprintf(out, "ioctl %s failed, vxl_errno=%02X (%s)\n", vxl_ioctlname(vxl_lastcmd), unsigned(status),
                vxl_errtext(status));
  }
  return status;
}

void vxl_ioctlfatal() {
  vxl_ioctlfail();
  exit(kDriverMissingExit);
}

} // namespace vxl
