/*
 * Answers questions about processes from /proc and runs shell commands. The stat text passes
 * through read_small_file and parse_proc_stat into a ProcStat, and the checks for a living
 * process, a group's members and an earlier launcher all start from that record. Nothing is
 * cached: an answer holds for the moment of the read, and a process that vanishes between two
 * reads counts as absent.
 */
#include "launcher/process.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace launcher {

namespace {

// Returns false only when the open fails. A failed read ends the loop as end of file does, and
// parse_proc_stat refuses the text if it is then empty.
bool read_small_file(const std::string &path, std::string &out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[1024];
  out.clear();
  for (;;) {
    ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    out.append(buf, size_t(r));
    if (out.size() > 8192) break; // a stat line is far shorter
  }
  ::close(fd);
  return true;
}

} // namespace

bool parse_proc_stat(std::string_view text, ProcStat &out) {
  // The name may itself hold ')': "12 (a) b) S 1 12" must give state S, parent 1 and group 12,
  // which the first ')' would not.
  size_t close = text.rfind(')');
  if (close == std::string_view::npos) return false;
  // After ") ": state, ppid, pgrp.
  std::string_view rest = text.substr(close + 1);
  auto next_field = [&rest]() -> std::string_view {
    size_t b = rest.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    size_t e = rest.find(' ', b);
    std::string_view f = rest.substr(b, e == std::string_view::npos ? std::string_view::npos : e - b);
    rest = e == std::string_view::npos ? std::string_view{} : rest.substr(e);
    return f;
  };
  std::string_view state = next_field();
  std::string_view ppid = next_field();
  std::string_view pgrp = next_field();
  if (state.size() != 1 || ppid.empty() || pgrp.empty()) return false;
  long long g = 0;
  auto [p, ec] = std::from_chars(pgrp.data(), pgrp.data() + pgrp.size(), g);
  if (ec != std::errc() || p != pgrp.data() + pgrp.size()) return false;
  // Written only after every check has passed, so a refused line leaves out as the caller set it.
  out.state = state[0];
  out.pgrp = pid_t(g);
  return true;
}

bool read_proc_stat(pid_t pid, ProcStat &out) {
  if (pid <= 0) return false;
  std::string text;
  if (!read_small_file("/proc/" + std::to_string(pid) + "/stat", text)) return false;
  return parse_proc_stat(text, out);
}

int isProcAlive(pid_t pid) {
  ProcStat st;
  if (!read_proc_stat(pid, st)) return 0;
  return (st.state == 'Z' || st.state == 'X' || st.state == 'x') ? 0 : 1;
}

std::vector<pid_t> group_members(pid_t pgid) {
  std::vector<pid_t> out;
  DIR *d = ::opendir("/proc");
  if (!d) return out;
  const pid_t self = ::getpid();
  while (struct dirent *e = ::readdir(d)) {
    char *end = nullptr;
    long v = std::strtol(e->d_name, &end, 10);
    // Names such as "self" leave end on a letter and are skipped; the INT_MAX test keeps the cast
    // to pid_t from changing the number.
    if (*e->d_name == '\0' || *end != '\0' || v <= 0 || v > INT_MAX || pid_t(v) == self) continue;
    ProcStat st;
    if (read_proc_stat(pid_t(v), st) && st.pgrp == pgid && st.state != 'Z' && st.state != 'X' && st.state != 'x')
      out.push_back(pid_t(v));
  }
  ::closedir(d);
  return out;
}

bool is_our_launcher(pid_t pid, std::string_view program) {
  ProcStat st;
  // Leading the group matters because clean_up_earlier signals -pid, the whole group of that
  // number.
  if (!read_proc_stat(pid, st) || st.pgrp != pid) return false;
  const std::string dir = "/proc/" + std::to_string(pid);
  struct stat sb;
  if (::stat(dir.c_str(), &sb) != 0 || sb.st_uid != ::getuid()) return false;
  char target[PATH_MAX];
  ssize_t n = ::readlink((dir + "/exe").c_str(), target, sizeof target - 1);
  if (n <= 0) return false;
  std::string_view exe(target, size_t(n));
  constexpr std::string_view kDeleted = " (deleted)"; // the binary was replaced while it ran
  if (exe.ends_with(kDeleted)) exe.remove_suffix(kDeleted.size());
  size_t slash = exe.rfind('/');
  return exe.substr(slash == std::string_view::npos ? 0 : slash + 1) == program;
}

bool poll_until(const std::function<bool()> &done, int total_ms, int step_ms) {
  struct timespec start, now;
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    if (done()) return true;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond part may be negative: from 1.9 s to 2.1 s the sum is 1000 - 800 = 200 ms.
    long long elapsed = (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (elapsed >= total_ms) return done();
    ::usleep(useconds_t(step_ms) * 1000);
  }
}

std::string own_exe_dir() {
  char target[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", target, sizeof target - 1);
  if (n <= 0) return {};
  std::string exe(target, size_t(n));
  size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash == 0 ? 1 : slash);
}

// waitpid needs the child's status to be kept: with SIGCHLD ignored the kernel discards it and the
// result is -1.
int run_shell(const std::string &command) {
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
// opens them again: it's becomes 'it'\''s'. Empty text becomes '', still one word.
std::string shell_quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  out += '\'';
  return out;
}

} // namespace launcher
