// kiv2cl-wizard <port> <user> <pictures folder>: kiv2cl's application in
// this process (offscreen, data folder from KIV_CLIENT_HOME) signs on to
// kivserv on 127.0.0.1:<port> (password from KIVSERV_PASSWORD), opens the
// controller view, runs the configuration wizard's automatic New
// Configuration (typing YES at the warning), prints the configuration the
// view reads back and writes the wizard's pictures.
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "clients/host/card/card_view.h"
#include "clients/host/card/card_view_paint.h"
#include "clients/host/config/config_editor.h"
#include "clients/host/wizard/raid_sheet.h"
#include "clients/host/wizard/wizard_page.h"
#include "demo/host_demo_app.h"

namespace {

// The boxes printed and answered; the method dialog chooses New
// Configuration, the warning gets YES, other dialogs are closed.
class WizardAnswers : public demo::AnsweringBoxes {
public:
  int RunDialog(QDialog &dialog) override {
    std::printf("  [dialog %s] %s\n", dialog.objectName().toStdString().c_str(),
                dialog.windowTitle().toStdString().c_str());
    if (dialog.objectName() == "CConfigMethodDlg") {
      if (auto *button = dialog.findChild<QPushButton *>("idc385")) button->click();
      return dialog.result();
    }
    if (dialog.objectName() == "CWarningDlg") {
      if (auto *typed = dialog.findChild<QLineEdit *>("idc1841")) typed->setText("YES");
      return QDialog::Accepted;
    }
    return QDialog::Rejected;
  }
};

bool Save(QWidget &window, const std::string &path) {
  if (!window.grab().save(QString::fromStdString(path))) return false;
  std::printf("  picture: %s\n", path.c_str());
  return true;
}

} // namespace

int main(int argc, char **argv) {
  const char *password = std::getenv("KIVSERV_PASSWORD");
  if (argc != 4 || !password) {
    std::fprintf(stderr, "usage: KIVSERV_PASSWORD=... kiv2cl-wizard <port> <user> <pictures folder>\n");
    return 2;
  }
  QApplication qt(argc, argv);
  WizardAnswers boxes;
  host::ServerStatusList records;
  host::CClientApp *started = demo::StartHostDemoApp(boxes, records, uint16_t(std::atoi(argv[1])));
  if (!started) return 1;
  host::CClientApp &app = *started;
  const std::string user = argv[2], folder = argv[3];
  demo::AnswerSignOn(app, user, password, false);
  QCoreApplication::processEvents();
  app.OnSignOn();
  int rc = 1;
  if (!app.m_ControllerViewWnd || !app.m_Commands.Run(32865)) {
    std::printf("the wizard did not open\n");
  } else if (auto *sheet = dynamic_cast<host::CRaidSheet *>(app.m_Wizard.data())) {
    Save(*sheet, folder + "/CWelcomePage.png");
    if (auto *automatic = sheet->currentPage()->findChild<QPushButton *>("idc387")) automatic->click();
    std::printf("%s\n", sheet->windowTitle().toStdString().c_str());
    Save(*sheet, folder + "/CFinishPage.png");
    if (auto *apply = sheet->currentPage()->findChild<QPushButton *>("idc420")) apply->click();
    for (int i = 0; i < 50 && app.m_Wizard; ++i) QCoreApplication::processEvents();
    if (auto *view = dynamic_cast<host::CCardView *>(app.m_ControllerViewWnd.data())) {
      host::CConfigEditor &editor = view->Model().ViewEditor();
      std::printf("  read back: %d logical drive(s)\n", editor.GetLogicalDriveCount(0));
      for (int i = 0; i < editor.GetLogicalDriveCount(0); ++i) {
        const host::CLogDrvItem *row = editor.GetLogicalDrive(i);
        std::printf("  logical drive %u: %u MB, %s\n", row->number, row->size, host::RowRaidText(row->raid));
      }
      rc = app.m_Wizard ? 1 : 0;
    }
  }
  demo::StopHostDemoApp(app);
  return rc;
}
