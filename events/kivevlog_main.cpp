// kivevlog: writes every controller event that kivdrvd keeps to a text log
// (-f, default standard output), following the event ring for ever.
#include <cstdio>
#include <cstdlib>

#include "events/logger.h"
#include "vxllib/vxl_getopt.h"
#include "vxllib/vxl_names.h"
#include "vxllib/vxl_support.h"

namespace {

[[noreturn]] void usage(const char *text, uint16_t ipc_port) {
  printf("Error: %s\n", text);
  printf("Usage: kivevlog [-f <logfile>] [ -i <port> ]\n");
  printf("    -f <logfile> : Event log file name, default stdout.\n");
  printf("    -i <port>    : Driver IPC port, default %d.\n", int(ipc_port));
  printf("Legend: [optional arguments], <argument descriptions>.\n");
  fflush(stdout);
  exit(2);
}

} // namespace

// Options are applied in order before the logger is built, so the last -f and the last valid -i
// win; after that run() follows the events and returns only with a failure status, which becomes
// the exit status.
int main(int argc, char *argv[]) {
  FILE *log = stdout;
  uint16_t ipc_port = 43162;
  vxl::vxl_setreport(stdout);
  vxl::vxl_setprogname("kivevlog");

  for (int c; (c = vxl::vxl_getopt(argc, argv, "f:i:")) != -1;) {
    switch (c) {
    case 'f':
      // A repeated -f closes the earlier file, but standard output stays open.
      if (log != stdout) fclose(log);
      log = fopen(vxl::optarg, "a");
      if (!log) vxl::vxl_fatal(vxl::optarg);
      break;
    case 'i': {
      int32_t port = 0;
      // The port shown by usage is the one in force: after "-i 5000 -i 0" it prints 5000.
      if (vxl::vxl_atoik(vxl::optarg, &port) != 0 || port < 1 || port > 65535) usage(vxl::optarg, ipc_port);
      ipc_port = uint16_t(port);
      break;
    }
    default:
      usage("Invalid option", ipc_port);
    }
  }

  kivev::EventLogger logger({kivev::vxllib_driver_link(ipc_port), kivev::system_clock(), log, stderr});
  return logger.run();
}
