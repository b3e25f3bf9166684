// A launch entry's program and what is kept of its last start, as both
// clients run their launched-program alerts: with the launcher bridge
// open, a command line that starts with '/' (a host path) goes to the
// launcher as it stands; any other line is split into words
// (plat::SplitCommandLine: no shell) and started here. "Launch once" skips
// the start while the program started last still runs.
#pragma once

#include <cstdint>
#include <mutex>
#include <sys/types.h>

#include "clients/common/events/alert_entries.h"

namespace common {

class LaunchSlot {
public:
  LaunchSlot() = default;
  ~LaunchSlot(); // lets go of the last local start (a waiter reaps it)
  LaunchSlot(const LaunchSlot &) = delete;
  LaunchSlot &operator=(const LaunchSlot &) = delete;

  enum Result {
    kStarted,      // started here or through the launcher
    kStillRunning, // launch once, and the last start still runs
    kNotStarted,   // the program could not be started here
    kLauncherFailed, // the launcher did not answer
  };

  // Launch: runs entry's command line as above (the enabled flag is the
  // caller's). Safe from any thread; one start of a slot at a time.
  Result Launch(const CLaunchAppEntry &entry, bool bridge_open);

private:
  std::mutex lock_;
  pid_t pid_ = -1;        // the last local start
  uint32_t host_pid_ = 0; // the last start through the launcher
};

} // namespace common
