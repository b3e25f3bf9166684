// kiv2cl-card-view <port> <user> <pictures folder>: kiv2cl's application in
// this process (offscreen, data folder from KIV_CLIENT_HOME) signs on to
// kivserv on 127.0.0.1:<port> (password from KIVSERV_PASSWORD), opens the
// controller view of the first controller, prints what it drew and writes
// the view's picture as CCardView.png.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "clients/host/engine/config_editor.h"
#include "clients/host/card/card_view.h"
#include "demo/host_demo_app.h"

int main(int argc, char **argv) {
  const char *password = std::getenv("KIVSERV_PASSWORD");
  if (argc != 4 || !password) {
    std::fprintf(stderr, "usage: KIVSERV_PASSWORD=... kiv2cl-card-view <port> <user> <pictures folder>\n");
    return 2;
  }
  QApplication qt(argc, argv);
  demo::AnsweringBoxes boxes;
  host::ServerStatusList records;
  host::CClientApp *started = demo::StartHostDemoApp(boxes, records, uint16_t(std::atoi(argv[1])));
  if (!started) return 1;
  host::CClientApp &app = *started;
  const std::string user = argv[2], folder = argv[3];
  demo::AnswerSignOn(app, user, password, false);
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
  demo::StopHostDemoApp(app);
  return rc;
}
