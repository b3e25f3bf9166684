// Counts the times a file is written: a rename onto its name (a whole
// replacement) or a close after writing it in place, as the kernel's
// inotify reports them for the folder that holds it. Events queue in the
// kernel as they happen, so a count taken after the writer has ended sees
// every write it made.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace clienttest {

class FileWrites {
public:
  FileWrites(const std::string &folder, std::string name)
      : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), name_(std::move(name)) {
    if (fd_ >= 0 && inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  FileWrites(const FileWrites &) = delete;
  FileWrites &operator=(const FileWrites &) = delete;
  ~FileWrites() {
    if (fd_ >= 0) ::close(fd_);
  }

  bool Watching() const { return fd_ >= 0; }

  // The writes of the file reported since the watch began.
  int Count() {
    alignas(inotify_event) char buffer[8192];
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) break; // EAGAIN: nothing more queued
      for (ssize_t at = 0; at < n;) {
        inotify_event event;
        std::memcpy(&event, buffer + at, sizeof event);
        const char *name = buffer + at + sizeof event;
        if (event.len > 0 && name_ == name) ++count_;
        at += ssize_t(sizeof event + event.len);
      }
    }
    return count_;
  }

private:
  int fd_;
  std::string name_;
  int count_ = 0;
};

} // namespace clienttest
