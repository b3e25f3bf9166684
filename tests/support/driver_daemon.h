// The real kivdrvd for tests: started on a free loopback port with its debug
// log (KIV_DRV_LOG) and standard streams in a private temp folder, waited
// for until it listens, and stopped by the pid its log names.
//
//   kivtest::DriverDaemon d;
//   ASSERT_TRUE(d.start()) << d.describe();
//   int fd = kivtest::connect_loopback(d.port());
//   ...
//   EXPECT_EQ(d.stop(), 0);               // SIGTERM, exit status
//
// start() makes the test process the child subreaper, so the daemon's
// background child (its foreground process exits at once) is re-parented to
// the test and its exit status can be read. The daemon leads a process
// group of its own, which the test process's guard (process.h) kills
// should the test process die without stopping it (a crash, a ctest
// time-out), so no daemon outlives its test.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace kivtest {

class DriverDaemon {
public:
  struct Options {
    uint16_t port = 0;                  // "-ipc"; 0 picks a free loopback port
    uint32_t debug_mask = 0xFF;         // "-dm"; bit 0x1 is always added: the pid is read from a start-up line
    std::optional<uint32_t> log_units;  // "-dfs"
    std::vector<std::string> extra_args; // after the options above
    Env env;                            // e.g. KIV_SIMULATION; KIV_DRV_LOG is set by the helper
    bool wait_listening = true;         // start() returns once the listening socket is up
    // How long the start may take: a sanitizer build on a loaded machine
    // takes several seconds to bring the daemon up.
    std::chrono::milliseconds timeout{30000};
  };

  DriverDaemon();
  explicit DriverDaemon(Options opts);
  ~DriverDaemon(); // stops the daemon if it still runs
  DriverDaemon(const DriverDaemon &) = delete;
  DriverDaemon &operator=(const DriverDaemon &) = delete;

  // Starts kivdrvd. True once the foreground process has exited with 0,
  // the background child has logged its pid and (wait_listening) it
  // listens. When a port it picked itself turns out to be taken, it tries
  // another one (up to three times). False otherwise; describe() tells why.
  bool start();

  // Sends sig to the daemon and waits for it; its exit status (128 + signal
  // when a signal ended it), or nullopt when it had to be killed.
  std::optional<int> stop(int sig = 15 /* SIGTERM */);
  // Waits for the daemon to end by itself; its exit status or nullopt.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout);

  // Waits until the debug log holds text; true when it does.
  bool wait_for_log(const std::string &text, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  uint16_t port() const { return port_; }
  pid_t pid() const { return pid_; }          // the background daemon (-1 before start)
  std::optional<int> parent_status() const { return parent_status_; }
  const std::string &folder() const { return dir_.path(); }
  std::string log_path() const { return dir_.file("kivdrv.log"); }
  std::string log_text() const { return read_file(log_path()); }
  std::string stdout_text() const { return read_file(dir_.file("stdout.txt")); }
  std::string stderr_text() const { return read_file(dir_.file("stderr.txt")); }
  // What went wrong, with the daemon's log, the foreground's standard
  // streams and a sanitizer's report (the detached daemon's own standard
  // streams are /dev/null).
  std::string describe() const;

private:
  bool start_once(uint16_t port);
  void forget(); // the daemon has ended: its group is off the guard's list
  Options opts_;
  TempDir dir_;
  uint16_t port_ = 0;
  pid_t pid_ = -1;
  std::optional<int> parent_status_;
  std::string why_;
};

// The pid that the log line "kivdrv child pid=(N)" names, or -1.
pid_t daemon_pid_from_log(const std::string &log);

} // namespace kivtest
