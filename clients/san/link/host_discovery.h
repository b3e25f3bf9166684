// Host discovery for the SAN mapping pages: every known server is asked
// which host adapter it reaches its array controllers through, and the
// host rows whose WWN matches are marked Found and named after the server.
// The walk runs on a connection of its own (its own client context, as a
// server probe does), so the current connection stays untouched.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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
};

// The server name the socket table's reverse look-up gives for address (at
// most 28 characters), or empty when it gives none.
std::string ReverseLookupName(uint32_t address);

// DiscoverHosts: asks every server of the request in turn and folds each
// answer into rows (MatchDiscoveredHost). Failures (connection, controller
// list, information, sign-on, record) skip that server or controller
// silently. Returns the number of matches.
int DiscoverHosts(const DiscoveryRequest &request, HostList &rows, const WwnTable &table);

} // namespace san
