// Send-all and receive-exactly over a stream socket, shared by every end of
// the suite's TCP and FIFO links.
#pragma once

#include <cstddef>
#include <span>
#include <sys/types.h>
#include <sys/uio.h>

namespace proto {

// Writes all n bytes, going on after partial writes and EINTR. Uses
// MSG_NOSIGNAL on sockets so a closed peer gives EPIPE, not SIGPIPE.
// Returns n, or -1 with errno set (the count already written is lost).
ssize_t send_all(int fd, const void *buf, size_t n);

// Sends up to four buffers one after the other on a socket, in as few
// system calls as the socket takes them (one, when they fit), so a peer
// reading them may find them all in one read. Returns their total, or -1
// with errno set (EINVAL for more than four buffers).
ssize_t send_all(int fd, std::span<const iovec> parts);

// Reads exactly n bytes, going on after partial reads and EINTR.
// Returns n; a smaller count when the peer closed first (0 when nothing
// came); -1 with errno set on a receive error.
ssize_t recv_exact(int fd, void *buf, size_t n);

// Reads on a stream socket into buf, which holds `have` bytes already,
// until it holds at least `want`; each read takes whatever has arrived, up
// to `capacity` bytes in all (want <= capacity), so one read usually
// brings a whole message and may bring the start of the next. Returns the
// bytes now held; fewer than want when the peer closed first; -1 with
// errno set on a receive error.
ssize_t recv_at_least(int fd, void *buf, size_t have, size_t want, size_t capacity);

// Reads and drops n bytes. Same results as recv_exact.
ssize_t recv_discard(int fd, size_t n);

} // namespace proto
