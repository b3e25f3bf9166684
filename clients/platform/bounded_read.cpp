#include "clients/platform/bounded_read.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "clients/platform/system_error.h"

namespace plat {
namespace {

// fd when it is a regular file's; else it is closed and -1 returned with
// errno EISDIR (a folder) or EINVAL (a FIFO, a device, a socket).
int KeepRegular(int fd) {
  struct stat st{};
  int rc = ::fstat(fd, &st) == 0 ? 0 : errno;
  if (rc == 0 && !S_ISREG(st.st_mode)) rc = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  if (rc == 0) return fd;
  ::close(fd);
  errno = rc;
  return -1;
}

} // namespace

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
  return fd < 0 ? -1 : KeepRegular(fd);
}

int OpenRegularFileForWrite(const std::string &path, mode_t mode, bool *created) {
  // O_NONBLOCK: a FIFO with nobody reading fails at once (ENXIO) instead
  // of waiting for a reader, and one with a reader is refused below before
  // a byte goes to it. O_NOCTTY: a terminal chosen by mistake does not
  // become the program's. O_EXCL first, so a file made here is known as new.
  constexpr int kFlags = O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  int fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, mode);
  const bool made = fd >= 0;
  if (fd < 0 && errno == EEXIST) fd = ::open(path.c_str(), kFlags);
  if (fd < 0 || (fd = KeepRegular(fd)) < 0) return -1;
  // A regular file's writes never wait; the flag only kept the open from it.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  if (created) *created = made;
  return fd;
}

int ReadDescriptorPart(int fd, uint64_t offset, size_t length, std::string &bytes, uint64_t *file_size) {
  bytes.clear();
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
  bytes.resize(rc == 0 ? got : 0);
  return rc;
}

int ReadFilePart(const std::string &path, uint64_t offset, size_t length, std::string &bytes, uint64_t *file_size) {
  bytes.clear();
  const int fd = OpenRegularFile(path);
  if (fd < 0) return errno;
  const int rc = ReadDescriptorPart(fd, offset, length, bytes, file_size);
  ::close(fd);
  return rc;
}

std::string CannotOpenFileText(const std::string &path, int error) {
  // What stands at the path now: only the message depends on it.
  struct stat st{};
  const char *kind = nullptr;
  if ((error == EINVAL || error == EISDIR || error == ENXIO) && ::stat(path.c_str(), &st) == 0) {
    if (S_ISFIFO(st.st_mode)) kind = "a FIFO";
    else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) kind = "a device";
    else if (S_ISSOCK(st.st_mode)) kind = "a socket";
    else if (S_ISDIR(st.st_mode)) kind = "a folder";
  }
  if (kind) return std::string("Cannot open file.\nIt is ") + kind + ", not a regular file.";
  return "Cannot open file.\n" + FormatSystemError(error) + ".";
}

} // namespace plat
