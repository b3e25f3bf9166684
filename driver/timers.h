// Detached timer threads: the health monitor and any periodic work run on
// one each.
#pragma once

#include <functional>

namespace kiv {

// A timer function returns the next interval in seconds; 0 or less ends
// the timer.
using TimerFn = int (*)();

// Starts a detached thread that sleeps `seconds`, calls fn, and repeats with
// the interval fn returned until it returns 0 or less. Returns false (and
// logs) when the thread cannot be started; nothing waits for the thread.
bool timer(TimerFn fn, int seconds);

// Test seam: how a timer thread sleeps (default: the real clock).
void set_timer_sleeper(std::function<void(int seconds)> sleeper);

} // namespace kiv
