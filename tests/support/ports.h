// Loopback sockets for tests: a free port to listen on, and connections to
// a port on 127.0.0.1.
#pragma once

#include <cstdint>

namespace kivtest {

// A TCP port that was free a moment ago on every local address. It is drawn
// at random from below the kernel's ephemeral range, so outgoing connections
// of other processes (which take their local ports from that range) cannot
// take it before the caller binds it; a busy machine running many test
// processes otherwise loses such ports now and then. The port stays claimed
// for the rest of the calling process, so no other test process draws it
// while the caller's daemon is still starting. Falls back to a port the
// kernel chooses when no port below the range is free. Returns 0 only when no
// socket could be had.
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
