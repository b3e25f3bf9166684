// Send-all and receive-exactly over a stream socket, shared by every end of
// the suite's TCP and FIFO links.
#pragma once

#include <cstddef>
#include <sys/types.h>

namespace proto {

// Writes all n bytes, going on after partial writes and EINTR. Uses
// MSG_NOSIGNAL on sockets so a closed peer gives EPIPE, not SIGPIPE.
// Returns n, or -1 with errno set (the count already written is lost).
ssize_t send_all(int fd, const void *buf, size_t n);

// Reads exactly n bytes, going on after partial reads and EINTR.
// Returns n; a smaller count when the peer closed first (0 when nothing
// came); -1 with errno set on a receive error.
ssize_t recv_exact(int fd, void *buf, size_t n);

// Reads and drops n bytes. Same results as recv_exact.
ssize_t recv_discard(int fd, size_t n);

} // namespace proto
