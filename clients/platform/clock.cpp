/*
 * Provides real waiting over the system clocks and a simulated clock whose sleeps merely add to
 * its counters. A painting wait on the application's thread spins a nested event loop, so timers
 * and posted events can call into code that is still waiting. One mutex guards the simulated wall
 * time, tick and sleep record, so they move together.
 */
#include "clients/platform/clock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>

namespace plat {
namespace {

// Whether the calling thread runs the application's event loop.
bool OnEventLoopThread() {
  const QCoreApplication *app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

} // namespace

void Clock::SleepPaintingMs(uint32_t ms) {
  if (OnEventLoopThread()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  SleepMs(ms);
}

int64_t SystemClock::WallSeconds() { return int64_t(::time(nullptr)); }

uint64_t SystemClock::TickMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

void SystemClock::SleepMs(uint32_t ms) {
  // 2500 ms becomes 2 s and 500000000 ns; nanosleep rejects a nanosecond part of a full second or
  // more.
  timespec left{time_t(ms / 1000), long(ms % 1000) * 1000000L};
  // An interrupting signal leaves the unslept time in left, so the next round sleeps just the
  // rest.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void SystemClock::SleepPaintingMs(uint32_t ms) {
  if (!OnEventLoopThread()) return SleepMs(ms);
  QEventLoop loop;
  QTimer end;
  end.setSingleShot(true);
  end.setTimerType(Qt::PreciseTimer); // never before the time is up
  QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
  // QTimer takes an int, so a longer wait is cut to INT_MAX ms.
  end.start(int(std::min<uint32_t>(ms, uint32_t(INT_MAX))));
  loop.exec(QEventLoop::ExcludeUserInputEvents);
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

// Advances both times like a sleep but leaves no entry in sleeps_.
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
