// The Global Status view's probe threads hand their records back through
// ProbeResultList under ProbeResultLock; the view's timer merges them.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "clients/host/shell/server_status.h"

namespace host {

// ProbeResultList and ProbeResultLock. They live to the process's end, so
// a thread that outlived its view may still hand its record in.
struct ProbeResultStore {
  std::mutex lock; // ProbeResultLock
  std::vector<std::unique_ptr<CServerStatus>> records;
};
ProbeResultStore &ProbeResults();

// ServerPollThread: probes address (kivserv on data_port) on the calling
// thread with an application object of its own, then appends the record
// to ProbeResultList. Touches nothing of the view.
void ServerPollThread(uint32_t address, uint16_t data_port);

} // namespace host
