// Signals of the launcher and the waits that they interrupt.
//
// SIGTERM, SIGINT and SIGQUIT only set a flag. They stay blocked except
// inside the waits below (ppoll with the saved mask), so a signal that
// arrives just before a wait still ends it: no blocking call is entered
// with a stop pending, and the main path always gets to the clean-up.
#pragma once

#include <sys/types.h>

namespace launcher {

// Ignores SIGHUP, SIGCHLD (finished children are reaped by the kernel) and
// SIGPIPE; sends SIGTERM, SIGINT and SIGQUIT to the stop flag and blocks
// them outside the waits. Returns 0, or -1 with errno set.
int SetSignalHandler();

// True once a stop signal has arrived.
bool stop_requested();

// Waits until fd is ready for events (POLLIN, POLLOUT) or has hung up, at
// most timeout_ms (-1: no limit). Returns 1 ready, 0 timed out, -1 when a
// stop signal arrived or the wait failed.
int wait_fd(int fd, short events, int timeout_ms);

// Sleeps ms milliseconds. Returns 0, or -1 when a stop signal arrived.
int pause_ms(int ms);

// In a forked child before it runs anything: default dispositions for
// the stop signals, SIGCHLD and SIGPIPE, nothing blocked. SIGHUP stays
// ignored, as in the launcher, so the client outlives a closed terminal.
void reset_child_signals();

} // namespace launcher
