/*
 * Moves whole messages over calls that may take or give only part of them, by looping on a count
 * of bytes done and retrying after a signal. The senders return the full size or -1. The readers
 * also stop at end of stream with a smaller count, so callers must compare the result with what
 * they asked for.
 */
#include "protocol/framing.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace proto {

ssize_t send_all(int fd, const void *buf, size_t n) {
  // Tried as a socket first, so a socket costs one call and no fstat; a
  // FIFO or file answers ENOTSOCK and is written instead.
  bool sock = true;
  auto *p = static_cast<const char *>(buf);
  size_t done = 0;
  while (done < n) {
    ssize_t r = sock ? ::send(fd, p + done, n - done, MSG_NOSIGNAL) : ::write(fd, p + done, n - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      if (errno == ENOTSOCK && sock) {
        // No byte has gone when ENOTSOCK comes, so the retry with write starts from the beginning.
        sock = false;
        continue;
      }
      return -1;
    }
    done += size_t(r);
  }
  return ssize_t(n);
}

ssize_t send_all(int fd, std::span<const iovec> parts) {
  constexpr size_t kMaxParts = 4;
  if (parts.size() > kMaxParts) {
    errno = EINVAL;
    return -1;
  }
  iovec left[kMaxParts];
  size_t count = 0, total = 0;
  // Works on copies, since a partial send moves pointers and lengths. Empty parts are dropped; if
  // all are empty, the result is 0 without a system call.
  for (const iovec &v : parts) {
    if (v.iov_len == 0) continue;
    left[count++] = v;
    total += v.iov_len;
  }
  size_t first = 0;
  while (first < count) {
    msghdr m{};
    m.msg_iov = left + first;
    m.msg_iovlen = count - first;
    ssize_t r = ::sendmsg(fd, &m, MSG_NOSIGNAL);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // A partial send: step over the parts that went, and into the one that
    // went in part.
    size_t sent = size_t(r);
    while (first < count && sent >= left[first].iov_len) sent -= left[first++].iov_len;
    // With parts of 20 and 100 bytes and 50 sent, the first is passed and the second resumes 30
    // bytes in, 70 left.
    if (first < count) {
      left[first].iov_base = static_cast<char *>(left[first].iov_base) + sent;
      left[first].iov_len -= sent;
    }
  }
  return ssize_t(total);
}

ssize_t recv_exact(int fd, void *buf, size_t n) {
  auto *p = static_cast<char *>(buf);
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::read(fd, p + done, n - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    done += size_t(r);
  }
  return ssize_t(done);
}

ssize_t recv_at_least(int fd, void *buf, size_t have, size_t want, size_t capacity) {
  auto *p = static_cast<char *>(buf);
  while (have < want) {
    // want <= capacity keeps this size above zero; a zero-size recv would return 0 and look like a
    // closed peer.
    ssize_t r = ::recv(fd, p + have, capacity - have, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    have += size_t(r);
  }
  return ssize_t(have);
}

ssize_t recv_discard(int fd, size_t n) {
  char scratch[4096];
  size_t done = 0;
  while (done < n) {
    size_t want = n - done < sizeof scratch ? n - done : sizeof scratch;
    ssize_t r = recv_exact(fd, scratch, want);
    if (r < 0) return -1;
    done += size_t(r);
    // A short chunk means the stream ended; 10000 bytes otherwise go as 4096, 4096 and 1808.
    if (size_t(r) < want) break;
  }
  return ssize_t(done);
}

} // namespace proto
