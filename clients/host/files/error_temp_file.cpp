/*
 * Keeps one locked scratch file open between Create and Remove, with fd_ at -1 whenever there is
 * none. Append writes at the end and ReadAll reads by position, so the two can alternate freely on
 * the one descriptor.
 */
#include "clients/host/files/error_temp_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

bool ErrorTempFile::Create(const std::string &path) {
  Remove();
  // O_TRUNC is left out because it would empty a file another client has locked; ftruncate runs
  // once the lock is held. The mode here applies only to a new file, so fchmod sets it on an
  // existing one.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  // Writes denied to others: one client per data folder holds the file.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return false;
  }
  ::fchmod(fd, 0600);
  fd_ = fd;
  path_ = path;
  return true;
}

bool ErrorTempFile::Append(std::span<const uint8_t> bytes) {
  if (fd_ < 0 || ::lseek(fd_, 0, SEEK_END) < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // Bytes written before a failure stay in the file.
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

std::vector<uint8_t> ErrorTempFile::ReadAll() const {
  std::vector<uint8_t> out;
  if (fd_ < 0) return out;
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || st.st_size <= 0) return out;
  out.resize(size_t(st.st_size));
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  // Trims the buffer to what was read if the file ended early or a read failed.
  out.resize(done);
  return out;
}

void ErrorTempFile::Remove() {
  if (fd_ < 0) return;
  ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
  path_.clear();
}

} // namespace host
