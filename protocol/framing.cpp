#include "protocol/framing.h"

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace proto {

namespace {

bool is_socket(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

} // namespace

ssize_t send_all(int fd, const void *buf, size_t n) {
  const bool sock = is_socket(fd);
  auto *p = static_cast<const char *>(buf);
  size_t done = 0;
  while (done < n) {
    ssize_t r = sock ? ::send(fd, p + done, n - done, MSG_NOSIGNAL) : ::write(fd, p + done, n - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    done += size_t(r);
  }
  return ssize_t(n);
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

ssize_t recv_discard(int fd, size_t n) {
  char scratch[4096];
  size_t done = 0;
  while (done < n) {
    size_t want = n - done < sizeof scratch ? n - done : sizeof scratch;
    ssize_t r = recv_exact(fd, scratch, want);
    if (r < 0) return -1;
    done += size_t(r);
    if (size_t(r) < want) break;
  }
  return ssize_t(done);
}

} // namespace proto
