// kiv2cl's application for the demo programs: one server record on
// 127.0.0.1, the data folder from KIV_CLIENT_HOME, every box printed and a
// question answered Yes (the rescan of a server that lists no controller
// yet), the data port given and no password remembered.
#pragma once

#include <arpa/inet.h>
#include <cstdint>

#include "clients/host/link/server_connection.h"
#include "clients/host/shell/brand.h"
#include "clients/host/shell/server_list.h"
#include "clients/platform/data_folder.h"
#include "demo/printed_boxes.h"

namespace demo {

class AnsweringBoxes : public PrintedBoxes {
public:
  int ShowBox(const plat::BoxRequest &request) override {
    PrintedBoxes::ShowBox(request);
    return request.buttons == plat::BoxButtons::YesNo ? plat::IDYES : plat::IDOK;
  }
};

// The application (started: InitInstance) with records as its server
// list, or null when it did not start.
inline host::CClientApp *StartHostDemoApp(plat::Interaction &boxes, host::ServerStatusList &records,
                                          uint16_t data_port) {
  host::CClientApp &app = host::TheApp();
  records.SetApp(&app);
  app.m_ServerNames.Record(htonl(INADDR_LOOPBACK), "localhost");
  records.AddServer(htonl(INADDR_LOOPBACK));
  records.SetServerState(0, host::CGlobalStatus::kServerOnline);
  app.m_Interaction = &boxes;
  app.m_GlobalStatus = &records;
  app.m_Start.data_folder = plat::ClientDataFolder(host::kClientBaseName);
  app.m_Start.executable_path = host::ExecutablePath();
  if (!app.InitInstance()) return nullptr;
  app.m_DataPort = data_port;
  app.m_RememberPassword = 0;
  return &app;
}

} // namespace demo
