// rukcl-san-mapping <port> <user>: signs on to kivserv on 127.0.0.1:<port>
// (the password from KIVSERV_PASSWORD), makes the first controller of the
// new interface from firmware 1862 current, reads its host WWN table and
// names the hosts after the server on 127.0.0.2 (same port) that reaches
// the controller, as the SAN mapping page's discovery does. Logical drives
// 0 and 1 are then mapped on port C0P0 to the first host found there
// (LUNs 0 and 1, that host only); the table and the map are written as the
// wizard's Apply writes them, and the controller's map is printed back.
#include <cstdio>

#include "clients/san/engine/config_engine.h"
#include "clients/san/link/connection_port.h"
#include "clients/san/link/host_discovery.h"
#include "clients/san/link/lun_map.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/link/wwn_table_io.h"
#include "demo/san_demo_link.h"

namespace {

constexpr size_t kPortC0P0 = 0;

void PrintMap(const san::LunMapImage &map, int drives) {
  for (int d = 0; d < drives; ++d) {
    const size_t at = san::LunMapEntryOffset(size_t(d), kPortC0P0);
    std::printf("  logical drive %d on C0P0: flags %02x, LUN %d, hosts", d, map[at], map[at + san::kLunEntryLun]);
    for (int w = 0; w < 256; ++w)
      if (san::HostBit(map, at, w)) std::printf(" %d", w);
    std::printf("\n");
  }
}

} // namespace

int main(int argc, char **argv) {
  demo::PrintedBoxes boxes;
  const char *password = demo::SanDemoSetUp(argc, argv, "rukcl-san-mapping", boxes);
  if (!password) return 2;
  san::CServerConnection &link = san::TheConnection();
  if (link.Login(argv[2], password, 3) != 0 || link.GetControllerList() != 0) {
    std::printf("%s: sign-on refused\n", argv[2]);
    return 1;
  }
  const int count = link.m_Buffer[8];
  san::ConnectionPort port(link);
  san::ConfigEngine engine(port);
  for (int c = 0; c < count; ++c) {
    if (demo::ReloadController(link, engine, uint8_t(c)) != 0 || !link.m_NewInterface ||
        link.m_FirmwareNumber < san::kWwnTableRequestFirmware)
      continue;
    san::WwnTable table{};
    if (san::ReadWwnTable(link, table) != 0) break;
    san::HostList rows = san::BuildHostRows(table, link.MaxHostWwnEntries());
    san::DiscoveryRequest request;
    request.firmware = link.m_FirmwareNumber;
    request.new_interface = link.m_NewInterface;
    request.data_port = link.Context().data_port;
    san::DiscoveryServer other;
    other.address = inet_addr("127.0.0.2");
    other.name = "127.0.0.2"; // no pair of its own is kept: asked without a sign-on
    request.servers = {other};
    san::DiscoverHosts(request, rows, table);
    std::printf("controller %d (firmware %d): the WWN table's hosts\n", c, int(link.m_FirmwareNumber));
    const san::HostRecord *found = nullptr;
    for (const san::HostRecord &r : rows) {
      std::printf("  entry %d %s: %s\n", r.wwn_index, r.wwn_text.c_str(),
                  r.state == san::kHostFound ? ("found on " + r.display_name).c_str()
                  : r.state == san::kHostConnected ? "connected"
                                                   : "not connected");
      if (!found && r.state == san::kHostFound) found = &r;
    }
    if (!found) {
      std::printf("no host found on 127.0.0.2\n");
      break;
    }
    san::LunMapImage map{};
    if (!san::TransferLunMap(link, san::kLunMapRead, map, san::kWizardEdit)) break;
    for (size_t d = 0; d < 2; ++d) {
      const size_t at = san::LunMapEntryOffset(d, kPortC0P0);
      map[at] = san::kLunMapped | san::kLunHostListValid | san::kLunHostsRestricted;
      map[at + san::kLunEntryLun] = uint8_t(d);
      for (int w = 0; w < 256; ++w) san::SetHostBit(map, at, w, w == found->wwn_index);
    }
    std::printf("mapping logical drives 0 and 1 to entry %d (%s)\n", found->wwn_index, found->display_name.c_str());
    const bool written = san::WriteWwnTable(link, table) == 0 && san::TransferLunMap(link, san::kLunMapWrite, map,
                                                                                     san::kWizardEdit);
    san::LunMapImage back{};
    if (!written || !san::TransferLunMap(link, san::kLunMapRead, back, san::kWizardEdit)) break;
    std::printf("the controller's map read back:\n");
    PrintMap(back, 2);
    link.Disconnect();
    return 0;
  }
  std::printf("no controller of the new interface from firmware 1862 answered\n");
  link.Disconnect();
  return 1;
}
