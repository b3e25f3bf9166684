// A FIFO that a user chooses as a file, with nobody at its other end. A
// window that opens it and waits for a writer would hold the test for
// good, so Answers stands by while the window is pressed: when the press
// has not come back after a long while, it opens the FIFO's far end (which
// lets the waiting window go on) and reports that the window waited.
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
  ~ChosenFifo() { ::unlink(path_.c_str()); }
  ChosenFifo(const ChosenFifo &) = delete;
  ChosenFifo &operator=(const ChosenFifo &) = delete;

  const std::string &path() const { return path_; }
  bool made() const { return made_; }

  // Answers: runs press (the click that makes the window read the FIFO);
  // true when it came back by itself, false when the window had to be let
  // go from the far end.
  bool Answers(const std::function<void()> &press) {
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    std::atomic<bool> released{false};
    std::thread rescuer([&] {
      std::unique_lock<std::mutex> hold(lock);
      if (changed.wait_for(hold, kRescueAfter, [&] { return done; })) return;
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
  // Far beyond any answer of a window that does not wait on the FIFO: it
  // only turns a hang into a failure.
  static constexpr auto kRescueAfter = std::chrono::seconds(30);
  std::string path_;
  bool made_ = false;
};

} // namespace clienttest
