// kivevent: forwards each new controller event to the event listeners of
// the client hosts named with -h, two children per host (the SAN client's
// port and the host client's port). The parent primes kivdrvd (bus scan,
// start time) and ends; the children go on alone.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include "events/forwarder.h"
#include "events/forwarder_options.h"
#include "protocol/qrc_codes.h"
#include "vxllib/vxl_debug.h"
#include "vxllib/vxl_events.h"
#include "vxllib/vxl_exchange.h"

namespace {

// Standard input, and unless keep_output standard output and error, to
// /dev/null.
void detach_standard_streams(bool keep_output) {
  int null_fd = open("/dev/null", O_RDWR);
  if (null_fd < 0) return;
  dup2(null_fd, 0);
  if (!keep_output) {
    dup2(null_fd, 1);
    dup2(null_fd, 2);
  }
  if (null_fd > 2) close(null_fd);
}

// fork_event_thread: the child runs start_event_thread and ends with its
// result; the parent goes on parsing.
void fork_event_thread(const kivev::ChildSettings &settings, uint16_t ipc_port) {
  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  if (pid < 0) {
    fprintf(stderr, "kivevent: fork failed - errno %d\n", errno);
    return;
  }
  if (pid > 0) return;
  // A child that will run lets go of the caller's terminal or pipes (a
  // pipeline that started kivevent would otherwise never end); with -z its
  // step lines still go to the caller's output. One that cannot run says
  // so there first.
  if (kivev::child_settings_usable(settings)) detach_standard_streams(settings.verbose);
  kivev::ChildEnv env{kivev::vxllib_driver_link(ipc_port), kivev::system_clock()};
  _exit(kivev::start_event_thread(settings, std::move(env), ipc_port));
}

} // namespace

int main(int argc, char *argv[]) {
  openlog("kivevent", LOG_PID, LOG_DAEMON);
  kivev::ForwarderOptions opts;
  if (auto status = kivev::getargs(argc, argv, opts, fork_event_thread, stdout)) return *status;
  vxl::dbg_pr("> getargs: %d\n", int(getpid()));

  vxl::vxl_ipcport = opts.ipc_port;
  int fd = vxl::kivdevopen();
  uint8_t scan[proto::qrc_record_size(proto::QRCIOC_BUSCAN)] = {};
  vxl::vxl_ioctl(fd, proto::QRCIOC_BUSCAN, scan);
  vxl::dbg_pr("> ioctl BUSCAN: %d\n", int(getpid()));
  vxl::setsystartime(fd);
  vxl::dbg_pr("> setsysstarttime: %d\n", int(getpid()));
  if (fd >= 0) vxl::kivdevclose(fd);
  vxl::dbg_pr("exiting: %d\n", int(getpid()));
  return 0;
}
