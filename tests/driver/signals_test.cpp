// The fault handlers pass a fault on to the handling that was in place
// before them (a sanitizer's report in sanitized builds), after closing the
// listening socket: for a fault the code made and for a signal sent.
#include <csignal>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include "driver/signals.h"

namespace {

// Stands for a sanitizer's handler: ends the process with 42 when the
// listening socket was closed first, else with 43.
void previous_handler(int) { _exit(kiv::listen_socket() == -1 ? 42 : 43); }

void install_with_a_previous_handler() {
  struct sigaction sa {};
  sa.sa_handler = previous_handler;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGSEGV, &sa, nullptr);
  sigaction(SIGBUS, &sa, nullptr);
  int fds[2];
  if (pipe(fds) != 0) _exit(44);
  kiv::set_listen_socket(fds[0]);
  kiv::install_stop_handlers();
}

void touch_an_unmapped_page() {
  void *page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  *static_cast<volatile char *>(page) = 1;
}

TEST(FaultSignals, ARealFaultReachesThePreviousHandler) {
  EXPECT_EXIT(
      {
        install_with_a_previous_handler();
        touch_an_unmapped_page();
        _exit(45);
      },
      ::testing::ExitedWithCode(42), "");
}

TEST(FaultSignals, SentFaultSignalsReachThePreviousHandler) {
  for (int sig : {SIGSEGV, SIGBUS}) {
    EXPECT_EXIT(
        {
          install_with_a_previous_handler();
          raise(sig);
          _exit(45);
        },
        ::testing::ExitedWithCode(42), "")
        << sig;
  }
}

} // namespace
