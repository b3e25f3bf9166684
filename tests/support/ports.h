// Loopback sockets for tests: a free port to listen on, and connections to
// a port on 127.0.0.1.
#pragma once

#include <cstdint>

namespace kivtest {

// A TCP port on 127.0.0.1 that was free a moment ago: binds port 0, reads
// the port the kernel chose and closes the socket. Another process may take
// it before the caller does; tests that start a server on it retry or fail
// visibly. Returns 0 only when no socket could be had.
uint16_t free_loopback_port();

// A socket listening on 127.0.0.1 at a port the kernel chose, which goes
// into port. -1 when none could be had.
int listen_loopback(uint16_t &port, int backlog = 8);

// Connects to 127.0.0.1:port, retrying refused connections until
// timeout_ms has passed. Returns the socket (TCP_NODELAY set) or -1.
int connect_loopback(uint16_t port, int timeout_ms = 5000);

// Whether something accepts connections on 127.0.0.1:port right now.
bool port_accepts(uint16_t port);

} // namespace kivtest
