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

int OpenRegularFile(const std::string &path) {
  // O_NONBLOCK: opening a FIFO returns at once instead of waiting for a
  // writer; it has no effect on a regular file's reads.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st{};
  int rc = ::fstat(fd, &st) == 0 ? 0 : errno;
  if (rc == 0 && !S_ISREG(st.st_mode)) rc = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  if (rc == 0) return fd;
  ::close(fd);
  errno = rc;
  return -1;
}

int ReadFilePart(const std::string &path, uint64_t offset, size_t length, std::string &bytes, uint64_t *file_size) {
  bytes.clear();
  const int fd = OpenRegularFile(path);
  if (fd < 0) return errno;
  struct stat st{};
  int rc = ::fstat(fd, &st) == 0 ? 0 : errno;
  if (rc == 0 && file_size) *file_size = uint64_t(st.st_size);
  // Never more than the file holds: a length from a file's own header
  // sizes nothing past the file.
  const uint64_t size = rc == 0 ? uint64_t(st.st_size) : 0;
  const size_t want = offset < size ? size_t(std::min<uint64_t>(length, size - offset)) : 0;
  if (rc == 0) bytes.resize(want);
  size_t got = 0;
  while (rc == 0 && got < want) {
    const ssize_t n = ::pread(fd, bytes.data() + got, want - got, off_t(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) rc = errno;
    if (n <= 0) break;
    got += size_t(n);
  }
  ::close(fd);
  bytes.resize(rc == 0 ? got : 0);
  return rc;
}

} // namespace plat
