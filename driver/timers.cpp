/*
 * Runs a function periodically on a detached thread of its own. timer() passes the function and
 * first interval in a heap record that the thread then owns, and each return value sets the next
 * sleep or ends the loop.
 */
#include "driver/timers.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "driver/dbg_log.h"

namespace kiv {

namespace {

std::mutex g_sleeper_lock;
std::function<void(int)> g_sleeper;

void timer_sleep(int seconds) {
  std::function<void(int)> sleeper;
  {
    std::lock_guard<std::mutex> hold(g_sleeper_lock);
    // Copied so the lock is not held while sleeping; a replaced sleeper takes effect from the next
    // sleep.
    sleeper = g_sleeper;
  }
  if (sleeper)
    sleeper(seconds);
  else
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
}

struct TimerRecord {
  TimerFn fn;
  int interval;
};

void timer_thread(std::unique_ptr<TimerRecord> rec) {
  dbg_pr(DBG_EVENT, "ThdTimer");
  for (;;) {
    // The sleep comes first, so a timer started with 7 makes its first call after 7 seconds.
    timer_sleep(rec->interval);
    int next = rec->fn();
    dbg_pr(DBG_EVENT, "timer function returned %d", next);
    if (next <= 0) break;
    rec->interval = next;
  }
} // the record is freed as the thread ends

} // namespace

void set_timer_sleeper(std::function<void(int)> sleeper) {
  std::lock_guard<std::mutex> hold(g_sleeper_lock);
  g_sleeper = std::move(sleeper);
}

bool timer(TimerFn fn, int seconds) {
  auto rec = std::unique_ptr<TimerRecord>(new (std::nothrow) TimerRecord{fn, seconds});
  if (!rec) {
    printf("pthread struct alloc failed\n");
    return false;
  }
  dbg_pr(DBG_EVENT, "timer(fn=%p, seconds=%d)", reinterpret_cast<void *>(fn), seconds);
  try {
    std::thread(timer_thread, std::move(rec)).detach();
  } catch (const std::system_error &) {
    dbg_pr(DBG_EVENT, "timer thread creation FAILED");
    return false;
  }
  return true;
}

} // namespace kiv
