// kivdrvd: the driver daemon. Reads its options, opens its listening socket,
// detaches into a background child and serves driver requests on 127.0.0.1
// (see ipc_server.h).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <syslog.h>
#include <unistd.h>

#include "driver/dbg_log.h"
#include "driver/ipc_server.h"
#include "driver/options.h"
#include "driver/osinit.h"
#include "driver/standins.h"
#include "driver/backend.h"

namespace {

constexpr const char *kDefaultLogPath = "/var/log/kivdrv.log";

// A detached daemon keeps none of its caller's terminal or pipes (a
// pipeline that started it would otherwise never end); its debug log and
// the system log are its output.
void detach_standard_streams() {
  int null_fd = open("/dev/null", O_RDWR);
  if (null_fd < 0) return;
  for (int fd = 0; fd <= 2; ++fd) dup2(null_fd, fd);
  if (null_fd > 2) close(null_fd);
}

} // namespace

int main(int argc, char **argv) {
  using namespace kiv;
  openlog("kivdrvd", LOG_PID, LOG_DAEMON);
  dbg_set_mask(0);
  const char *log_path = getenv("KIV_DRV_LOG");
  dbg_open(log_path && *log_path ? log_path : kDefaultLogPath); // no log when it cannot be opened

  Settings settings;
  OptionsResult parsed = parse_options(argc, argv, settings);
  if (!parsed.run) {
    if (!parsed.bad_value.empty()) { // a value the daemon cannot use: an error, on standard error
      fprintf(stderr, "kivdrvd: %s\n", parsed.bad_value.c_str());
      print_usage(stderr);
      exit(1);
    }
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

  // A port that can never be had is told to the caller, not only to the
  // logs of a child that ends; a port in use is waited for by the child.
  if (int err = kiv_listen_before_detach(); err != 0 && err != EADDRINUSE) {
    dbg_pr_syslog(LOG_ERR, DBG_STARTUP, "cannot listen on 127.0.0.1 port %u: %s", unsigned(settings.port),
                  strerror(err));
    fprintf(stderr, "kivdrvd: cannot listen on 127.0.0.1 port %u: %s\n", unsigned(settings.port), strerror(err));
    exit(1);
  }

  signal(SIGTTOU, SIG_IGN);
  signal(SIGTTIN, SIG_IGN);
  signal(SIGTSTP, SIG_IGN);

  fflush(stdout);
  fflush(stderr);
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
  detach_standard_streams();
  dbg_pr(DBG_STARTUP, "kivdrv child pid=(%d)", int(getpid()));
  kiv_ThdMain();
}
