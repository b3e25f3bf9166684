// rukcl-online-expansion <port> <user>: signs on to kivserv on
// 127.0.0.1:<port> (the password comes from KIVSERV_PASSWORD), makes the
// first controller with a logical drive current as the controller window
// does and clones its logical drive 0 as the Clone Logical Drive pages do:
// old command 42 with the 44-byte request record, printed.
#include <cstdio>

#include "clients/san/engine/config_engine.h"
#include "clients/san/engine/online_expansion.h"
#include "clients/san/link/connection_port.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/link/zova_requests.h"
#include "demo/san_demo_link.h"

int main(int argc, char **argv) {
  demo::PrintedBoxes boxes;
  const char *password = demo::SanDemoSetUp(argc, argv, "rukcl-online-expansion", boxes);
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
    if (demo::ReloadController(link, engine, uint8_t(c)) != 0 || link.m_LogicalDrives[0].span_count == 0) continue;
    san::ZovaSelection selection;
    selection.logical_drives[0] = 1;
    const uint8_t numbers[] = {0};
    std::printf("controller %d: cloning logical drive 0; the request record:\n  ", c);
    for (uint8_t b : san::CloneMoveRequest(numbers, {})) std::printf("%02x", b);
    std::printf("\n");
    const int result = san::SendZovaRequest(link, uint8_t(c), san::kWizardClone, selection, link.m_TargetsPerChannel);
    std::printf("old command 42 (0, 0, 2, 0): %s\n", result == 0 ? "accepted" : "refused");
    link.Disconnect();
    return result == 0 ? 0 : 1;
  }
  std::printf("no controller with a logical drive\n");
  link.Disconnect();
  return 1;
}
