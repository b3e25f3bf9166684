// Wall time, the millisecond tick and the sleeper that the clients wait with.
//
// Every wait of the clients goes through a Clock so that tests swap in the
// FakeClock: its sleeps return at once, advance its time and are recorded.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace plat {

class Clock {
public:
  virtual ~Clock() = default;
  // Seconds since 1970.
  virtual int64_t WallSeconds() = 0;
  // Milliseconds since an arbitrary start, never wrapping (64-bit tick).
  virtual uint64_t TickMs() = 0;
  // Blocks the calling thread for ms milliseconds.
  virtual void SleepMs(uint32_t ms) = 0;
  // SleepPaintingMs: waits ms milliseconds while the windows of the
  // calling thread keep painting: their paints, timers and posted messages
  // run, and the user's input waits until the wait ends. For waits of many
  // seconds on the user-interface thread; elsewhere it is SleepMs. Here:
  // one round of the event loop, then this clock's own sleep (clocks whose
  // sleeps return at once); the system clock runs the loop the whole time.
  virtual void SleepPaintingMs(uint32_t ms);
};

// The real clock: time(), CLOCK_MONOTONIC and nanosleep.
class SystemClock : public Clock {
public:
  int64_t WallSeconds() override;
  uint64_t TickMs() override;
  void SleepMs(uint32_t ms) override;
  void SleepPaintingMs(uint32_t ms) override;
};

// The process-wide real clock.
Clock &DefaultClock();

// A clock that only moves when slept on or stepped. Thread-safe.
class FakeClock : public Clock {
public:
  explicit FakeClock(int64_t wall_seconds = 1000000000, uint64_t tick_ms = 0)
      : wall_ms_(wall_seconds * 1000), tick_ms_(tick_ms) {}
  int64_t WallSeconds() override;
  uint64_t TickMs() override;
  void SleepMs(uint32_t ms) override;
  void Step(uint64_t ms);
  // Every SleepMs argument so far, in call order.
  std::vector<uint32_t> Sleeps() const;

private:
  mutable std::mutex lock_;
  int64_t wall_ms_;
  uint64_t tick_ms_;
  std::vector<uint32_t> sleeps_;
};

} // namespace plat
