/*
 * Starts an alert's program through the host launcher or as a local child, and keeps a separate
 * process id for each route. The lock spans both the check and the start, so two threads cannot
 * both pass the launch-once test.
 */
#include "clients/common/events/launch_slot.h"

#include "clients/common/link/host_bridge.h"
#include "clients/platform/process.h"

namespace common {

LaunchSlot::~LaunchSlot() {
  if (pid_ > 0) plat::ReleaseProcess(pid_);
}

LaunchSlot::Result LaunchSlot::Launch(const CLaunchAppEntry &entry, bool bridge_open) {
  std::lock_guard<std::mutex> hold(lock_);
  if (bridge_open && !entry.command_line.empty() && entry.command_line[0] == '/') {
    uint32_t state = 0;
    if (entry.launch_once && QueryHostProcess(host_pid_, &state) == 1 && state == kStillActive) return kStillRunning;
    return RunHostCommand(entry.command_line, &host_pid_) == 0 ? kStarted : kLauncherFailed;
  }
  int code = 0;
  if (entry.launch_once && pid_ > 0 && plat::ProcessExitCode(pid_, &code) && code == plat::STILL_ACTIVE)
    return kStillRunning;
  const pid_t pid = plat::StartProgram(plat::SplitCommandLine(entry.command_line));
  // Returning before pid_ changes keeps the earlier child on record for the next launch-once
  // check.
  if (pid < 0) return kNotStarted;
  // The replaced child is reaped by a waiter of its own.
  if (pid_ > 0) plat::ReleaseProcess(pid_);
  pid_ = pid;
  return kStarted;
}

} // namespace common
