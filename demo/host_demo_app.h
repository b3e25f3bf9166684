// kiv2cl's application for the demo programs: one server record on
// 127.0.0.1, the data folder from KIV_CLIENT_HOME, every box printed and a
// question answered Yes (the rescan of a server that lists no controller
// yet), the data port given and no password remembered.
#pragma once

#include <QCoreApplication>
#include <arpa/inet.h>
#include <cstdint>
#include <cstdio>
#include <string>

#include "clients/host/app/window_makers.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/files/brand.h"
#include "clients/host/shell/main_frame.h"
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
  host::InstallWindowMakers(app);
  if (!app.InitInstance()) return nullptr;
  app.m_DataPort = data_port;
  app.m_RememberPassword = 0;
  return &app;
}

// Answers the sign-on dialog with user and password and remembers nothing;
// with echo it first prints the server and user the dialog was shown for.
inline void AnswerSignOn(host::CClientApp &app, const std::string &user, const std::string &password, bool echo) {
  app.m_SignOnDialog = [user, password, echo](host::CClientApp::SignOnEntry &entry) {
    if (echo) std::printf("  [Sign On] server %s, user %s\n", entry.server.c_str(), user.c_str());
    entry.user = user;
    entry.password = password;
    entry.remember = 0;
    return true;
  };
}

// Signs on as user and runs the Controller View command, as the frame's
// start-up does; false (with a line printed) when the view did not open.
inline bool OpenControllerView(host::CClientApp &app, const std::string &user, const std::string &password) {
  AnswerSignOn(app, user, password, false);
  QCoreApplication::processEvents(); // the frame's start-up
  app.OnSignOn();                    // then the Controller View command
  if (app.m_ControllerViewWnd) return true;
  std::printf("the controller view did not open\n");
  return false;
}

// Ends the application as the Exit command does: the connection first,
// then the frame, then the instance.
inline void StopHostDemoApp(host::CClientApp &app) {
  host::theConnection.Disconnect();
  if (host::CMainFrame *frame = app.MainFrame()) frame->close();
  QCoreApplication::processEvents();
  app.ExitInstance();
}

} // namespace demo
