// kivdrvd: the driver daemon. Reads its options, detaches into a background
// child and serves driver requests on 127.0.0.1 (see ipc_server.h).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "driver/dbg_log.h"
#include "driver/ipc_server.h"
#include "driver/options.h"
#include "driver/osinit.h"
#include "driver/standins.h"
#include "driver/backend.h"

namespace {

constexpr const char *kDefaultLogPath = "/var/log/kivdrv.log";

} // namespace

int main(int argc, char **argv) {
  using namespace kiv;
  dbg_set_mask(0);
  const char *log_path = getenv("KIV_DRV_LOG");
  dbg_open(log_path && *log_path ? log_path : kDefaultLogPath); // no log when it cannot be opened

  Settings settings;
  OptionsResult parsed = parse_options(argc, argv, settings);
  if (!parsed.run) {
    if (!parsed.unknown.empty()) printf("Unknown argument '%s'\n", parsed.unknown.c_str());
    print_usage(stdout);
    exit(1);
  }
  dbg_set_mask(settings.debug_mask);
  dbg_set_units(settings.log_units);
  set_ipc_port(settings.port);

  if (settings.debug_mask & DBG_KELTRACE) {
    dbg_pr(DBG_STARTUP, "calling init_KEL_debug()");
    init_KEL_debug();
  } else {
    kel_trace_silence();
  }
  dbg_pr(DBG_STARTUP, "dbg_mask - 0x%x", settings.debug_mask);
  dbg_pr(DBG_STARTUP, "kivdrvd_port - %d", settings.port);
  dbg_pr(DBG_STARTUP, "log_file_size - %u", settings.log_units);
  dbg_pr(DBG_STARTUP, "kivdrv pid=(%d)", int(getpid()));
  dbg_pr(DBG_STARTUP, "uid=(%d,%d)", int(getuid()), int(geteuid()));

  std::string backend_error; // real devices, or the simulated host of KIV_SIMULATION
  if (psChooseHostBackend(backend_error) != 0) {
    fprintf(stderr, "%s\n", backend_error.c_str());
    exit(3);
  }

  signal(SIGTTOU, SIG_IGN);
  signal(SIGTTIN, SIG_IGN);
  signal(SIGTSTP, SIG_IGN);

  pid_t child = fork();
  if (child < 0) {
    perror("kivdrvd: can't fork child");
    exit(1);
  }
  if (child > 0) exit(0); // the foreground process returns at once

  if (setpgid(getpid(), 0) != 0) {
    perror("kivdrvd: setpgid");
    exit(2);
  }
  if (chdir("/") != 0) perror("kivdrvd: chdir");
  dbg_pr(DBG_STARTUP, "kivdrv child pid=(%d)", int(getpid()));
  kiv_ThdMain();
}
