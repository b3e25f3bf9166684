/*
 * Keeps a history file as whole trace pages with at most one partial page at its end. Open() and
 * OpenSaved() take a descriptor and its lock, and Close() gives both up. AppendPage() and
 * WriteTail() find their place from the file's current size through WholeEnd() and share
 * WriteAt(). Reads and writes use explicit offsets, so neither depends on a file position the
 * other has moved.
 */
#include "clients/host/statistics/history_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "clients/host/statistics/trace_records.h"
#include "clients/platform/bounded_read.h"
#include "clients/platform/disk_space.h"

namespace host {

int64_t HistoryFolderFreeBytes(const std::string &path) {
  uint64_t bytes = 0;
  if (plat::GetDriveFreeSpace(path, &bytes) != 0) return -1;
  // Capped so that a huge volume cannot turn negative and be taken for the -1 of an unknown size.
  return int64_t(std::min<uint64_t>(bytes, uint64_t(INT64_MAX)));
}

int HistoryFile::Open(const std::string &path) {
  Close();
  // Locked before it is cut: a file another view still writes stays whole.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ftruncate(fd, 0) != 0) {
    // Saved because close() may change errno.
    const int error = errno;
    ::close(fd);
    return error;
  }
  fd_ = fd;
  readOnly_ = false;
  path_ = path;
  return 0;
}

int HistoryFile::OpenSaved(const std::string &path) {
  Close();
  const int fd = plat::OpenRegularFile(path); // the user's choice: a FIFO is not waited on
  if (fd < 0) return errno;
  // Refused at once, without waiting, while another descriptor holds the exclusive lock; several
  // readers can share the file.
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  fd_ = fd;
  readOnly_ = true;
  path_ = path;
  return 0;
}

void HistoryFile::Close() {
  if (fd_ < 0) return;
  ::close(fd_); // drops the lock
  fd_ = -1;
}

uint64_t HistoryFile::Size() const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return 0;
  return uint64_t(st.st_size);
}

// Rounds down to a page: 10000 bytes give 2 x 4096 = 8192.
uint64_t HistoryFile::WholeEnd() const { return Size() / kTracePageSize * kTracePageSize; }

HistoryFile::WriteResult HistoryFile::WriteAt(uint64_t offset, std::span<const uint8_t> bytes) {
  if (fd_ < 0 || readOnly_) return WriteResult::Failed;
  // A partial page at the end goes first: what follows starts on a page.
  if (::ftruncate(fd_, off_t(offset)) != 0) return WriteResult::Failed;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A short write (a full disk, a size limit) leaves no torn page.
      (void)::ftruncate(fd_, off_t(offset));
      return WriteResult::Failed;
    }
    done += size_t(n);
  }
  return WriteResult::Written;
}

HistoryFile::WriteResult HistoryFile::AppendPage(std::span<const uint8_t> page) {
  if (fd_ < 0 || page.size() != kTracePageSize) return WriteResult::Failed;
  // An unknown free space (-1) does not stop the append; the write itself then decides.
  if (const int64_t free = HistoryFolderFreeBytes(path_); free >= 0 && uint64_t(free) < kHistoryMinFreeBytes)
    return WriteResult::NoSpace;
  return WriteAt(WholeEnd(), page);
}

HistoryFile::WriteResult HistoryFile::WriteTail(std::span<const uint8_t> tail) {
  // An empty tail passes and only cuts off the old partial page.
  if (fd_ < 0 || tail.size() >= kTracePageSize) return WriteResult::Failed;
  return WriteAt(WholeEnd(), tail);
}

size_t HistoryFile::ReadAt(uint64_t offset, std::span<uint8_t> out) const {
  if (fd_ < 0) return 0;
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // End of file or an error ends the read; the bytes read so far still count.
    if (n <= 0) break;
    done += size_t(n);
  }
  return done;
}

} // namespace host
