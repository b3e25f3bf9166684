/*
 * Asks servers in turn which host adapter record each of their array controllers gives, and folds
 * the answers into the host rows. CollectDiscoveryServers reduces the group table to distinct
 * addresses, DiscoverHosts opens one link per server and walks its controllers, and DiscoveryWalk
 * runs that on a worker thread. Replies land in the link's m_Buffer, which later requests reuse,
 * so what is needed afterwards is copied out first. While the worker runs, rows_ belongs to it;
 * the waiting thread reaches it only through cancel_, done_ and the progress text under lock_.
 */
#include "clients/san/link/host_discovery.h"

#include <algorithm>
#include <array>
#include <span>

#include "clients/platform/sockets.h"
#include "clients/san/link/client_context.h"
#include "clients/san/link/server_connection.h"
#include "protocol/kivs_passthru.h"

namespace san {
namespace {

constexpr size_t kCountAt = 8;         // controller list: the count byte
constexpr size_t kInfoSize = 256;      // controller information (new form)
constexpr size_t kInfoTypeCode = 109;
constexpr uint8_t kFirstType = 98, kLastType = 109;
constexpr int kSignOnFirmware = 1862;  // above it: sign-on and the new-interface record
constexpr uint8_t kOpFibreRecord = 212; // 0xD4
constexpr size_t kRecordSize = 24;
constexpr size_t kNameKept = 28;
constexpr const char *kDiscoveredGroup = "Discovered";
constexpr uint32_t kUnresolved = 0xFFFFFFFF;

void Progress(const DiscoveryRequest &r, const std::string &text) {
  if (r.progress) r.progress(text);
}

bool Cancelled(const DiscoveryRequest &r) { return r.cancel && r.cancel->Cancelled(); }

// The record of controller i into record; false when it cannot be had.
bool ReadRecord(const DiscoveryRequest &r, const DiscoveryServer &server, CServerConnection &link, uint8_t i,
                std::array<uint8_t, kRecordSize> &record) {
  // The new record needs a sign-on, so a server without its own pair is asked with command 212
  // even above 1862. Firmware 1862 itself still takes the old command.
  if (!r.older_page && r.firmware > kSignOnFirmware && server.has_pair) {
    if (link.SendLoginRequest(server.user, server.password) != 0) return false;
    link.m_QuietAll = 1;
    if (link.ReadFibreConnectionInfo(i) != 0) return false;
    std::copy_n(&link.m_Buffer[proto::kNcmdData], kRecordSize, record.begin());
    return true;
  }
  // Old command 212 needs no sign-on.
  record.fill(0);
  // SendQrcCmd takes the reply length for 212 from the span, here 24 bytes; the sixth argument
  // only fills a command byte.
  return link.SendQrcCmd(kOpFibreRecord, i, 0, 0, 0, uint8_t(kRecordSize), record) == 0;
}

} // namespace

std::vector<DiscoveryServer> CollectDiscoveryServers(const DiscoverySources &in) {
  std::vector<DiscoveryServer> out;
  if (!in.groups) return out;
  const common::ServerGroupTable &table = *in.groups;
  std::vector<const common::ServerGroup *> groups;
  if (in.older_page || in.search_all_groups) {
    for (const auto &g : table.groups)
      if (!g.empty() && (in.older_page || g[0] != kDiscoveredGroup)) groups.push_back(&g);
  } else {
    const std::string current = table.current_group.empty() ? std::string() : table.current_group[0];
    for (const auto &g : table.groups)
      if (!g.empty() && g[0] == current) groups.push_back(&g);
    // This may pick a group that is itself empty; the size check below then skips it.
    if (groups.empty() && !table.groups.empty()) groups.push_back(&table.groups[0]);
  }
  std::vector<uint32_t> seen;
  for (const common::ServerGroup *g : groups) {
    // Entry 0 is the group's name, so a group needs two entries before it holds a server.
    if (g->size() < 2) continue;
    if (in.progress && !in.older_page) in.progress("Checking group " + (*g)[0] + "...");
    for (size_t i = 1; i < g->size(); ++i) {
      const uint32_t address = in.resolve ? in.resolve((*g)[i]) : kUnresolved;
      if (address == kUnresolved || std::find(seen.begin(), seen.end(), address) != seen.end()) continue;
      // Remembered by address, not by entry: two names that resolve to the same address give one
      // server, listed where the first stood.
      seen.push_back(address);
      DiscoveryServer server;
      server.address = address;
      const bool named = in.lookup_name && in.lookup_name(address, &server.name);
      if (!in.older_page && !named) continue; // an address without a recorded name is not asked
      if (server.name.empty()) server.name = (*g)[i];
      if (in.own_pair)
        if (auto pair = in.own_pair(address)) {
          server.has_pair = true;
          server.user = pair->first;
          server.password = pair->second;
        }
      out.push_back(server);
    }
  }
  return out;
}

std::string ReverseLookupName(uint32_t address) {
  const plat::HostEntry *entry = plat::LoadedSockets().gethostbyaddr(&address, 4, 2 /* AF_INET */);
  if (!entry || entry->name.empty()) return {};
  return entry->name.substr(0, kNameKept);
}

int DiscoverHosts(const DiscoveryRequest &r, HostList &rows, const WwnTable &table) {
  ClientContext context;
  context.data_port = r.data_port;
  context.interaction = r.interaction;
  int matches = 0;
  for (const DiscoveryServer &server : r.servers) {
    if (Cancelled(r)) break;
    Progress(r, "Checking for controllers on server " + server.name + "...");
    CServerConnection link(context);
    link.m_NewInterface = r.new_interface;
    if (ConnectWithWaitCursor(server.address, link) != 0) continue;
    if (link.GetControllerList() != 0) {
      link.Disconnect();
      continue;
    }
    // Taken out now because the controller requests in the loop reuse m_Buffer.
    const uint8_t count = link.m_Buffer[kCountAt]; // the reply's length was checked against it
    const std::string name = ReverseLookupName(server.address);
    for (uint8_t i = 0; i < count && !Cancelled(r); ++i) {
      if (link.GetControllerInfoNew(i) != 0) continue;
      if (link.m_Buffer[kInfoTypeCode] < kFirstType || link.m_Buffer[kInfoTypeCode] > kLastType) continue;
      // ReadRecord sends further requests over the same link, so the information is saved before
      // it runs.
      std::array<uint8_t, kInfoSize> info{};
      std::copy_n(link.m_Buffer.begin(), kInfoSize, info.begin());
      Progress(r, "Checking controller " + std::to_string(i) + " on server " + server.name + "...");
      std::array<uint8_t, kRecordSize> record{};
      link.m_QuietAll = 1;
      if (!ReadRecord(r, server, link, i, record)) continue;
      if (MatchDiscoveredHost(rows, table, record, server.address, name, info) >= 0) ++matches;
    }
    link.Disconnect();
  }
  return matches;
}

// The stored request points at cancel_ and its progress callback captures this, so the object must
// stay in place while the thread runs. The thread starts last, when the request is fully rewired.
DiscoveryWalk::DiscoveryWalk(DiscoveryRequest request, HostList rows, const WwnTable &table)
    : request_(std::move(request)), rows_(std::move(rows)), table_(table) {
  request_.interaction = nullptr;
  request_.cancel = &cancel_;
  request_.progress = [this](const std::string &text) {
    std::lock_guard hold(lock_);
    progress_ = text;
  };
  worker_ = std::thread([this] {
    {
      common::LinkCancelScope scope(cancel_);
      DiscoverHosts(request_, rows_, table_);
    }
    done_ = true;
  });
}

DiscoveryWalk::~DiscoveryWalk() {
  // After Finish the thread is no longer joinable, so nothing is cancelled here. Otherwise the
  // join must come before the members the worker uses are destroyed.
  if (worker_.joinable()) {
    cancel_.Cancel();
    worker_.join();
  }
}

std::optional<std::string> DiscoveryWalk::TakeProgress() {
  std::lock_guard hold(lock_);
  return std::exchange(progress_, std::nullopt);
}

HostList DiscoveryWalk::Finish() {
  // The join makes reading rows_ without the lock valid. A later call skips it and returns the
  // same rows again.
  if (worker_.joinable()) worker_.join();
  return rows_;
}

} // namespace san
