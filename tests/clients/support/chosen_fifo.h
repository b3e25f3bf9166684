// A FIFO that a user chooses as a file. A window that opens it and waits
// for the far end would hold the test for good, so Answers stands by while
// the window is pressed: when the press has not come back after a long
// while, it opens the FIFO's far end (which lets the waiting window go on)
// and reports that the window waited. What a window writes to the FIFO is
// read off and counted (Written), whether a reader stood at the far end
// from the start (HoldReadEnd) or only came to let the window go.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace clienttest {

class ChosenFifo {
public:
  explicit ChosenFifo(std::string path) : path_(std::move(path)) { made_ = ::mkfifo(path_.c_str(), 0600) == 0; }
  ~ChosenFifo() {
    if (read_end_ >= 0) ::close(read_end_);
    ::unlink(path_.c_str());
  }
  ChosenFifo(const ChosenFifo &) = delete;
  ChosenFifo &operator=(const ChosenFifo &) = delete;

  const std::string &path() const { return path_; }
  bool made() const { return made_; }

  // HoldReadEnd: a reader at the far end from now on, as a program that
  // reads whatever is written to the pipe; a window's open for writing
  // then finds one. False when the read end cannot be opened.
  bool HoldReadEnd() {
    if (read_end_ < 0) read_end_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    return read_end_ >= 0;
  }
  // Written: the bytes that reached a held read end so far.
  size_t Written() {
    Drain();
    return written_;
  }

  // Answers: runs press (the click that makes the window open the FIFO);
  // true when it came back by itself, false when the window had to be let
  // go from the far end. writing: the window opens the FIFO to write to
  // it, so the far end that lets it go is a reader's, and what it writes
  // is counted; else it reads, and the far end is a writer's.
  bool Answers(const std::function<void()> &press, bool writing = false) {
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    std::atomic<bool> released{false};
    std::thread rescuer([&] {
      std::unique_lock<std::mutex> hold(lock);
      if (changed.wait_for(hold, kRescueAfter, [&] { return done; })) return;
      if (writing) {
        // Opening for reading without waiting always succeeds, and lets a
        // writer waiting for a reader go on.
        released = HoldReadEnd();
        while (!done) {
          Drain();
          changed.wait_for(hold, std::chrono::milliseconds(50));
        }
        return;
      }
      // Opening for writing without waiting succeeds once a reader holds
      // (or waits to hold) the FIFO.
      while (!done) {
        const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
          released = true;
          ::close(fd);
          return;
        }
        changed.wait_for(hold, std::chrono::milliseconds(50));
      }
    });
    press();
    {
      std::lock_guard<std::mutex> hold(lock);
      done = true;
    }
    changed.notify_all();
    rescuer.join();
    return !released;
  }

private:
  // Reads off what waits at the held read end.
  void Drain() {
    char chunk[4096];
    ssize_t n;
    while (read_end_ >= 0 && (n = ::read(read_end_, chunk, sizeof chunk)) > 0) written_ += size_t(n);
  }

  // Far beyond any answer of a window that does not wait on the FIFO: it
  // only turns a hang into a failure.
  static constexpr auto kRescueAfter = std::chrono::seconds(30);
  std::string path_;
  bool made_ = false;
  int read_end_ = -1;
  size_t written_ = 0;
};

} // namespace clienttest
