/*
 * Turns the stop signals into one flag and gives the launcher waits that end on it.
 * SetSignalHandler saves in g_wait_mask the mask that wait_fd and pause_ms hand to ppoll; it must
 * run first, or the waits keep the caller's own mask. The flag is never cleared, so after a stop
 * each later wait returns -1 at once.
 */
#include "launcher/signals.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <initializer_list>
#include <poll.h>

namespace launcher {

namespace {

volatile sig_atomic_t g_stop = 0;
sigset_t g_wait_mask; // the mask inside waits: the stop signals open
bool g_handlers_set = false;

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGQUIT};

extern "C" void on_stop_signal(int) { g_stop = 1; }

int ppoll_ms(struct pollfd *fds, nfds_t n, int timeout_ms) {
  struct timespec ts;
  struct timespec *tsp = nullptr;
  if (timeout_ms >= 0) {
    // 1500 ms becomes 1 s and 500000000 ns; a negative timeout leaves tsp null, which waits
    // without limit.
    ts.tv_sec = timeout_ms / 1000;
    ts.tv_nsec = long(timeout_ms % 1000) * 1000000L;
    tsp = &ts;
  }
  return ::ppoll(fds, n, tsp, g_handlers_set ? &g_wait_mask : nullptr);
}

} // namespace

int SetSignalHandler() {
  struct sigaction ign = {};
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  for (int sig : {SIGHUP, SIGCHLD, SIGPIPE})
    if (sigaction(sig, &ign, nullptr) != 0) return -1;

  struct sigaction stop = {};
  stop.sa_handler = on_stop_signal;
  sigemptyset(&stop.sa_mask);
  stop.sa_flags = 0; // not restarted: waits return at once
  sigset_t block;
  sigemptyset(&block);
  for (int sig : kStopSignals) {
    if (sigaction(sig, &stop, nullptr) != 0) return -1;
    sigaddset(&block, sig);
  }
  sigset_t old;
  if (sigprocmask(SIG_BLOCK, &block, &old) != 0) return -1;
  g_wait_mask = old;
  // The launcher may have inherited a mask that blocks these; they are taken out so that the waits
  // can still be interrupted.
  for (int sig : kStopSignals) sigdelset(&g_wait_mask, sig);
  g_handlers_set = true;
  return 0;
}

bool stop_requested() { return g_stop != 0; }

int wait_fd(int fd, short events, int timeout_ms) {
  for (;;) {
    if (g_stop) return -1;
    struct pollfd p = {fd, events, 0};
    int r = ppoll_ms(&p, 1, timeout_ms);
    if (r > 0) return 1;
    if (r == 0) return 0;
    if (errno != EINTR) return -1;
    // EINTR without the flag: some other signal; wait again.
  }
}

int pause_ms(int ms) {
  if (g_stop) return -1;
  int r = ppoll_ms(nullptr, 0, ms);
  if (r < 0 && errno == EINTR && g_stop) return -1;
  return 0;
}

void reset_child_signals() {
  struct sigaction def = {};
  def.sa_handler = SIG_DFL;
  sigemptyset(&def.sa_mask);
  // exec resets handlers by itself but keeps ignored signals and the blocked mask, so both are put
  // back here.
  for (int sig : {SIGTERM, SIGINT, SIGQUIT, SIGCHLD, SIGPIPE}) sigaction(sig, &def, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

} // namespace launcher
