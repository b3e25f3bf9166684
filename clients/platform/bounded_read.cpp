#include "clients/platform/bounded_read.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

int ReadFileWithin(const std::string &path, size_t limit, std::string &text) {
  text.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  struct stat st{};
  int rc = ::fstat(fd, &st) == 0 ? 0 : errno;
  if (rc == 0 && S_ISDIR(st.st_mode)) rc = EISDIR;
  if (rc == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) > limit) rc = EFBIG;
  // A file that grows while it is read, or one without a size (a pipe,
  // a device), stops one byte past the bound.
  char chunk[16384];
  while (rc == 0) {
    const size_t want = std::min(sizeof chunk, limit + 1 - text.size());
    const ssize_t n = ::read(fd, chunk, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) rc = errno;
    if (n <= 0) break;
    text.append(chunk, size_t(n));
    if (text.size() > limit) rc = EFBIG;
  }
  ::close(fd);
  if (rc != 0) text.clear();
  return rc;
}

} // namespace plat
