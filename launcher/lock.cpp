#include "launcher/lock.h"

#include "launcher/launcher.h"
#include "launcher/process.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <initializer_list>
#include <sys/stat.h>
#include <unistd.h>

namespace launcher {

namespace {

// The question's text after its program word.
constexpr const char *kQuestionFormat =
    "%s  -xrm *.Command.background:darkgrey -xrm *.Command.foreground:black -xrm *.Text.background:black "
    "-xrm *.Text.foreground:green -xrm *.Form.background:grey -xrm *.Form.foreground:green -xrm "
    "*.background:black -xrm *.foreground:green -buttons '              Okay            ':0,'             "
    "Cancel             ' -center -title \"%s\" '\n        Some of %s processes, PID: %d, ... ,        \n"
    "        are still running.\n\n        Press 'Okay' to clean up all of the processes        \n        and "
    "restart the client program automatically,        \n          or \n        Press 'Cancel' to quit and "
    "clean up the processes manually.        \n\n'";

// Waits up to 5 s for the group leader pid to end.
bool leader_ended(pid_t pid) {
  return poll_until([pid] { return !isProcAlive(pid); }, 5000, 100);
}

// Reads the lock file. Returns false (message printed) when it exists but
// cannot be read.
bool read_lock(const LauncherState &s, std::string &text) {
  int fd = ::open(s.lock_name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    std::perror(s.profile.program);
    return false;
  }
  char buf[64];
  ssize_t n;
  do n = ::read(fd, buf, sizeof buf); while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n < 0) {
    std::perror(s.profile.program);
    return false;
  }
  text.assign(buf, size_t(n));
  return true;
}

// Asks whether to clean up the group of the earlier launcher pid and does
// so. Returns 0 when that group has ended, -1 (message printed) otherwise.
int clean_up_earlier(const LauncherState &s, pid_t pid) {
  if (run_shell(question_command(s.question, s.profile.title, pid)) != 0) return -1; // Cancel, or no display
  ::kill(-pid, SIGTERM);
  if (leader_ended(pid)) return 0;
  ::kill(-pid, SIGKILL);
  if (leader_ended(pid)) return 0;
  std::fprintf(stderr, "\nFailed to clean up %s processes, PID: %d, ....\nPlease clean up all of the processes manually.\n\n",
               s.profile.title, int(pid));
  return -1;
}

int make_one_fifo(const char *name) {
  if (::unlink(name) != 0 && errno != ENOENT) return -1;
  if (::mkfifo(name, 0600) != 0) return -1;
  return ::chmod(name, 0600); // whatever the umask
}

} // namespace

std::string lock_file_name() {
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return ".lock";
  return std::string(".lock-") + host;
}

pid_t parse_lock_pid(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
  long long v = 0;
  size_t digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
    v = v * 10 + (text[i] - '0');
    if (v > INT_MAX) return 0;
  }
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
  if (digits == 0 || i != text.size()) return 0;
  return pid_t(v);
}

std::string question_command(const std::string &program, const char *title, pid_t pid) {
  int n = std::snprintf(nullptr, 0, kQuestionFormat, program.c_str(), title, title, int(pid));
  std::string out(size_t(n), '\0');
  std::snprintf(out.data(), out.size() + 1, kQuestionFormat, program.c_str(), title, title, int(pid));
  return out;
}

int makeFifo(LauncherState &s) {
  const LauncherProfile &p = s.profile;
  s.lock_name = lock_file_name();

  struct stat st;
  if (::lstat(s.lock_name.c_str(), &st) == 0) {
    std::string text;
    if (!read_lock(s, text)) return -1;
    // Only a launcher of this build and user is offered the clean-up: after
    // a reboot the number may name anyone's process, and then the lock is
    // stale and simply overwritten.
    pid_t pid = parse_lock_pid(text);
    if (pid > 0 && pid != ::getpid() && isProcAlive(pid) && is_our_launcher(pid, p.program) &&
        clean_up_earlier(s, pid) != 0)
      return -1;
  }

  for (const char *name : {p.fifo_w2l, p.fifo_l2w}) {
    if (make_one_fifo(name) != 0) {
      std::perror(p.program);
      std::fprintf(stderr, "Fail to create FIFO to establish communicate between %s\n", p.client);
      return -1;
    }
  }

  const std::string text = std::to_string(s.pgid);
  int fd = ::open(s.lock_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size());
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  if (!ok) {
    std::perror(p.program);
    char cwd[4096] = "?";
    if (!::getcwd(cwd, sizeof cwd)) cwd[0] = '?', cwd[1] = '\0';
    std::fprintf(stderr, "Fail to create Lock file %s/%s.\n", cwd, s.lock_name.c_str());
    return -1;
  }
  return 0;
}

} // namespace launcher
