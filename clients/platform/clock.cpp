#include "clients/platform/clock.h"

#include <cerrno>
#include <ctime>

namespace plat {

int64_t SystemClock::WallSeconds() { return int64_t(::time(nullptr)); }

uint64_t SystemClock::TickMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

void SystemClock::SleepMs(uint32_t ms) {
  timespec left{time_t(ms / 1000), long(ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

Clock &DefaultClock() {
  static SystemClock clock;
  return clock;
}

int64_t FakeClock::WallSeconds() {
  std::lock_guard<std::mutex> hold(lock_);
  return wall_ms_ / 1000;
}

uint64_t FakeClock::TickMs() {
  std::lock_guard<std::mutex> hold(lock_);
  return tick_ms_;
}

void FakeClock::SleepMs(uint32_t ms) {
  std::lock_guard<std::mutex> hold(lock_);
  sleeps_.push_back(ms);
  wall_ms_ += ms;
  tick_ms_ += ms;
}

void FakeClock::Step(uint64_t ms) {
  std::lock_guard<std::mutex> hold(lock_);
  wall_ms_ += int64_t(ms);
  tick_ms_ += ms;
}

std::vector<uint32_t> FakeClock::Sleeps() const {
  std::lock_guard<std::mutex> hold(lock_);
  return sleeps_;
}

} // namespace plat
