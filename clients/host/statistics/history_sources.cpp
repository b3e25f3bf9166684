/*
 * Keeps a list of history paths with the latest added first, tests whether a file starts with the
 * expected trace header, and moves a history onto its destination. The three parts share no state
 * and work on their arguments alone. The move tries a plain rename and copies only when the two
 * paths lie on different file systems.
 */
#include "clients/host/statistics/history_sources.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <unistd.h>

#include "clients/host/statistics/trace_records.h"
#include "clients/platform/bounded_read.h"

namespace host {

// A path already listed keeps its place, so the order is that of adding, not of use. With {server,
// a, b, c}, adding b returns 3 - 1 = 2 and changes nothing; adding d gives {server, d, a, b} and
// returns 1.
size_t AddDataSource(std::vector<std::string> &sources, const std::string &path) {
  if (sources.empty()) sources.emplace_back();
  const auto found = std::find(sources.begin() + 1, sources.end(), path);
  if (found != sources.end()) return size_t(found - sources.begin());
  sources.insert(sources.begin() + 1, path);
  if (sources.size() > kMaxDataSources) sources.resize(kMaxDataSources);
  return 1;
}

bool HoldsHistoryHeader(const std::string &path, const std::string &header) {
  const int fd = plat::OpenRegularFile(path); // a FIFO is no history, and is not waited on
  if (fd < 0) return false;
  std::array<uint8_t, kTracePageSize> page{};
  size_t got = 0;
  // When the lock is refused, got stays 0 and the walk below is handed an empty span.
  if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
    while (got < page.size()) {
      const ssize_t n = ::read(fd, page.data() + got, page.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += size_t(n);
    }
  }
  ::close(fd);
  bool accepted = false;
  WalkTraceRecords(std::span<const uint8_t>(page.data(), got), {}, TracePages::One, [&](const TraceRecord &r) {
    if (r.type != proto::perf::kHeader) return true;
    // The text runs from byte 4 to its NUL, inside the record.
    const auto text = r.bytes.subspan(4);
    // Without a NUL, end is the end of the record and the whole rest is compared.
    const auto end = std::find(text.begin(), text.end(), uint8_t(0));
    accepted = std::string_view(reinterpret_cast<const char *>(text.data()), size_t(end - text.begin())) == header;
    return false;
  });
  return accepted;
}

namespace {

// Writes all of bytes to fd; false on an error or a short write.
bool WriteAll(int fd, const char *bytes, size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    length -= size_t(n);
  }
  return true;
}

// Copies from into a new file beside to, renamed over to when whole.
int CopyOver(const std::string &from, const std::string &to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  // rename cannot cross file systems, so the temporary shares the directory of to.
  std::string temp = to + ".XXXXXX";
  const int out = ::mkstemp(temp.data());
  if (out < 0) {
    const int error = errno;
    ::close(in);
    return error;
  }
  int error = 0;
  std::array<char, 65536> chunk;
  for (;;) {
    const ssize_t n = ::read(in, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || (n > 0 && !WriteAll(out, chunk.data(), size_t(n)))) {
      // A write of 0 bytes need not set errno; EIO keeps a failed copy from returning 0.
      error = errno ? errno : EIO;
      break;
    }
    if (n == 0) break;
  }
  // The data must reach the disk before the rename gives it the final name.
  if (!error && ::fsync(out) != 0) error = errno;
  ::close(in);
  if (::close(out) != 0 && !error) error = errno;
  if (!error && ::rename(temp.c_str(), to.c_str()) != 0) error = errno;
  if (error) ::unlink(temp.c_str());
  return error;
}

} // namespace

int MoveHistoryFile(const std::string &from, const std::string &to) {
  if (::rename(from.c_str(), to.c_str()) == 0) return 0;
  if (errno != EXDEV) return errno;
  if (const int error = CopyOver(from, to)) return error;
  ::unlink(from.c_str());
  return 0;
}

} // namespace host
