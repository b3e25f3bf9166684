// kiv2cl-battery <port> <user> <pictures folder>: kiv2cl's application in
// this process (offscreen, data folder from KIV_CLIENT_HOME) signs on to
// kivserv on 127.0.0.1:<port> (password from KIVSERV_PASSWORD), opens the
// controller view of the first controller and its Intelligent BBU dialog:
// prints the battery's status, sets the low-power alarm threshold to 3.5
// hours, then follows a reconditioning another client started until the
// simulated battery ends it. The dialogs' pictures go to the folder as
// <class>.png.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "clients/host/admin/bbu_dlg.h"
#include "clients/host/admin/bbu_gauge_dlg.h"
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

std::string Field(QWidget &dialog, int id) {
  auto *edit = dialog.findChild<QLineEdit *>(QString("idc%1").arg(id));
  return edit ? edit->text().toStdString() : "";
}

bool Flag(QWidget &dialog, int id) {
  auto *box = dialog.findChild<QCheckBox *>(QString("idc%1").arg(id));
  return box && box->isChecked();
}

void PrintStatus(host::CBbuDlg &dialog) {
  std::printf("    current %s h, maximum %s h, threshold %s h, charge %s %%, %s version %s\n", Field(dialog, 591).c_str(),
              Field(dialog, 592).c_str(), Field(dialog, 2293).c_str(), Field(dialog, 594).c_str(),
              Field(dialog, 596).c_str(), Field(dialog, 597).c_str());
  std::printf("    reconditioning active: %s\n", Flag(dialog, 612) ? "yes" : "no");
}

// Refresh every half second for at most half a minute: true when the
// reconditioning has ended.
bool FollowReconditioning(host::CBbuDlg &dialog) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < end) {
    if (!dialog.RefreshStatus()) return false;
    dialog.UpdateDisplay();
    if (!Flag(dialog, 612)) return true;
    QThread::msleep(500);
  }
  return false;
}

} // namespace

int main(int argc, char **argv) {
  const char *password = std::getenv("KIVSERV_PASSWORD");
  if (argc != 4 || !password) {
    std::fprintf(stderr, "usage: KIVSERV_PASSWORD=... kiv2cl-battery <port> <user> <pictures folder>\n");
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
    host::CBbuDlg dialog(app, app.m_MainFrame.data());
    std::printf("Intelligent BBU:\n");
    if (dialog.RefreshStatus()) {
      dialog.UpdateDisplay();
      PrintStatus(dialog);
      SavePicture(dialog, folder, "CBbuDlg");
      {
        host::CBbuGaugeDlg gauge(dialog.Status(), nullptr);
        SavePicture(gauge, folder, "CBbuGaugeDlg");
      }
      std::printf("  Set Low Power Threshold to 3.5 hours, Apply:\n");
      dialog.SelectAction(common::BbuAction::kSetThreshold);
      dialog.findChild<QLineEdit *>("idc2293")->setText("3.5");
      dialog.OnApply();
      PrintStatus(dialog);
      std::printf("  another client starts a reconditioning:\n");
      if (app.Link().StartBbuRecondition() == 0 && dialog.RefreshStatus()) {
        dialog.UpdateDisplay();
        PrintStatus(dialog);
        const bool ended = FollowReconditioning(dialog);
        std::printf("  %s\n", ended ? "the simulated battery ended it:" : "it did not end within half a minute");
        PrintStatus(dialog);
        rc = ended ? 0 : 1;
      }
    }
  }
  demo::StopHostDemoApp(app);
  return rc;
}
