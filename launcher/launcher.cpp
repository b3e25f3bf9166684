#include "launcher/launcher.h"

#include "launcher/process.h"
#include "launcher/signals.h"
#include "launcher/user_dir.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

namespace launcher {

namespace {

std::string setting(const char *name, const std::string &fallback) {
  const char *v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}

// The client child: runs the client command with LANG=C in the per-user
// directory and, when it returns, tells the launcher to clean up.
[[noreturn]] void run_client(LauncherState &s) {
  reset_child_signals();
  ClosePipes(s);
  ::setpgid(0, s.pgid);
  ::setenv("LANG", "C", 1);
  run_shell(s.client_command);
  ::kill(s.pgid, SIGTERM);
  ::_exit(0);
}

// Opens the request FIFO for reading and the reply FIFO for writing, both
// non-blocking. The reply FIFO opens only once the client holds its read
// end, so that open is retried until then. Returns 0, or -1 (errno set;
// EINTR when a stop signal ended the wait).
int open_fifos(LauncherState &s) {
  const LauncherProfile &p = s.profile;
  s.gfp[kRequestFifo] = ::open(p.fifo_w2l, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (s.gfp[kRequestFifo] < 0) return -1;
  for (;;) {
    s.gfp[kReplyFifo] = ::open(p.fifo_l2w, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (s.gfp[kReplyFifo] >= 0) return 0;
    if (errno != ENXIO) return -1; // ENXIO: no reader yet
    if (pause_ms(20) < 0) {
      errno = EINTR;
      return -1;
    }
  }
}

} // namespace

void ClosePipes(LauncherState &s) {
  for (int &fd : s.gfp) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

int ForkExeKiv(LauncherState &s) {
  const LauncherProfile &p = s.profile;
  if (enter_user_dir(p, s.install_dir) != 0) return -1;

  // A launcher that already leads its group (a session leader, as a
  // desktop session or setsid starts it, may not move) goes on with it.
  if (::getpgrp() != ::getpid() && ::setpgid(0, 0) != 0) {
    std::perror(p.program);
    return -1;
  }
  s.pgid = ::getpid();
  if (makeFifo(s) != 0) return -1;

  // Handlers before the fork, so a client that fails at once still finds
  // them in place when its child signals the launcher.
  if (SetSignalHandler() != 0) {
    std::perror(p.program);
    return -1;
  }
  pid_t pid = ::fork();
  if (pid < 0) {
    std::perror(p.program);
    return -1;
  }
  if (pid == 0) run_client(s);
  s.wpid = pid;

  if (open_fifos(s) != 0) {
    if (stop_requested()) return -1;
    std::perror(p.program);
    return -1;
  }
  return 0;
}

void TermKiv(LauncherState &s, int status) {
  ClosePipes(s);
  // The stop signals are blocked here, so the launcher's own SIGTERM waits.
  ::kill(-s.pgid, SIGTERM);
  poll_until([&] { return group_members(s.pgid).empty(); }, 5000, 20);
  for (pid_t pid : group_members(s.pgid)) ::kill(pid, SIGKILL);
  s.wpid = 0;
  for (const char *name : {s.profile.fifo_w2l, s.profile.fifo_l2w, s.lock_name.c_str()}) ::unlink(name);
  std::exit(status);
}

int run(const LauncherProfile &profile) {
  LauncherState s(profile);
  s.install_dir = setting(profile.install_env, profile.install_dir);
  s.question = setting(profile.question_env, "xmessage");
  std::string dir = own_exe_dir();
  s.client_command = setting(profile.client_env, shell_quote((dir.empty() ? std::string(".") : dir) + "/" + profile.client));

  if (ForkExeKiv(s) != 0) {
    // Before the client runs, a failed start leaves at once; after, the
    // client and its group go with it.
    if (s.wpid == 0) return kStartFailed;
    TermKiv(s, stop_requested() ? 0 : kStartFailed);
  }
  KivMainLoop(s);
  TermKiv(s, 0);
}

} // namespace launcher
