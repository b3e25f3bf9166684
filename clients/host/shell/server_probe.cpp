#include "clients/host/shell/server_probe.h"

#include "clients/host/shell/client_app.h"

namespace host {

ProbeResultStore &ProbeResults() {
  static auto *store = new ProbeResultStore; // never destroyed: late threads may still add
  return *store;
}

void ServerPollThread(uint32_t address, uint16_t data_port) {
  // An application object of the thread's own: the probe's connection
  // reads nothing the user-interface thread may change or free meanwhile.
  CClientApp own;
  own.m_DataPort = data_port;
  CServerStatus record;
  record.address = address;
  record.Probe(own);
  auto copy = std::make_unique<CServerStatus>(record);
  std::lock_guard<std::mutex> hold(ProbeResults().lock);
  ProbeResults().records.push_back(std::move(copy));
}

} // namespace host
