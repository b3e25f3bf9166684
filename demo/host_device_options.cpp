// kiv2cl-device-options <port> <user> <pictures folder>: kiv2cl's
// application in this process (offscreen, data folder from
// KIV_CLIENT_HOME) signs on to kivserv on 127.0.0.1:<port> (password from
// KIVSERV_PASSWORD), opens the controller view of the first controller,
// sets the first drive's tag value through Physical Device Options,
// printing the rows before and after, runs Scan Devices and writes the
// dialog's picture as CPhysDevOptionsDlg.png.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "clients/host/admin/phys_dev_options_dlg.h"
#include "clients/host/shell/main_menu.h"
#include "demo/host_demo_app.h"

namespace {

void PrintRows(const char *when, QTreeWidget *list) {
  std::printf("  %s:\n", when);
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    const QTreeWidgetItem *row = list->topLevelItem(i);
    std::printf("    %-20s channel %s target %s  %-10s %-8s tag %s\n", row->text(0).toStdString().c_str(),
                row->text(1).toStdString().c_str(), row->text(2).toStdString().c_str(),
                row->text(3).toStdString().c_str(), row->text(4).toStdString().c_str(),
                row->text(5).toStdString().c_str());
  }
}

} // namespace

int main(int argc, char **argv) {
  const char *password = std::getenv("KIVSERV_PASSWORD");
  if (argc != 4 || !password) {
    std::fprintf(stderr, "usage: KIVSERV_PASSWORD=... kiv2cl-device-options <port> <user> <pictures folder>\n");
    return 2;
  }
  QApplication qt(argc, argv);
  demo::AnsweringBoxes boxes;
  host::ServerStatusList records;
  host::CClientApp *started = demo::StartHostDemoApp(boxes, records, uint16_t(std::atoi(argv[1])));
  if (!started) return 1;
  host::CClientApp &app = *started;
  const std::string user = argv[2], folder = argv[3];
  int rc = 1;
  if (demo::OpenControllerView(app, user, password)) {
    host::CPhysDevOptionsDlg dialog(app.m_CurrentController, false, app.m_ControllerViewWnd, app);
    auto *list = dialog.findChild<QTreeWidget *>("idc2520");
    PrintRows("before", list);
    if (list->topLevelItemCount() > 0) {
      list->topLevelItem(0)->setSelected(true);
      dialog.findChild<QLineEdit *>("idc2522")->setText("16");
      std::printf("  the first drive's tag value set to 16, Apply:\n");
      dialog.findChild<QPushButton *>("idc1823")->click();
      PrintRows("after", list);
      dialog.show();
      QCoreApplication::processEvents();
      const std::string path = folder + "/CPhysDevOptionsDlg.png";
      if (dialog.grab().save(QString::fromStdString(path))) {
        std::printf("  picture: %s\n", path.c_str());
        rc = 0;
      }
      dialog.hide();
    }
    std::printf("  Scan Devices:\n");
    app.m_Commands.Run(host::cmd::kScanDevices);
  }
  demo::StopHostDemoApp(app);
  return rc;
}
