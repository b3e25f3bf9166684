/*
 * Launches kivdrvd, follows it from its short-lived foreground process to the background daemon,
 * and ends it again. The log file is the link between the two: start_once polls it for the
 * daemon's pid and then for the line that shows it listening. From then on pid_ drives stopping
 * and waiting, and forget clears it once the daemon is gone.
 */
#include "tests/support/driver_daemon.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/ports.h"

namespace kivtest {

namespace {
constexpr const char *kPidLine = "kivdrv child pid=(";
constexpr const char *kListeningLine = "> kiv_osinit()";
constexpr const char *kPortTakenLine = "Address in use, attempt #";

std::string hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%x", v);
  return buf;
}
} // namespace

pid_t daemon_pid_from_log(const std::string &log) {
  auto at = log.find(kPidLine);
  if (at == std::string::npos) return -1;
  // strtol stops at the closing bracket, and gives 0 when no digit follows, which start_once does
  // not accept as a pid.
  return pid_t(std::strtol(log.c_str() + at + std::char_traits<char>::length(kPidLine), nullptr, 10));
}

DriverDaemon::DriverDaemon() : DriverDaemon(Options{}) {}
DriverDaemon::DriverDaemon(Options opts) : opts_(std::move(opts)), dir_("kivdrvd-") {}

DriverDaemon::~DriverDaemon() {
  if (pid_ > 0) stop();
}

bool DriverDaemon::start() {
  // Has to precede the launch, or the orphaned daemon would be re-parented elsewhere and its exit
  // status lost.
  become_subreaper();
  const bool own_port = opts_.port == 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    uint16_t port = own_port ? free_loopback_port() : opts_.port;
    if (start_once(port)) return true;
    const bool taken = log_text().find(kPortTakenLine) != std::string::npos;
    // start_once resets pid_, so a daemon left by this attempt must be ended before the next one.
    if (pid_ > 0) stop(SIGKILL);
    // Only a taken port that was picked here is worth another attempt; a port fixed by the caller
    // or another failure would just repeat.
    if (!own_port || !taken) return false;
  }
  return false;
}

bool DriverDaemon::start_once(uint16_t port) {
  port_ = port;
  pid_ = -1;
  parent_status_.reset();
  std::vector<std::string> args{"-dm", hex(opts_.debug_mask | 0x1), "-ipc", std::to_string(port)};
  if (opts_.log_units) args.insert(args.end(), {"-dfs", std::to_string(*opts_.log_units)});
  args.insert(args.end(), opts_.extra_args.begin(), opts_.extra_args.end());
  SpawnOptions so;
  so.env = opts_.env;
  so.env.emplace_back("KIV_DRV_LOG", log_path());
  so.stdout_path = dir_.file("stdout.txt");
  so.stderr_path = dir_.file("stderr.txt");
  // The detached daemon's standard error is /dev/null: a sanitizer's
  // report goes to a file beside the log instead (unless the test chose).
  for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
    auto given = std::find_if(so.env.begin(), so.env.end(), [&](const auto &e) { return e.first == name; });
    if (given != so.env.end()) continue;
    const char *inherited = std::getenv(name);
    // Adds to inherited options instead of replacing them: "a=1" becomes "a=1:log_path=" and the
    // file's path.
    so.env.emplace_back(name, std::string(inherited ? inherited : "") + ":log_path=" + dir_.file("sanitizer"));
  }

  ChildProcess parent(bin_path("kivdrvd"), args, so);
  parent_status_ = parent.wait_exit(opts_.timeout);
  // An empty optional also differs from 0, so a foreground process that never exited lands here
  // too.
  if (parent_status_ != 0) {
    why_ = parent_status_ ? "the foreground kivdrvd exited with " + std::to_string(*parent_status_)
                          : "the foreground kivdrvd did not exit";
    return false;
  }
  // The condition itself stores the pid, so pid_ is set as soon as the wait succeeds.
  if (!wait_until([&] { return (pid_ = daemon_pid_from_log(log_text())) > 0; }, opts_.timeout)) {
    why_ = "kivdrvd logged no pid";
    return false;
  }
  guard_group(pid_); // the daemon made a group of its own before it logged its pid
  if (!opts_.wait_listening) return true;
  // Either line ends the wait, so a taken port is noticed at once and not after the full timeout.
  bool up = wait_until(
      [&] {
        std::string log = log_text();
        return log.find(kListeningLine) != std::string::npos || log.find(kPortTakenLine) != std::string::npos;
      },
      opts_.timeout);
  // The listening line decides: a daemon that found the port taken at first but listens by now
  // counts as up.
  if (!up || log_text().find(kListeningLine) == std::string::npos) {
    why_ = "kivdrvd did not start listening on port " + std::to_string(port);
    return false;
  }
  return true;
}

std::optional<int> DriverDaemon::stop(int sig) {
  auto st = stop_process(pid_, sig, opts_.timeout);
  forget();
  return st;
}

std::optional<int> DriverDaemon::wait_exit(std::chrono::milliseconds timeout) {
  auto st = kivtest::wait_exit(pid_, timeout);
  // After a timeout the pid and its guard stay, so the destructor can still stop the daemon.
  if (st) forget();
  return st;
}

void DriverDaemon::forget() {
  // Needs the pid, so it runs before the reset.
  unguard_group(pid_);
  pid_ = -1;
}

bool DriverDaemon::wait_for_log(const std::string &text, std::chrono::milliseconds timeout) const {
  return wait_until([&] { return log_text().find(text) != std::string::npos; }, timeout);
}

std::string DriverDaemon::describe() const {
  std::string sanitizer;
  std::error_code ec;
  // Matches by prefix because the sanitizer runtime appends the process id to log_path. With ec,
  // an unreadable folder gives no files instead of an exception.
  for (const auto &f : std::filesystem::directory_iterator(dir_.path(), ec))
    if (f.path().filename().string().rfind("sanitizer", 0) == 0) sanitizer += read_file(f.path());
  return why_ + "\n--- log:\n" + log_text() + "\n--- stdout:\n" + stdout_text() + "\n--- stderr:\n" + stderr_text() +
         (sanitizer.empty() ? "" : "\n--- sanitizer:\n" + sanitizer);
}

} // namespace kivtest
