// A clock for the daemons' loops whose sleeps return at once: each sleep
// moves the time on and is recorded, and may run a hook (to change the
// scripted driver "meanwhile").
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "events/driver_link.h"

namespace evtest {

class FakeClock {
public:
  explicit FakeClock(uint32_t start = 1700000000) : now_(start) {}
  kivev::Clock clock() {
    return kivev::Clock{[this] { return now_.load(); },
                        [this](unsigned s) {
                          std::function<void(unsigned)> hook;
                          {
                            std::lock_guard<std::mutex> hold(lock_);
                            sleeps_.push_back(s);
                            hook = on_sleep_;
                          }
                          now_ += s;
                          if (hook) hook(s);
                        }};
  }
  uint32_t now() const { return now_; }
  void advance(uint32_t s) { now_ += s; }
  std::vector<unsigned> sleeps() const {
    std::lock_guard<std::mutex> hold(lock_);
    return sleeps_;
  }
  void on_sleep(std::function<void(unsigned)> hook) {
    std::lock_guard<std::mutex> hold(lock_);
    on_sleep_ = std::move(hook);
  }

private:
  std::atomic<uint32_t> now_;
  mutable std::mutex lock_;
  std::vector<unsigned> sleeps_;
  std::function<void(unsigned)> on_sleep_;
};

} // namespace evtest
