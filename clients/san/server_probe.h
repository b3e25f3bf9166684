// Probing servers: one probe asks a server, over a connection of its own
// and without signing on, for its information (or its controller list)
// and each controller's information; probe threads run up to 64 probes at
// once and hand their records to the Global Status view through
// ProbeResults.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "clients/platform/clock.h"
#include "clients/platform/interaction.h"
#include "clients/san/server_status.h"

namespace san {

// What a probe needs of the application, copied so that a probe thread
// reads nothing that may go away before it ends.
struct ProbeSettings {
  uint16_t data_port = 157;
  ControllerNaming naming;
  // The wait cursor around the connect (the user-interface thread's
  // probes); probe threads show nothing.
  plat::Interaction *interaction = nullptr;
};

// ProbeServer: probes record.address and fills the record's probe fields.
// Returns 1 when the server answered (probe state 0), 0 when it is offline
// (probe state 2, no operating-system name): no address, no connection,
// or neither the server information nor the controller list answered.
int ProbeServer(CServerStatus &record, const ProbeSettings &settings);

// ProbeResults: the records that probe threads have finished and the view
// has not merged, under ProbeResultsLock. They live to the process's end,
// so late threads may still hand theirs in.
struct ProbeResultStore {
  std::mutex lock; // ProbeResultsLock
  std::vector<std::unique_ptr<CServerStatus>> records;
};
ProbeResultStore &ProbeResults();
// AddProbeResult: appends a copy of record (the caller holds the lock).
void AddProbeResult(const CServerStatus &record);

// ProbeThreadProc: probes address on the calling thread and hands the
// record in.
void ProbeThreadProc(uint32_t address, const ProbeSettings &settings);

// The view's probe threads: at most kMaxProbeThreads run at once. Threads
// that outlive their pool are detached and end by themselves.
class ProbeThreadPool {
public:
  static constexpr size_t kMaxProbeThreads = 64;

  ProbeThreadPool() = default;
  ~ProbeThreadPool(); // detaches the threads still running
  ProbeThreadPool(const ProbeThreadPool &) = delete;
  ProbeThreadPool &operator=(const ProbeThreadPool &) = delete;

  // StartProbeThreads: forgets the threads that ended, then starts one
  // thread per address from addresses[*next] on while fewer than 64 run,
  // advancing *next. Returns the number started.
  int Start(const std::vector<uint32_t> &addresses, size_t *next, const ProbeSettings &settings);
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

} // namespace san
