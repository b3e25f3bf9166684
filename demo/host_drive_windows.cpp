// kiv2cl-drive-windows <port> <user> <pictures folder>: kiv2cl's
// application in this process (offscreen, data folder from
// KIV_CLIENT_HOME) signs on to kivserv on 127.0.0.1:<port> (password from
// KIVSERV_PASSWORD) and opens the controller view of the first controller,
// whose drive the demo failed before: the Rebuild Status command's window
// follows the rebuild to its end, printing each new percentage; then the
// Logical Drive Information and Controller Information texts are printed.
// Each window's picture goes to the folder as <class>.png.
#include <QApplication>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "clients/host/admin/controller_info_dlg.h"
#include "clients/host/admin/logical_drive_info_dlg.h"
#include "clients/host/admin/operation_status_dlg.h"
#include "clients/host/shell/main_menu.h"
#include "clients/host/shell/configuration_commands.h"
#include "demo/host_demo_app.h"

namespace {

bool SavePicture(QWidget &window, const std::string &folder, const char *name) {
  window.resize(window.sizeHint());
  window.show();
  QCoreApplication::processEvents();
  const std::string path = folder + "/" + name + ".png";
  const bool saved = window.grab().save(QString::fromStdString(path));
  if (saved) std::printf("  picture: %s\n", path.c_str());
  window.hide();
  return saved;
}

// The rebuild from the status window's polls, every half second for at
// most a minute: true when it ended.
bool FollowRebuild(host::CClientApp &app, const std::string &folder) {
  app.m_Commands.Run(host::cmd::kRebuildStatus);
  QCoreApplication::processEvents(); // the view opens the window on 0x41E
  auto *status = dynamic_cast<host::COperationStatusDlg *>(app.m_LongOpStatusDlg.data());
  if (!status) {
    std::printf("  no rebuild status window\n");
    return false;
  }
  std::printf("  %s\n", status->windowTitle().toStdString().c_str());
  int shown = -1;
  bool pictured = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < end) {
    const host::OperationStatusModel::Poll poll = status->Poll();
    if (poll == host::OperationStatusModel::Poll::Ended) {
      std::printf("  the rebuild ended: the window closed\n");
      return pictured;
    }
    if (poll == host::OperationStatusModel::Poll::Lost) {
      std::printf("  the status could not be read\n");
      return false;
    }
    const int percent = status->Model().Shown().percent;
    if (percent != shown) {
      std::printf("    %s: %s\n", status->Model().Shown().drive_text.c_str(),
                  status->Model().Shown().progress_text.c_str());
      shown = percent;
      if (!pictured && percent > 0) pictured = SavePicture(*status, folder, "COperationStatusDlg");
    }
    QThread::msleep(500);
  }
  std::printf("  the rebuild did not end within a minute\n");
  return false;
}

void PrintLogicalDrive(host::CClientApp &app, int drive, const std::string &folder) {
  app.m_CurrentLogicalDrive = drive;
  host::CLogDrvInfoDlg dialog(app.m_ControllerViewWnd, app);
  if (dialog.Load() != 0) {
    std::printf("  logical drive %d cannot be read\n", drive);
    return;
  }
  const host::LogDrvInfoModel::View &v = dialog.Model().Shown();
  std::printf("  %s: RAID %s, %s (%s logical), state %s, stripe %s, write cache %s\n", v.caption.c_str(),
              v.raid.c_str(), v.physical_size.c_str(), v.logical_size.c_str(), v.state.c_str(), v.stripe.c_str(),
              v.write_cache.c_str());
  SavePicture(dialog, folder, "CLogDrvInfoDlg");
}

void PrintController(host::CClientApp &app, const std::string &folder) {
  host::CPciControllerInfoDlg dialog(app.m_ControllerViewWnd, app);
  if (dialog.Load() != 0) {
    std::printf("  the controller cannot be read\n");
    return;
  }
  std::printf("  %s\n", dialog.View().caption.c_str());
  for (const auto &[id, text] : dialog.View().texts)
    if (!text.empty()) std::printf("    %4d  %s\n", id, text.c_str());
  SavePicture(dialog, folder, "CPciControllerInfoDlg");
}

} // namespace

int main(int argc, char **argv) {
  const char *password = std::getenv("KIVSERV_PASSWORD");
  if (argc != 4 || !password) {
    std::fprintf(stderr, "usage: KIVSERV_PASSWORD=... kiv2cl-drive-windows <port> <user> <pictures folder>\n");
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
    std::printf("Rebuild Status:\n");
    const bool followed = FollowRebuild(app, folder);
    // The driver's device table follows the ended rebuild after a scan.
    host::ScanSysDevsWithWaitCursor(app);
    std::printf("Logical Drive Information:\n");
    PrintLogicalDrive(app, 0, folder);
    std::printf("Controller Information:\n");
    PrintController(app, folder);
    rc = followed ? 0 : 1;
  }
  demo::StopHostDemoApp(app);
  return rc;
}
