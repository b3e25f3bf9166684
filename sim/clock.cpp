/*
 * Derives simulated time from an anchor pair of real and simulated milliseconds, scaling only the
 * real time elapsed since that anchor.
 */
#include "sim/clock.h"

#include <time.h>

namespace sim {

namespace {
uint64_t monotonicNow() {
  struct timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return uint64_t(now.tv_sec) * 1000 + uint64_t(now.tv_nsec) / 1000000;
}
}

SimClock::SimClock(std::function<uint64_t()> monotonicMs)
    : monotonic_(monotonicMs ? std::move(monotonicMs) : monotonicNow) {
  anchorReal_ = monotonic_();
}

uint64_t SimClock::nowMs() const {
  double scaled = double(monotonic_() - anchorReal_) * scale_;
  return anchorSim_ + uint64_t(scaled) + stepped_;
}

void SimClock::setScale(double scale) {
  uint64_t real = monotonic_();
  // Time so far is banked at the old scale: 500 real ms at scale 2 add 1000, so nowMs does not
  // jump.
  anchorSim_ += uint64_t(double(real - anchorReal_) * scale_);
  anchorReal_ = real;
  scale_ = scale < 0 ? 0 : scale;
}

void SimClock::restore(uint64_t simMs) {
  anchorReal_ = monotonic_();
  anchorSim_ = simMs;
  stepped_ = 0;
}

} // namespace sim
