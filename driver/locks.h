// The locks and condition variables the whole daemon shares.
//
// The driver lock is an error-checking mutex: a second lock by the thread
// that holds it, or an unlock by a thread that does not, returns an error
// (EDEADLK, EPERM) and changes nothing. It guards the controller and device
// tables, the rings, the scan flags and the monitor-started flag. It is
// never held while an event is added.
#pragma once

#include <condition_variable>
#include <mutex>
#include <pthread.h>

namespace kiv {

class ErrorCheckMutex {
public:
  ErrorCheckMutex();
  ~ErrorCheckMutex();
  ErrorCheckMutex(const ErrorCheckMutex &) = delete;
  ErrorCheckMutex &operator=(const ErrorCheckMutex &) = delete;

  // 0, or EDEADLK when this thread holds it already.
  int lock_checked();
  // 0, or EPERM when this thread does not hold it.
  int unlock_checked();

  // BasicLockable, for std::unique_lock and std::condition_variable_any.
  // A second lock() by the holder is refused by the mutex (and logged);
  // its paired unlock() then leaves the outer hold in place instead of
  // releasing a lock the inner scope never got.
  void lock();
  void unlock();

private:
  pthread_mutex_t m_;
  int refused_ = 0; // refused nested lock() calls; only the holder touches it
};

ErrorCheckMutex &driver_lock();
std::mutex &trace_lock();        // performance-trace state and pages
std::mutex &passthru_lock();     // one SCSI command at a time on the OS path
std::mutex &eventwait_lock();    // event waiters

// Waited on under the driver lock unless their module says otherwise.
std::condition_variable &event_cond();          // under eventwait_lock(): a new event was added
std::condition_variable_any &rescan_cond();     // the device size check waits; the monitor tick wakes it
std::condition_variable_any &tracepage_cond();  // a trace page is complete
std::condition_variable_any &extscan_cond();    // the external-controller discovery finished
std::condition_variable_any &userscan_cond();   // the first user scan finished
std::condition_variable_any &discovery_cond();  // the controller discovery finished

} // namespace kiv
