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

#include "clients/common/link/probe_threads.h"
#include "clients/platform/clock.h"
#include "clients/platform/interaction.h"
#include "clients/san/link/server_status.h"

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

// The view's probe threads (the clients' one pool), started by address.
class ProbeThreadPool : public common::ProbeThreadPool {
public:
  using common::ProbeThreadPool::Start;
  // Start: one thread per address from addresses[*next] on while fewer
  // than 64 run, advancing *next. Returns the number started.
  int Start(const std::vector<uint32_t> &addresses, size_t *next, const ProbeSettings &settings);
};

using common::RunningProbeThreads;

} // namespace san
