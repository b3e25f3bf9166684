// kiv2cl-card-view <port> <user> <pictures folder>: kiv2cl's application in
// this process (offscreen, data folder from KIV_CLIENT_HOME) signs on to
// kivserv on 127.0.0.1:<port> (password from KIVSERV_PASSWORD), opens the
// controller view of the first controller, prints what it drew and writes
// the view's picture as CCardView.png.
#include <QApplication>
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "clients/host/config/config_editor.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/shell/brand.h"
#include "clients/host/shell/card_view.h"
#include "clients/host/shell/main_frame.h"
#include "clients/host/shell/status_records.h"
#include "clients/platform/data_folder.h"
#include "demo/printed_boxes.h"

namespace {

// Prints every box; a question is answered Yes (the rescan of a server
// that lists no controller yet).
class AnsweringBoxes : public demo::PrintedBoxes {
public:
  int ShowBox(const plat::BoxRequest &request) override {
    demo::PrintedBoxes::ShowBox(request);
    return request.buttons == plat::BoxButtons::YesNo ? plat::IDYES : plat::IDOK;
  }
};

} // namespace

int main(int argc, char **argv) {
  const char *password = std::getenv("KIVSERV_PASSWORD");
  if (argc != 4 || !password) {
    std::fprintf(stderr, "usage: KIVSERV_PASSWORD=... kiv2cl-card-view <port> <user> <pictures folder>\n");
    return 2;
  }
  QApplication qt(argc, argv);
  AnsweringBoxes boxes;
  host::ServerStatusRecords records;
  host::ServerStatusRecords::Server server;
  server.name = "localhost";
  server.address = htonl(INADDR_LOOPBACK);
  records.AddServer(server);

  host::CClientApp &app = host::TheApp();
  app.m_Interaction = &boxes;
  app.m_GlobalStatus = &records;
  app.m_Start.data_folder = plat::ClientDataFolder(host::kClientBaseName);
  app.m_Start.executable_path = host::ExecutablePath();
  if (!app.InitInstance()) return 1;
  app.m_DataPort = uint16_t(std::atoi(argv[1]));
  app.m_RememberPassword = 0;
  const std::string user = argv[2], folder = argv[3];
  app.m_SignOnDialog = [&](host::CClientApp::SignOnEntry &entry) {
    entry.user = user;
    entry.password = password;
    entry.remember = 0;
    return true;
  };
  QCoreApplication::processEvents(); // the frame's start-up
  app.OnSignOn();                    // then the Controller View command
  auto *view = dynamic_cast<host::CCardView *>(app.m_ControllerViewWnd.data());
  int rc = 1;
  if (!view) {
    std::printf("the controller view did not open\n");
  } else {
    const host::CardViewData &d = view->Data();
    std::printf("%s\n", view->windowTitle().toStdString().c_str());
    std::printf("  %d channel(s) of %d targets, %s mode, %d logical drive(s): %u MB logical, %u MB physical\n",
                d.limits.channel_count, d.limits.targets_per_channel, d.shared_heading_row ? "shared" : "private",
                d.logical_drive_count, d.total_logical_mb, d.total_physical_mb);
    host::CConfigEditor &editor = view->Model().ViewEditor();
    for (int i = 0; i < editor.GetLogicalDriveCount(0); ++i) {
      const host::CLogDrvItem *row = editor.GetLogicalDrive(i);
      std::printf("  logical drive %u: %u MB, %s\n", row->number, row->size, host::RowRaidText(row->raid));
    }
    const host::ViewLayout &l = d.layout;
    view->resize(l.content_width, l.content_height);
    const std::string path = folder + "/CCardView.png";
    if (view->grab().save(QString::fromStdString(path))) {
      std::printf("  picture: %s\n", path.c_str());
      rc = 0;
    }
  }
  host::theConnection.Disconnect();
  if (host::CMainFrame *frame = app.MainFrame()) frame->close();
  QCoreApplication::processEvents();
  app.ExitInstance();
  return rc;
}
