// Host discovery for the SAN mapping pages: every known server is asked
// which host adapter it reaches its array controllers through, and the
// host rows whose WWN matches are marked Found and named after the server.
// The walk runs on a connection of its own (its own client context, as a
// server probe does), so the current connection stays untouched, and on a
// thread of its own (DiscoveryWalk), so a silent server holds no window
// and the user can stop it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "clients/common/files/server_groups.h"
#include "clients/common/link/link_socket.h"

#include "clients/san/engine/wwn_hosts.h"

namespace plat {
class Interaction;
}

namespace san {

// One server the walk asks, in walk order.
struct DiscoveryServer {
  uint32_t address = 0; // IPv4, network byte order
  std::string name;     // for the progress texts
  // The server's own kept sign-on pair; without one only the request that
  // needs no sign-on (old command 212) is asked.
  bool has_pair = false;
  std::string user, password;
};

struct DiscoveryRequest {
  std::vector<DiscoveryServer> servers;
  // The current controller's firmware number: above 1862 the new-interface
  // record after a sign-on; else (and for the older page) old command 212.
  int firmware = 0;
  bool older_page = false; // no sign-on, no new-interface record
  int new_interface = 0;   // the current connection's, for the pass-through frame
  uint16_t data_port = 157;
  plat::Interaction *interaction = nullptr; // the wait cursor; no boxes are shown
  // Progress texts ("Checking ..."); none: not shown.
  std::function<void(const std::string &)> progress;
  // Set: no further server or controller is asked.
  const common::LinkCancel *cancel = nullptr;
};

// What the walk is told of the application's servers.
struct DiscoverySources {
  const common::ServerGroupTable *groups = nullptr;
  bool search_all_groups = false;
  bool older_page = false;
  // A group entry's IPv4 address (network order), 0xFFFFFFFF unresolved.
  std::function<uint32_t(const std::string &)> resolve;
  // The name recorded for an address (false: none).
  std::function<bool(uint32_t, std::string *)> lookup_name;
  // The address's own kept sign-on pair, none without one.
  std::function<std::optional<std::pair<std::string, std::string>>(uint32_t)> own_pair;
  std::function<void(const std::string &)> progress;
};

// CollectDiscoveryServers: the servers to ask, in group order, each
// address once. The newer page takes every group but "Discovered" when
// search_all_groups is set, else the current group (the first group when
// none is named so), and asks only addresses with a recorded name; the
// older page takes every group and every resolved address. Each server
// carries only its own pair.
std::vector<DiscoveryServer> CollectDiscoveryServers(const DiscoverySources &sources);

// The server name the socket table's reverse look-up gives for address (at
// most 28 characters), or empty when it gives none.
std::string ReverseLookupName(uint32_t address);

// DiscoverHosts: asks every server of the request in turn and folds each
// answer into rows (MatchDiscoveredHost). Failures (connection, controller
// list, information, sign-on, record) skip that server or controller
// silently. Returns the number of matches.
int DiscoverHosts(const DiscoveryRequest &request, HostList &rows, const WwnTable &table);

// DiscoveryWalk: DiscoverHosts on a thread of its own over a copy of the
// rows, so the window that waits for it keeps answering. Cancel (from the
// waiting thread) ends the walk at once: the connect or exchange under way
// is shut down and no further server is asked. The request's interaction
// is not used (no wait cursor from another thread); its progress texts
// are kept for TakeProgress instead.
class DiscoveryWalk {
public:
  DiscoveryWalk(DiscoveryRequest request, HostList rows, const WwnTable &table);
  ~DiscoveryWalk(); // cancels a walk still under way and waits for its end
  DiscoveryWalk(const DiscoveryWalk &) = delete;
  DiscoveryWalk &operator=(const DiscoveryWalk &) = delete;

  bool Done() const { return done_.load(); }
  // The latest progress text, or none when none came since the last call.
  std::optional<std::string> TakeProgress();
  void Cancel() { cancel_.Cancel(); }
  bool Cancelled() const { return cancel_.Cancelled(); }
  // Waits for the end; the rows with every match found (after a Cancel,
  // those found before it).
  HostList Finish();

private:
  DiscoveryRequest request_;
  HostList rows_;
  WwnTable table_;
  common::LinkCancel cancel_;
  std::mutex lock_;
  std::optional<std::string> progress_;
  std::atomic<bool> done_{false};
  std::thread worker_;
};

} // namespace san
