// rukcl-link-probe <port> <user>: signs on to kivserv on 127.0.0.1:<port>
// through rukcl's server link (the password comes from KIVSERV_PASSWORD)
// and lists the server's controllers as the SAN client sees them. Boxes
// the link would show are printed.
#include <cstdio>
#include <vector>

#include "clients/san/link/server_connection.h"
#include "demo/san_demo_link.h"
#include "protocol/bytes.h"

int main(int argc, char **argv) {
  demo::PrintedBoxes boxes;
  const char *password = demo::SanDemoSetUp(argc, argv, "rukcl-link-probe", boxes);
  if (!password) return 2;
  san::ClientContext &context = san::TheClientContext();
  context.mark_current_server_offline = [] { std::printf("  server marked offline\n"); };

  san::CServerConnection &link = san::TheConnection();
  if (link.Login(argv[2], password, 3) != 0) {
    std::printf("%s: sign-on refused\n", argv[2]);
    return 0;
  }
  std::printf("%s: signed on, %s\n", argv[2], (link.m_Buffer[10] & 1) ? "administrator" : "no administrator right");
  if (link.GetServerInfo() != 0) {
    std::printf("  server information refused (status %#x)\n", proto::get_u16le(&link.m_Buffer[12]));
    link.Disconnect();
    return 0;
  }
  const int count = link.m_Buffer[8];
  std::printf("  server \"%s\", %d controller(s)\n", link.ServerDescription().c_str(), count);
  std::vector<uint32_t> words;
  for (int c = 0; c < count; ++c) words.push_back(proto::get_u32le(&link.m_Buffer[112 + 4 * c]));
  for (int c = 0; c < count; ++c) {
    std::printf("  controller %d: entry %#010x (kind %d)", c, words[c], san::CServerConnection::GetControllerEntryKind(words[c]));
    if (link.GetControllerInfoNew(uint8_t(c)) == 0) {
      const uint16_t firmware = proto::get_u16le(&link.m_Buffer[28]);
      const uint16_t features = proto::get_u16le(&link.m_Buffer[110]);
      std::printf(", firmware number %u, %s interface", firmware, (features & 0x100) ? "new (FSI)" : "old");
    }
    std::printf("\n");
  }
  link.Disconnect();
  return 0;
}
