// kiv2cl-link-probe <port> <user>: signs on to kivserv on 127.0.0.1:<port>
// through kiv2cl's server link (the password comes from KIVSERV_PASSWORD)
// and prints each controller's firmware and, for an administrator, whether
// it takes the configuration lock and how its first configuration group
// reads. Boxes the link would show are printed.
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "clients/host/link/server_connection.h"
#include "clients/host/shell/client_app.h"
#include "clients/platform/sockets.h"
#include "demo/host_one_server.h"
#include "demo/printed_boxes.h"
#include "protocol/bytes.h"

int main(int argc, char **argv) {
  const char *password = std::getenv("KIVSERV_PASSWORD");
  if (argc != 3 || !password) {
    std::fprintf(stderr, "usage: KIVSERV_PASSWORD=... kiv2cl-link-probe <port> <user>\n");
    return 2;
  }
  if (plat::LoadSocketLibrary() != 0) return 1;
  demo::PrintedBoxes boxes;
  demo::OneServer servers;
  host::CClientApp &app = host::TheApp();
  app.m_Interaction = &boxes;
  app.m_GlobalStatus = &servers;
  app.m_DataPort = uint16_t(std::atoi(argv[1]));
  app.m_UserNames = {argv[2]};
  app.m_Passwords = {password};

  host::CServerConnection &link = app.Link();
  if (link.Login(argv[2], password) != 0) {
    std::printf("%s: sign-on refused\n", argv[2]);
    return 0;
  }
  app.m_Administrator = (link.m_Buffer[10] & 2) ? link.m_Buffer[10] & 1 : 0;
  std::printf("%s: signed on, %s\n", argv[2], app.m_Administrator ? "administrator" : "no administrator right");
  if (link.GetControllerList() != 0) {
    std::printf("  controller list refused (status %#x)\n", proto::get_u16le(&link.m_Buffer[12]));
    link.Disconnect();
    return 0;
  }
  const int count = link.m_Buffer[8];
  for (int c = 0; c < count; ++c) {
    if (link.GetControllerInfoNew(uint8_t(c)) != 0) continue;
    const uint32_t firmware = uint32_t(link.m_Buffer[29]) << 8 | link.m_Buffer[28];
    std::printf("  controller %d: firmware %u.%02u", c, firmware >> 8, firmware & 0xFF);
    // Controllers inside the host are driven through the new interface.
    app.m_CurrentController = uint8_t(c);
    link.m_NewInterface = 1;
    link.m_ConfigKind = host::kConfigNew;
    link.m_FirmwareNumber = firmware;
    if (!app.m_Administrator) {
      std::printf(", the lock is an administrator's\n");
      continue;
    }
    link.SetLockState();
    std::printf(", %s", link.m_LockSupported ? "takes the configuration lock" : "no configuration lock");
    std::vector<uint8_t> record(4 + 16384);
    const int group = link.GetGroupConfInfo(0, record);
    if (group == 0) std::printf(", group 0: %u bytes of records\n", proto::get_u32le(record.data()));
    else std::printf(", group 0: %s\n", group == -1 ? "none" : "unreadable");
  }
  link.Disconnect();
  return 0;
}
