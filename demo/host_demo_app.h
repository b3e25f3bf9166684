// kiv2cl's application for the demo programs: one server record on
// 127.0.0.1, the data folder from KIV_CLIENT_HOME, every box printed and a
// question answered Yes (the rescan of a server that lists no controller
// yet), the data port given and no password remembered.
#pragma once

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <arpa/inet.h>
#include <cstdint>
#include <cstdio>
#include <optional>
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
  // The Sign On dialog filled as a user does (after AnswerSignOn); any
  // other dialog goes to RunOtherDialog.
  int RunDialog(QDialog &dialog) final {
    if (dialog.objectName() != "CSignOnDlg" || !sign_on) return RunOtherDialog(dialog);
    if (sign_on->echo)
      std::printf("  [Sign On] server %s, user %s\n",
                  dialog.findChild<QLineEdit *>("idc268")->text().toStdString().c_str(), sign_on->user.c_str());
    dialog.findChild<QLineEdit *>("idc196")->setText(QString::fromStdString(sign_on->user));
    dialog.findChild<QLineEdit *>("idc197")->setText(QString::fromStdString(sign_on->password));
    dialog.findChild<QCheckBox *>("idc607")->setChecked(false);
    dialog.findChild<QPushButton *>("idc1")->click();
    return dialog.result();
  }
  virtual int RunOtherDialog(QDialog &dialog) { return PrintedBoxes::RunDialog(dialog); }

  struct SignOnAnswer {
    std::string user, password;
    bool echo = false;
  };
  std::optional<SignOnAnswer> sign_on;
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
// The application's interaction must be AnsweringBoxes.
inline void AnswerSignOn(host::CClientApp &app, const std::string &user, const std::string &password, bool echo) {
  if (auto *boxes = dynamic_cast<AnsweringBoxes *>(app.m_Interaction))
    boxes->sign_on = AnsweringBoxes::SignOnAnswer{user, password, echo};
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
  app.Link().Disconnect();
  if (host::CMainFrame *frame = app.MainFrame()) frame->close();
  QCoreApplication::processEvents();
  app.ExitInstance();
}

} // namespace demo
