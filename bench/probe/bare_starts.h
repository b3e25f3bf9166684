// The least a probe round can take on this machine: the super-server
// stand-in (socat, one listener per loopback address) starts a program that
// does nothing for each connection, as many at once as the round has
// servers. A probe round pays each of these starts and more, so its ratio
// to one probe cannot fall below this round's time over the same baseline;
// on a machine whose kernel starts processes one at a time, whatever its
// cores, that bound lies above a goal that presumes parallel start-ups.
#pragma once

#include <cstdint>

namespace probebench {

// Connects to 127.0.0.<first> to 127.0.0.<first + count - 1> on port at
// once, a thread each, and waits on every connection until the started
// program has ended and the stand-in closed it. False when a connection
// failed.
bool BareStartRound(uint16_t port, int first, int count);

} // namespace probebench
