#include "clients/san/link/server_probe.h"

#include <cstring>

#include "clients/san/link/client_context.h"
#include "clients/san/link/server_connection.h"
#include "protocol/kivs_hdr.h"

namespace san {
namespace {

// A server-information reply: the count at byte 8, the server's text from
// byte 16, one word per controller from byte 112.
constexpr size_t kCountAt = 8;
constexpr size_t kOsCodeAt = 9;
constexpr size_t kListWordsAt = 16;
constexpr size_t kInfoWordsAt = 112;

std::string BoundedOsName(const std::string &text) { return text.substr(0, kMaxOsNameLength); }

// The probe's connection asks the server; the record takes what it says.
int AskServer(CServerStatus &record, CServerConnection &link, const ProbeSettings &settings) {
  if (link.GetServerInfo() == 0) {
    record.probeState = kProbeOnline;
    record.osName = BoundedOsName(link.ServerDescription());
    // The words move to where a controller list has them.
    const size_t count = link.m_Buffer[kCountAt];
    std::memmove(&link.m_Buffer[kListWordsAt], &link.m_Buffer[kInfoWordsAt], 4 * count);
    record.LoadControllers(std::span<const uint8_t>(link.m_Buffer.data(), kListWordsAt + 4 * count), link,
                           settings.naming);
    return 1;
  }
  if (link.GetControllerList() == 0) {
    record.probeState = kProbeOnline;
    record.osName = ServerOsName(link.m_Buffer[kOsCodeAt]);
    const size_t count = link.m_Buffer[kCountAt];
    record.LoadControllers(std::span<const uint8_t>(link.m_Buffer.data(), kListWordsAt + 4 * count), link,
                           settings.naming);
    return 1;
  }
  return 0;
}

} // namespace

int ProbeServer(CServerStatus &record, const ProbeSettings &settings) {
  // A context of the probe's own: its connection shows no box and needs
  // nothing that a late thread could outlive.
  ClientContext context;
  context.data_port = settings.data_port;
  context.interaction = settings.interaction;
  CServerConnection link(context);
  int result = 0;
  if (record.address != 0 && ConnectWithWaitCursor(record.address, link) == 0) result = AskServer(record, link, settings);
  if (!result) {
    record.probeState = kProbeOffline;
    record.osName.clear();
  }
  link.Disconnect();
  return result;
}

ProbeResultStore &ProbeResults() {
  static auto *store = new ProbeResultStore; // never destroyed: late threads may still add
  return *store;
}

void AddProbeResult(const CServerStatus &record) {
  ProbeResults().records.push_back(std::make_unique<CServerStatus>(record));
}

void ProbeThreadProc(uint32_t address, const ProbeSettings &settings) {
  CServerStatus record(address);
  ProbeServer(record, settings);
  std::lock_guard<std::mutex> hold(ProbeResults().lock);
  AddProbeResult(record);
}

int ProbeThreadPool::Start(const std::vector<uint32_t> &addresses, size_t *next, const ProbeSettings &settings) {
  return Start(addresses.size(), next, [&](size_t i) -> std::function<void()> {
    return [address = addresses[i], settings] { ProbeThreadProc(address, settings); };
  });
}

} // namespace san
