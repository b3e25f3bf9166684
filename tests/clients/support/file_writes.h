// Counts what happens to one file, as the kernel's inotify reports it for
// the folder that holds it: its writes (a rename onto its name, a whole
// replacement, or a close after writing it in place) or its opens (by any
// process, for reading or writing; a stat or a rename is none). Events
// queue in the kernel as they happen, so a count taken after the process
// has ended sees every one it caused. The kernel merges an event into the
// one queued just before when the two are alike, so opens are watched with
// their closes between them.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace clienttest {

class FileEvents {
public:
  // watch: the events reported; counted: those of them counted.
  FileEvents(const std::string &folder, std::string name, uint32_t watch, uint32_t counted)
      : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), name_(std::move(name)), counted_(counted) {
    if (fd_ >= 0 && inotify_add_watch(fd_, folder.c_str(), watch) < 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  FileEvents(const FileEvents &) = delete;
  FileEvents &operator=(const FileEvents &) = delete;
  ~FileEvents() {
    if (fd_ >= 0) ::close(fd_);
  }

  bool Watching() const { return fd_ >= 0; }

  // The events of the file reported since the watch began.
  int Count() {
    alignas(inotify_event) char buffer[8192];
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) break; // EAGAIN: nothing more queued
      for (ssize_t at = 0; at < n;) {
        inotify_event event;
        std::memcpy(&event, buffer + at, sizeof event);
        const char *name = buffer + at + sizeof event;
        if (event.len > 0 && (event.mask & counted_) != 0 && name_ == name) ++count_;
        at += ssize_t(sizeof event + event.len);
      }
    }
    return count_;
  }

private:
  int fd_;
  std::string name_;
  uint32_t counted_;
  int count_ = 0;
};

// The times the file is written.
class FileWrites : public FileEvents {
public:
  FileWrites(const std::string &folder, std::string name)
      : FileEvents(folder, std::move(name), IN_MOVED_TO | IN_CLOSE_WRITE, IN_MOVED_TO | IN_CLOSE_WRITE) {}
};

// The times the file is opened.
class FileOpens : public FileEvents {
public:
  FileOpens(const std::string &folder, std::string name)
      : FileEvents(folder, std::move(name), IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE, IN_OPEN) {}
};

} // namespace clienttest
