// rukcl's host discovery for the SAN mapping page: DiscoverHosts walks 8
// servers (kivserv behind socat on 127.0.0.1-8 of one data port, one
// kivdrvd on the SAN mapping scenario behind them all), each with its own
// kept pair; the baseline sends the same requests on one kept connection:
// per server the controller list (command 1) and, per controller, its
// information (47), a sign-on and the fibre connection record (161). The
// ratio is the walk's own cost (a connection per server). Reported only.
//
//   discovery_bench <data port> <user>   (the password in KIVSERV_PASSWORD)
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/support/compare.h"
#include "clients/platform/sockets.h"
#include "clients/san/link/client_context.h"
#include "clients/san/link/host_discovery.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/link/wwn_table_io.h"

namespace {

constexpr int kServers = 8;
constexpr int kFirmware = 1892; // above 1862: the record after a sign-on
constexpr size_t kCountAt = 8, kTypeAt = 109;
constexpr uint8_t kFirstType = 98, kLastType = 109;

uint32_t Loopback(int host) { return htonl(0x7F000000u | uint32_t(host)); }

// The walk's requests on the kept connection; the number of records read,
// -1 when a controller list failed.
int SameRequests(san::CServerConnection &link, const std::string &user, const std::string &password) {
  int records = 0;
  for (int s = 0; s < kServers; ++s) {
    if (link.GetControllerList() != 0) return -1;
    const uint8_t count = link.m_Buffer[kCountAt];
    for (uint8_t i = 0; i < count; ++i) {
      if (link.GetControllerInfoNew(i) != 0) continue;
      if (link.m_Buffer[kTypeAt] < kFirstType || link.m_Buffer[kTypeAt] > kLastType) continue;
      link.m_QuietAll = 1;
      if (link.SendLoginRequest(user, password) != 0) continue;
      link.m_QuietAll = 1;
      if (link.ReadFibreConnectionInfo(i) == 0) ++records;
    }
  }
  return records;
}

} // namespace

int main(int argc, char **argv) {
  const char *password = std::getenv("KIVSERV_PASSWORD");
  if (argc != 3 || !password) {
    std::fprintf(stderr, "usage: KIVSERV_PASSWORD=... discovery_bench <data port> <user>\n");
    return 2;
  }
  if (plat::LoadSocketLibrary() != 0) {
    std::fprintf(stderr, "discovery_bench: no socket library\n");
    return 1;
  }
  const std::string user = argv[2];
  san::ClientContext context;
  context.data_port = uint16_t(std::atoi(argv[1]));
  context.current_server_address = Loopback(1);
  san::CServerConnection link(context);
  link.m_QuietAll = 1;
  if (link.Login(user, password, 1) != 0) {
    std::fprintf(stderr, "discovery_bench: %s: sign-on refused\n", user.c_str());
    return 1;
  }
  link.m_NewInterface = 1;
  link.m_FirmwareNumber = kFirmware;
  san::WwnTable table{};
  if (san::ReadWwnTable(link, table) != 0) {
    std::fprintf(stderr, "discovery_bench: the WWN table could not be read\n");
    return 1;
  }
  san::DiscoveryRequest request;
  request.firmware = kFirmware;
  request.new_interface = link.m_NewInterface;
  request.data_port = context.data_port;
  for (int host = 1; host <= kServers; ++host) {
    san::DiscoveryServer server;
    server.address = Loopback(host);
    server.name = "127.0.0." + std::to_string(host);
    server.has_pair = true;
    server.user = user;
    server.password = password;
    request.servers.push_back(server);
  }
  // What one pass finds: the walk must find it every time, and the kept
  // connection must read as many records.
  const int records = SameRequests(link, user, password);
  san::HostList probe = san::BuildHostRows(table, link.MaxHostWwnEntries());
  const int matches = san::DiscoverHosts(request, probe, table);
  if (records <= 0 || matches != records) {
    std::fprintf(stderr, "discovery_bench: %d records on the kept connection, %d matches of the walk\n", records,
                 matches);
    link.Disconnect();
    return 1;
  }
  const std::string row = "rukcl host discovery over 8 servers / the same requests on one connection";
  int status = 0;
  if (kivbench::wanted(row)) {
    kivbench::Plan plan = kivbench::Plan::from_environment(2, 1);
    plan.blocks = 4;
    std::string why;
    auto c = kivbench::compare(
        plan, 1, kivbench::Statistic::mean,
        [&](int) {
          return kivbench::Step([&] {
            san::HostList rows = san::BuildHostRows(table, link.MaxHostWwnEntries());
            return san::DiscoverHosts(request, rows, table) == matches;
          });
        },
        [&](int) { return kivbench::Step([&] { return SameRequests(link, user, password) == records; }); }, why);
    if (!c) {
      kivbench::print_failed(row, why.empty() ? "a server did not answer as in the first pass" : why);
      status = 1;
    } else {
      char note[128];
      std::snprintf(note, sizeof note, "walk %.1f ms beside %d records on one connection %.1f ms",
                    c->product_us.median / 1000, records, c->baseline_us.median / 1000);
      kivbench::print_row({row, c->ratio, "x", std::nullopt, note});
    }
  }
  link.Disconnect();
  return status;
}
