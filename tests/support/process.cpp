#include "tests/support/process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace kivtest {

namespace {

// ---- The guard: one process per test process that kills every group still
// listed once the test process has ended (its end of the pipe closes).

constexpr int kGuardSlots = 4096;

std::mutex guard_mutex;
pid_t guard_owner = -1; // the process whose guard guard_fd feeds
pid_t guard_pid = -1;
int guard_fd = -1;

// Programs that ended while others of their group run on: their
// ChildProcess keeps them unreaped, and child_pids does not list them.
std::mutex held_mutex;
std::set<pid_t> held_leaders;

[[noreturn]] void run_guard(int in) {
  // Only async-signal-safe calls here: the test process may have threads.
  // A group of its own and no ear for the usual signals: a signal to the
  // test's group (a terminal's ^C, a runner's kill) must not end the guard
  // before it has done its job.
  ::setpgid(0, 0);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM})
    ::sigaction(sig, &ignore, nullptr);
  if (in != 3) ::dup2(in, 3);
  ::close_range(4, ~0U, 0); // ctest's pipes and every other guard's line among them
  const int null = ::open("/dev/null", O_RDWR);
  for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
  if (null > 3) ::close(null);
  pid_t groups[kGuardSlots];
  int count = 0;
  for (;;) {
    int32_t value = 0;
    const ssize_t r = ::read(3, &value, sizeof value);
    if (r < 0 && errno == EINTR) continue;
    if (r != ssize_t(sizeof value)) break; // end of file: the test process has ended
    if (value > 0 && count < kGuardSlots) {
      groups[count++] = value;
    } else if (value < 0) {
      for (int i = 0; i < count; ++i)
        if (groups[i] == -value) {
          groups[i] = groups[--count];
          break;
        }
    }
  }
  for (int i = 0; i < count; ++i) {
    ::kill(-groups[i], SIGKILL);
    ::kill(groups[i], SIGKILL); // a leader that has not made its group yet
  }
  ::_exit(0);
}

// The write end of this process's guard line, the guard started on first
// use (and again in a forked child, whose copy of the line is its
// parent's); -1 when none could be started. Called with guard_mutex held.
int guard_line() {
  const pid_t self = ::getpid();
  if (guard_owner == self) return guard_fd;
  if (guard_fd >= 0) ::close(guard_fd);
  guard_owner = self;
  guard_fd = -1;
  guard_pid = -1;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  const pid_t guard = ::fork();
  if (guard == 0) run_guard(fds[0]);
  ::close(fds[0]);
  if (guard < 0) {
    ::close(fds[1]);
    return -1;
  }
  guard_pid = guard;
  guard_fd = fds[1];
  return guard_fd;
}

void tell_guard(int32_t value) {
  std::lock_guard lock(guard_mutex);
  const int fd = guard_line();
  // Four bytes: one atomic write whatever other threads send.
  if (fd >= 0)
    while (::write(fd, &value, sizeof value) < 0 && errno == EINTR) {
    }
}

std::set<pid_t> unlisted_children() {
  std::set<pid_t> out;
  {
    std::lock_guard lock(held_mutex);
    out = held_leaders;
  }
  std::lock_guard lock(guard_mutex);
  if (guard_owner == ::getpid() && guard_pid > 0) out.insert(guard_pid);
  return out;
}

// "pid (comm) state ppid pgrp ..." of a process; false when it is gone.
bool read_stat(pid_t pid, pid_t &ppid, pid_t &pgrp) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto close = line.rfind(')'); // comm may hold blanks
  if (close == std::string::npos) return false;
  std::istringstream rest(line.substr(close + 1));
  char state;
  return bool(rest >> state >> ppid >> pgrp);
}

// The processes of group pgid other than its leader, with their parents.
std::vector<std::pair<pid_t, pid_t>> group_members(pid_t pgid) {
  std::vector<std::pair<pid_t, pid_t>> out;
  std::error_code ec;
  for (const auto &entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = pid_t(std::stoi(name));
    pid_t ppid = 0, pgrp = 0;
    if (pid != pgid && read_stat(pid, ppid, pgrp) && pgrp == pgid) out.emplace_back(pid, ppid);
  }
  return out;
}

// What a started child needs, made before the fork: after it the child may
// only make async-signal-safe calls.
struct Launch {
  const char *program;
  char **argv;
  char **envp;
  const char *out;
  const char *err; // nullptr: the same file as out
  const char *cwd; // nullptr: stay
  int stdio_fd;
  int report; // errno goes here when the program cannot be started
  pid_t parent;
  bool new_session;
};

// Closes every descriptor from 3 up but keep and other (-1: none).
void close_all_but(int keep, int other) {
  const int low = other < 0 ? keep : std::min(keep, other), high = other < 0 ? keep : std::max(keep, other);
  if (low > 3) ::close_range(3, unsigned(low) - 1, 0);
  if (high > low + 1) ::close_range(unsigned(low) + 1, unsigned(high) - 1, 0);
  ::close_range(unsigned(high) + 1, ~0U, 0);
}

[[noreturn]] void exec_child(const Launch &l) {
  // A new session makes a new group too; the parent leaves the child's
  // group alone then (setsid refuses a group leader).
  if (l.new_session) ::setsid();
  else ::setpgid(0, 0);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != l.parent) ::_exit(127); // the test ended before the death signal was set
  // Every descriptor the child works with lies above the standard ones, so
  // the three dup2 below never overwrite one another's source; nothing of
  // this process is kept beyond them (ctest's log and pipes among it: a
  // daemon holding ctest's pipes would stall ctest), and that before any
  // file opens, so a test's low open-file limit still leaves room.
  const int report = l.report >= 3 ? l.report : ::fcntl(l.report, F_DUPFD_CLOEXEC, 3);
  if (report < 0) ::_exit(127);
  auto fail = [&] {
    const int e = errno;
    (void)!::write(report, &e, sizeof e);
    ::_exit(127);
  };
  auto lift = [&](int fd) {
    if (fd < 0) fail();
    if (fd >= 3) return fd;
    const int high = ::fcntl(fd, F_DUPFD, 3);
    if (high < 0) fail();
    ::close(fd);
    return high;
  };
  int in, out;
  if (l.stdio_fd >= 0) {
    in = out = l.stdio_fd >= 3 ? l.stdio_fd : ::fcntl(l.stdio_fd, F_DUPFD, 3);
    if (in < 0) fail();
    close_all_but(report, in);
  } else {
    close_all_but(report, -1);
    in = lift(::open("/dev/null", O_RDONLY));
    out = lift(::open(l.out, O_WRONLY | O_CREAT | O_TRUNC, 0644));
  }
  const int err = l.err ? lift(::open(l.err, O_WRONLY | O_CREAT | O_TRUNC, 0644)) : out;
  if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) fail();
  if (l.cwd && ::chdir(l.cwd) != 0) fail();
  close_all_but(report, -1);
  ::execve(l.program, l.argv, l.envp);
  fail();
  ::_exit(127);
}

} // namespace

void guard_group(pid_t pgid) {
  if (pgid > 0) tell_guard(int32_t(pgid));
}

void unguard_group(pid_t pgid) {
  if (pgid > 0) tell_guard(-int32_t(pgid));
}

std::string bin_dir() { return KIV_BIN_DIR; }
std::string source_dir() { return KIV_SOURCE_DIR; }
std::string build_dir() { return KIV_BUILD_DIR; }
std::string bin_path(const std::string &program) { return bin_dir() + "/" + program; }

void become_subreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0); }

std::vector<pid_t> child_pids() {
  std::vector<pid_t> pids;
  const pid_t self = ::getpid();
  const std::set<pid_t> skipped = unlisted_children();
  for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = pid_t(std::stoi(name));
    pid_t ppid = 0, pgrp = 0;
    if (read_stat(pid, ppid, pgrp) && ppid == self && !skipped.count(pid)) pids.push_back(pid);
  }
  return pids;
}

std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int st = 0;
    pid_t r = ::waitpid(pid, &st, WNOHANG);
    if (r == pid) {
      if (WIFEXITED(st)) return WEXITSTATUS(st);
      if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
      continue; // stopped or continued: keep waiting
    }
    if (r < 0 && errno != EINTR) return std::nullopt; // not ours (or already reaped)
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::optional<int> stop_process(pid_t pid, int sig, std::chrono::milliseconds timeout) {
  if (pid <= 0) return std::nullopt;
  ::kill(pid, sig);
  auto st = wait_exit(pid, timeout);
  if (!st) {
    ::kill(pid, SIGKILL);
    wait_exit(pid, std::chrono::seconds(5));
  }
  return st;
}

bool wait_until(const std::function<bool()> &pred, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (pred()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return pred();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

ChildProcess::ChildProcess(const std::string &program, const std::vector<std::string> &args,
                           const SpawnOptions &opts) {
  std::map<std::string, std::string> env;
  for (char **e = environ; !opts.env_only && e && *e; ++e) {
    const char *eq = std::strchr(*e, '=');
    if (eq) env[std::string(*e, size_t(eq - *e))] = eq + 1;
  }
  for (const auto &[k, v] : opts.env) env[k] = v;
  std::vector<std::string> env_text;
  for (const auto &[k, v] : env) env_text.push_back(k + "=" + v);
  std::vector<char *> envp;
  for (auto &s : env_text) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (auto &s : argv_text) argv.push_back(s.data());
  argv.push_back(nullptr);

  const std::string out = opts.stdout_path.empty() ? "/dev/null" : opts.stdout_path;
  const std::string err = opts.stderr_path.empty() ? "/dev/null" : opts.stderr_path;
  const bool one_file = !opts.stderr_path.empty() && opts.stderr_path == opts.stdout_path;
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("cannot start " + program + ": no pipe");
  const Launch launch{program.c_str(),
                      argv.data(),
                      envp.data(),
                      out.c_str(),
                      one_file ? nullptr : err.c_str(),
                      opts.cwd.empty() ? nullptr : opts.cwd.c_str(),
                      opts.stdio_fd,
                      report[1],
                      ::getpid(),
                      opts.new_session};
  const pid_t pid = ::fork();
  if (pid == 0) exec_child(launch);
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(errno));
  }
  if (!opts.new_session) ::setpgid(pid, pid); // either side may win the race; both make the same group
  guard_group(pid);
  // The line closes at the exec; an errno on it says the start failed.
  int error = 0;
  ssize_t r;
  while ((r = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (r == ssize_t(sizeof error)) {
    ::waitpid(pid, nullptr, 0);
    unguard_group(pid);
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(error));
  }
  pid_ = group_ = pid;
}

ChildProcess::~ChildProcess() { end_group(); }

ChildProcess::ChildProcess(ChildProcess &&other) noexcept
    : pid_(std::exchange(other.pid_, -1)), group_(std::exchange(other.group_, -1)),
      held_(std::exchange(other.held_, false)) {}

ChildProcess &ChildProcess::operator=(ChildProcess &&other) noexcept {
  if (this != &other) {
    end_group();
    pid_ = std::exchange(other.pid_, -1);
    group_ = std::exchange(other.group_, -1);
    held_ = std::exchange(other.held_, false);
  }
  return *this;
}

std::optional<int> ChildProcess::wait_ended(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    siginfo_t info{};
    const int r = ::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
    if (r == 0 && info.si_pid == pid_) return info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
    if (r < 0 && errno != EINTR) {
      // Someone else reaped it: its number, and its group's, are no longer ours.
      unguard_group(group_);
      pid_ = group_ = -1;
      return std::nullopt;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::optional<int> ChildProcess::wait_exit(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return std::nullopt;
  auto st = wait_ended(timeout);
  if (st) {
    pid_ = -1;
    held_ = true;
    settle();
  }
  return st;
}

void ChildProcess::settle() {
  if (!group_members(group_).empty()) {
    std::lock_guard lock(held_mutex);
    held_leaders.insert(group_);
    return;
  }
  // Nobody is left who could fork into the group: it is over.
  ::waitpid(group_, nullptr, 0);
  unguard_group(group_);
  held_ = false;
  group_ = -1;
}

std::optional<int> ChildProcess::stop(int sig, std::chrono::milliseconds timeout) {
  std::optional<int> st;
  if (pid_ > 0) {
    ::kill(pid_, sig);
    st = wait_ended(timeout);
    if (st) {
      pid_ = -1;
      held_ = true;
    }
  }
  end_group();
  return st;
}

void ChildProcess::end_group() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    if (wait_ended(std::chrono::seconds(5))) held_ = true;
    pid_ = -1;
  }
  if (group_ <= 0) return;
  // The leader, running or unreaped, keeps the group's number ours until
  // it is reaped: no other group can have taken it.
  ::kill(-group_, SIGKILL);
  const pid_t self = ::getpid();
  wait_until(
      [&] {
        const auto left = group_members(group_);
        for (const auto &[member, parent] : left)
          if (parent == self) ::waitpid(member, nullptr, WNOHANG); // adopted as subreaper
        return left.empty();
      },
      std::chrono::seconds(5));
  ::waitpid(group_, nullptr, held_ ? 0 : WNOHANG);
  {
    std::lock_guard lock(held_mutex);
    held_leaders.erase(group_);
  }
  unguard_group(group_);
  group_ = -1;
  held_ = false;
}

} // namespace kivtest
