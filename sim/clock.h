// The simulated host's clock: monotonic time times a scale, plus the steps
// made by hand. A scale of 0 freezes it; then only steps (and the waits of
// the platform layer, which step it) move it.
#pragma once

#include <cstdint>
#include <functional>

namespace sim {

class SimClock {
public:
  // monotonicMs: the real clock (replaceable for tests).
  explicit SimClock(std::function<uint64_t()> monotonicMs = {});

  uint64_t nowMs() const;          // simulated milliseconds
  double scale() const { return scale_; }
  void setScale(double scale);     // keeps nowMs continuous
  void step(uint64_t ms) { stepped_ += ms; }
  void restore(uint64_t simMs);    // continue from a saved time
  uint64_t realMs() const { return monotonic_(); }

private:
  std::function<uint64_t()> monotonic_;
  uint64_t anchorReal_ = 0;  // real time at the last scale change
  uint64_t anchorSim_ = 0;   // simulated time then (without steps)
  uint64_t stepped_ = 0;
  double scale_ = 1.0;
};

} // namespace sim
