/*
 * Carries the seam's calls out as system calls, with root_ put in front of every path. Calls that
 * may block on a device or the clock (ioctl, read, write, waitMs) give the wait notice first. User
 * commands need one more step: their byte-encoded record is decoded and rebuilt with real pointers
 * to the caller's buffers, while other requests pass their record to the kernel unchanged.
 */
#include "platform/real_host.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <time.h>
#include <unistd.h>

namespace host {

namespace {
// The kernel array driver's user-command record as the kernel takes it.
struct NativeUserCommand {
  int controller;
  uint8_t command[64];
  int dataLength;
  int senseLength;
  void *data;
  void *sense;
};
}

int RealHost::open(const std::string &path, int flags) { return ::open((root_ + path).c_str(), flags); }

int RealHost::close(int fd) { return ::close(fd); }

// A device's answer may take as long as its command: each device call
// notices a wait first (host_devices.h).

int RealHost::ioctl(int fd, unsigned long request, std::span<uint8_t> record, IoctlBuffers buffers) {
  noticeWait();
  if (request != kIoctlUserCommand) return ::ioctl(fd, request, record.data());
  if (record.size() < kUserCommandSize) {
    errno = EINVAL;
    return -1;
  }
  UserCommand c = decodeUserCommand(record.first<kUserCommandSize>());
  // Widened to 64 bits before the sign is turned, because the most negative int32_t has no
  // positive counterpart: -512 gives 512, and -2147483648 gives 2147483648.
  size_t dataLength = size_t(c.dataLength < 0 ? -int64_t(c.dataLength) : c.dataLength);
  // The kernel sees bare pointers and lengths, so this is the last point where the lengths can be
  // held against the real buffer sizes.
  if (dataLength > buffers.data.size() || size_t(c.senseLength > 0 ? c.senseLength : 0) > buffers.sense.size()) {
    errno = EINVAL;
    return -1;
  }
  NativeUserCommand native{};
  native.controller = int(c.controller);
  std::memcpy(native.command, c.command, sizeof native.command);
  native.dataLength = c.dataLength;
  native.senseLength = c.senseLength;
  native.data = c.hasData ? buffers.data.data() : nullptr;
  native.sense = c.hasSense ? buffers.sense.data() : nullptr;
  // The record itself is not written back; data and sense arrive directly in the caller's buffers.
  return ::ioctl(fd, request, &native);
}

ssize_t RealHost::read(int fd, std::span<uint8_t> buffer) {
  noticeWait();
  return ::read(fd, buffer.data(), buffer.size());
}

ssize_t RealHost::write(int fd, std::span<const uint8_t> buffer) {
  noticeWait();
  return ::write(fd, buffer.data(), buffer.size());
}

// Names are appended, so entries already in the vector stay.
int RealHost::listFolder(const std::string &path, std::vector<std::string> &names) {
  DIR *dir = ::opendir((root_ + path).c_str());
  if (!dir) return -1;
  while (struct dirent *entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
  }
  ::closedir(dir);
  return 0;
}

int RealHost::readLines(const std::string &path, std::vector<std::string> &lines) {
  FILE *f = std::fopen((root_ + path).c_str(), "r");
  if (!f) return -1;
  std::string line;
  int c;
  while ((c = std::fgetc(f)) != EOF) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += char(c);
    }
  }
  // Keeps a last line that has no line end; a file ending in a newline adds no empty line here.
  if (!line.empty()) lines.push_back(line);
  std::fclose(f);
  return 0;
}

int RealHost::waitMs(uint32_t ms) {
  noticeWait();
  // 2500 ms becomes 2 s and 500000 us. The split keeps the microseconds below one million.
  struct timeval timeout{time_t(ms / 1000), suseconds_t((ms % 1000) * 1000)};
  // With no descriptors to watch, select can end only by timeout (0) or by an error such as EINTR
  // (-1).
  return ::select(0, nullptr, nullptr, nullptr, &timeout) < 0 ? -1 : 0;
}

uint64_t RealHost::monotonicMs() {
  struct timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return uint64_t(now.tv_sec) * 1000 + uint64_t(now.tv_nsec) / 1000000;
}

} // namespace host
