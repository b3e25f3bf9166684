// The Global Status views' probe threads: at most 64 run at once, each one
// job (one server's probe); finished threads are forgotten on the next
// start, and threads that outlive their pool are detached and end by
// themselves. Both clients' views start their probes through one pool.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "clients/platform/clock.h"

namespace common {

class ProbeThreadPool {
public:
  static constexpr size_t kMaxProbeThreads = 64;
  // The job of position i of the caller's list (it copies what it needs:
  // the list may change while the thread runs).
  using JobFor = std::function<std::function<void()>(size_t position)>;

  ProbeThreadPool() = default;
  ~ProbeThreadPool(); // detaches the threads still running
  ProbeThreadPool(const ProbeThreadPool &) = delete;
  ProbeThreadPool &operator=(const ProbeThreadPool &) = delete;

  // Start: forgets the threads that ended, then starts job_for(*next) for
  // each position from *next below count while fewer than 64 run,
  // advancing *next past every position tried. A thread the system cannot
  // start is left out; its position goes into *failed when given. Returns
  // the number started.
  int Start(size_t count, size_t *next, const JobFor &job_for, std::vector<size_t> *failed = nullptr);
  // The threads started and not ended.
  size_t Running() const;
  // Waits, sleeping on clock, until every thread has ended or timeout_ms
  // have passed. True when all ended (they are then forgotten).
  bool WaitAll(uint32_t timeout_ms, plat::Clock &clock);
  // Lets every running thread go on by itself.
  void DetachAll();

private:
  struct Slot {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  void ForgetEnded();
  std::vector<Slot> slots_;
};

// Probe threads of every pool that have not ended, detached ones
// included: the socket library stays loaded while there are any.
int RunningProbeThreads();

} // namespace common
