/*
 * Runs a timer with a scripted function and a sleeper that records the seconds instead of waiting,
 * then checks, with the shared records guarded by g_lock, which intervals were slept and how often
 * the function ran.
 */
#include "driver/timers.h"

#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

using namespace kiv;

namespace {

std::mutex g_lock;
std::condition_variable g_changed;
std::vector<int> g_slept;
std::atomic<int> g_calls{0};
std::vector<int> g_results;

int scripted() {
  std::lock_guard<std::mutex> hold(g_lock);
  // The call count is also the index of the next result, so it is raised after the read. Raising
  // it under g_lock keeps the waiting test from missing the wake-up.
  int r = g_results[size_t(g_calls)];
  ++g_calls;
  g_changed.notify_all();
  return r;
}

void run_timer(std::vector<int> results, int first_interval) {
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_slept.clear();
    g_results = std::move(results);
    g_calls = 0;
  }
  set_timer_sleeper([](int s) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_slept.push_back(s);
  });
  ASSERT_TRUE(timer(scripted, first_interval));
}

} // namespace

TEST(Timer, RunsUntilItsFunctionReturnsZero) {
  struct Case { std::vector<int> results; int first; std::vector<int> slept; };
  const Case cases[] = {
      {{0}, 7, {7}},           // returns 0 at once: called once
      {{3, 1, -1}, 7, {7, 3, 1}}, // the result is the next interval; below 1 ends it
  };
  // The second case runs so: sleep 7, the call returns 3; sleep 3, it returns 1; sleep 1, it
  // returns -1 and the timer ends after three calls.
  for (const auto &c : cases) {
    run_timer(c.results, c.first);
    std::unique_lock<std::mutex> hold(g_lock);
    ASSERT_TRUE(g_changed.wait_for(hold, std::chrono::seconds(5), [&] { return g_calls == int(c.results.size()); }));
    hold.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // no further call comes
    hold.lock();
    EXPECT_EQ(g_calls, int(c.results.size()));
    EXPECT_EQ(g_slept, c.slept);
  }
  set_timer_sleeper(nullptr);
}
