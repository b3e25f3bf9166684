#include "driver/signals.h"

#include <atomic>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace kiv {

namespace {

std::atomic<int> g_listen_fd{-1};
std::atomic<int> g_closed_fd{-1};
volatile sig_atomic_t g_stop_signal = 0;
static_assert(std::atomic<int>::is_always_lock_free); // safe to use in a handler

void on_stop_signal(int sig) {
  g_stop_signal = sig;
  int fd = g_listen_fd.exchange(-1);
  if (fd >= 0) {
    g_closed_fd = fd;
    shutdown(fd, SHUT_RDWR);
    close(fd);
  }
  // SA_RESETHAND restored the default action: the re-raised signal (or the
  // repeated fault) ends the process once the handler returns.
  if (sig == SIGBUS || sig == SIGSEGV) raise(sig);
}

} // namespace

void set_listen_socket(int fd) { g_listen_fd = fd; }
int listen_socket() { return g_listen_fd; }
int stop_signal() { return g_stop_signal; }
int stopped_socket() { return g_closed_fd; }

void install_stop_handlers() {
  struct sigaction sa {};
  sa.sa_handler = on_stop_signal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sa.sa_flags = SA_RESETHAND;
  sigaction(SIGBUS, &sa, nullptr);
  sigaction(SIGSEGV, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

} // namespace kiv
