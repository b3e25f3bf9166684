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

// What handled the faults before: the default action, or a sanitizer's
// handler that reports the fault.
struct sigaction g_previous_bus {}, g_previous_segv {};

void close_listen_socket(int sig) {
  g_stop_signal = sig;
  int fd = g_listen_fd.exchange(-1);
  if (fd >= 0) {
    g_closed_fd = fd;
    shutdown(fd, SHUT_RDWR);
    close(fd);
  }
}

void on_stop_signal(int sig) { close_listen_socket(sig); }

void on_fault(int sig, siginfo_t *info, void *) {
  close_listen_socket(sig);
  // Hand the signal to what was there before, so a fault is never retried
  // by this handler: a real fault repeats once the handler returns, a sent
  // one is raised again (pending until the handler returns).
  sigaction(sig, sig == SIGBUS ? &g_previous_bus : &g_previous_segv, nullptr);
  if (info == nullptr || info->si_code <= 0) raise(sig);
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
  static bool faults_taken = false; // a second call must not chain to itself
  if (!faults_taken) {
    faults_taken = true;
    struct sigaction fault {};
    fault.sa_sigaction = on_fault;
    fault.sa_flags = SA_SIGINFO;
    sigemptyset(&fault.sa_mask);
    sigaction(SIGBUS, &fault, &g_previous_bus);
    sigaction(SIGSEGV, &fault, &g_previous_segv);
  }
  signal(SIGPIPE, SIG_IGN);
}

} // namespace kiv
