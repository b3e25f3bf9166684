// Stop signals. SIGTERM, SIGBUS and SIGSEGV record the signal and shut down
// and close the listening socket (shutdown wakes an accept blocked in
// another thread); the accept loop then logs the "sig... remove socket"
// line and ends the daemon. SIGBUS and SIGSEGV then go on to the handling
// that was in place before (the default action, or a sanitizer's report),
// so a fault is never retried. The handlers do nothing that is not
// async-signal-safe.
#pragma once

namespace kiv {

// The listening socket (-1 until set up and again once a stop signal has
// closed it).
void set_listen_socket(int fd);
int listen_socket();

// Installs the handlers of SIGTERM, SIGBUS and SIGSEGV (keeping the fault
// signals' previous handling to pass them on to) and ignores SIGPIPE, so a
// write to a vanished peer fails with EPIPE.
void install_stop_handlers();

// The stop signal that arrived, or 0.
int stop_signal();
// The listening socket the handler closed (for the log line), or -1.
int stopped_socket();

} // namespace kiv
