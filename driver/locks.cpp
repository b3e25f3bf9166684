/*
 * Wraps a pthread error-checking mutex so that a nested lock by its holder is counted instead of
 * deadlocking, and creates the daemon's shared locks and condition variables.
 */
#include "driver/locks.h"

#include <cerrno>

#include "driver/dbg_log.h"

namespace kiv {

ErrorCheckMutex::ErrorCheckMutex() {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK);
  pthread_mutex_init(&m_, &attr);
  pthread_mutexattr_destroy(&attr);
}

ErrorCheckMutex::~ErrorCheckMutex() { pthread_mutex_destroy(&m_); }

int ErrorCheckMutex::lock_checked() { return pthread_mutex_lock(&m_); }
int ErrorCheckMutex::unlock_checked() { return pthread_mutex_unlock(&m_); }

void ErrorCheckMutex::lock() {
  // EDEADLK proves the caller holds the mutex, so refused_ needs no other guard.
  if (lock_checked() == EDEADLK) {
    ++refused_;
    dbg_pr(DBG_STARTUP, "driver lock: taken again by the thread that holds it");
  }
}

void ErrorCheckMutex::unlock() {
  // After an outer and an inner lock refused_ is 1; the inner unlock makes it 0 and the outer one
  // releases. A condition wait in a nested scope would also only lower the count and keep the
  // mutex, so wait from the outermost hold.
  if (refused_ > 0) {
    --refused_;
    return;
  }
  unlock_checked();
}

// Function-local statics: created on first use, before any thread needs
// them, and never destroyed while detached threads may still run.
#define KIV_SHARED(type, name) \
  type &name() {               \
    static type *obj = new type; \
    return *obj;               \
  }

KIV_SHARED(ErrorCheckMutex, driver_lock)
KIV_SHARED(std::mutex, trace_lock)
KIV_SHARED(std::mutex, passthru_lock)
KIV_SHARED(std::mutex, eventwait_lock)
KIV_SHARED(std::condition_variable, event_cond)
KIV_SHARED(std::condition_variable_any, rescan_cond)
KIV_SHARED(std::condition_variable_any, tracepage_cond)
KIV_SHARED(std::condition_variable_any, extscan_cond)
KIV_SHARED(std::condition_variable_any, userscan_cond)
KIV_SHARED(std::condition_variable_any, discovery_cond)

#undef KIV_SHARED

} // namespace kiv
