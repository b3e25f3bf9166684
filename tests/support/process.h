// Child processes for tests: programs started with their standard streams in
// files (a child that holds ctest's pipes would stall ctest), waited for
// with a time limit, and stopped by pid.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace kivtest {

using Env = std::vector<std::pair<std::string, std::string>>;

// The folder the suite's programs are built into, and a program's path there.
std::string bin_dir();
// The top of the source tree and the build folder (fixtures, pictures).
// The paths are compiled into process.cpp alone: a path on a compile
// command line makes that file's compiler-cache entry good for one folder
// only.
std::string source_dir();
std::string build_dir();
std::string bin_path(const std::string &program);

// Makes this process the child subreaper (PR_SET_CHILD_SUBREAPER), so a
// daemon that forks and lets its foreground process exit is re-parented to
// the test, which can then wait for it and read its exit status. Call it
// before starting such a program; calling it again is harmless.
void become_subreaper();

// The pids of this process's children (direct ones and orphans it adopted
// as subreaper), read from /proc; neither the guard nor a program kept
// unreaped by its ChildProcess is among them.
std::vector<pid_t> child_pids();

// Waits up to timeout for the process pid (a child of this process, or an
// orphan adopted as subreaper) to end. Returns its exit status, 128 + the
// signal number when a signal ended it, or nullopt on time-out.
std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds timeout);

// Sends sig to pid, waits up to timeout, then kills it with SIGKILL and
// reaps it. Returns the exit status as wait_exit does (nullopt when it only
// ended by SIGKILL after the time-out).
std::optional<int> stop_process(pid_t pid, int sig, std::chrono::milliseconds timeout);

// Polls pred every 10 ms until it is true or timeout passes; returns its
// last value.
bool wait_until(const std::function<bool()> &pred, std::chrono::milliseconds timeout);

struct SpawnOptions {
  Env env;                 // added to (or replacing in) this process's environment
  std::string stdout_path; // "" -> /dev/null
  std::string stderr_path; // "" -> /dev/null; stdout_path's own file: both streams in one, in order
  std::string cwd;         // "" -> this process's folder
  int stdio_fd = -1;       // >= 0: standard input and output on this descriptor (a socket end) instead
  bool env_only = false;   // true: env is the whole environment, nothing of this process's
  bool new_session = false; // true: the program leads a session of its own (as setsid starts it),
                            // and so its group
};

// Every program a test starts leads a process group of its own, and that
// group ends with the test: the ChildProcess that started it kills what is
// left of it when it goes (an ASSERT that returns early, an exception), the
// program itself gets SIGKILL when the thread that started it ends
// (PR_SET_PDEATHSIG), and a guard process kills every group still listed
// once the test process has ended in any way (a crash, a kill by ctest's
// time limit). A daemon that leaves its group for one of its own (kivdrvd)
// is listed by whoever waits for it, with guard_group.
//
// Lists group pgid with the guard of this process (a process that forks
// gets a guard of its own on its first call); unguard_group takes it off
// once the group has ended. Errors are ignored: the guard is a safety net.
void guard_group(pid_t pgid);
void unguard_group(pid_t pgid);

// One started program; its standard input is /dev/null and it inherits no
// other descriptor of this process. The destructor kills and reaps it if it
// still runs, and kills every process left in its group (socat's children
// among them). A program that ended while others of its group run on is
// kept unreaped until then, so no other group can take its number.
class ChildProcess {
public:
  ChildProcess() = default;
  // Starts program (a path) with args (argv[1..]). Throws std::runtime_error
  // when it cannot be started.
  ChildProcess(const std::string &program, const std::vector<std::string> &args, const SpawnOptions &opts = {});
  ~ChildProcess();
  ChildProcess(ChildProcess &&other) noexcept;
  ChildProcess &operator=(ChildProcess &&other) noexcept;

  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0; }
  // As kivtest::wait_exit; the process counts as gone once it has ended.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout);
  // As kivtest::stop_process; then the rest of its group is killed.
  std::optional<int> stop(int sig, std::chrono::milliseconds timeout);

private:
  // Waits up to timeout for the leader to end, leaving it unreaped.
  std::optional<int> wait_ended(std::chrono::milliseconds timeout);
  // Reaps the ended leader, or keeps it while its group has other members.
  void settle();
  // Kills what is left of the group and reaps the leader.
  void end_group();

  pid_t pid_ = -1;   // the leader while it runs
  pid_t group_ = -1; // its group while the group may still hold processes
  bool held_ = false; // the leader has ended and is kept unreaped
};

} // namespace kivtest
