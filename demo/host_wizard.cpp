// kiv2cl-wizard <port> <user> <pictures folder> [manual]: kiv2cl's
// application in this process (offscreen, data folder from
// KIV_CLIENT_HOME) signs on to kivserv on 127.0.0.1:<port> (password from
// KIVSERV_PASSWORD), opens the controller view, runs the configuration
// wizard's automatic New Configuration (typing YES at the warning), prints
// the configuration the view reads back and writes the wizard's pictures.
// With "manual" it builds the configuration on the manual pages instead:
// three drives dragged into an array with synthetic mouse steps, a hot
// spare, a RAID 5 of a typed size.
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "clients/host/card/card_view.h"
#include "clients/host/card/card_view_paint.h"
#include "clients/host/engine/config_editor.h"
#include "clients/host/wizard/drv_group_page.h"
#include "clients/host/wizard/raid_sheet.h"
#include "clients/host/wizard/wizard_page.h"
#include "demo/host_demo_app.h"

namespace {

// The boxes printed and answered; the method dialog chooses New
// Configuration, the warning gets YES, other dialogs are closed.
class WizardAnswers : public demo::AnsweringBoxes {
public:
  int RunOtherDialog(QDialog &dialog) override {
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

// A press or release at a point of a pane, as the mouse gives it.
void Mouse(QWidget *pane, QEvent::Type type, QPoint at, Qt::KeyboardModifiers modifiers) {
  const QPointF local(at), global(pane->mapToGlobal(at));
  QMouseEvent event(type, local, local, global, Qt::LeftButton,
                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, modifiers);
  QApplication::sendEvent(pane, &event);
}

QPoint Centre(const host::PaneRect &r) { return {(r[0] + r[2]) / 2, (r[1] + r[3]) / 2}; }

void Click(QWidget *window, const char *id) {
  if (auto *button = window->findChild<QPushButton *>(id)) button->click();
}

bool Save(QWidget &window, const std::string &path);

// Manual New Configuration: three unused drives dragged into the first
// array, the last unused drive made a hot spare, a RAID 5 of 20000 MB.
void BuildManually(host::CRaidSheet &sheet, const std::string &folder) {
  Click(sheet.currentPage(), "idc397");
  auto *page = dynamic_cast<host::CDrvGroupPage *>(sheet.currentPage());
  if (!page || !page->Editor()) return;
  host::CConfigEditor &editor = *page->Editor();
  QWidget *unused = page->findChild<QWidget *>("idc460"), *arrays = page->findChild<QWidget *>("idc459");
  if (!unused || !arrays || editor.available.size() < 4 || editor.GetDriveGroupCount() == 0) return;
  for (size_t i = 0; i < 2; ++i) {
    const QPoint at = Centre(editor.available[i]->hit);
    const Qt::KeyboardModifiers m = i ? Qt::ControlModifier : Qt::NoModifier;
    Mouse(unused, QEvent::MouseButtonPress, at, m);
    Mouse(unused, QEvent::MouseButtonRelease, at, m);
  }
  const host::PaneRect &area = editor.GetDriveGroup(0)->member_area;
  Mouse(unused, QEvent::MouseButtonPress, Centre(editor.available[2]->hit), Qt::NoModifier);
  Mouse(unused, QEvent::MouseButtonRelease, unused->mapFromGlobal(arrays->mapToGlobal(QPoint(area[2] - 5, area[3] - 5))),
        Qt::NoModifier);
  const QPoint last = Centre(editor.available.back()->hit);
  Mouse(unused, QEvent::MouseButtonPress, last, Qt::NoModifier);
  Mouse(unused, QEvent::MouseButtonRelease, last, Qt::NoModifier);
  Click(page, "idc455");
  Click(page, "idc454");
  std::printf("  array A0: %d drives; unused: %zu\n", editor.GetDriveGroup(0)->GetDriveCount(), editor.available.size());
  Save(sheet, folder + "/CDrvGroupPage.png");
  Click(page, "idc383");
  QWidget *drives = sheet.currentPage();
  if (auto *logical = drives->findChild<QLineEdit *>("idc85")) {
    logical->setText("20000");
    Q_EMIT logical->editingFinished();
  }
  Click(drives, "idc1570");
  Save(sheet, folder + "/" + drives->objectName().toStdString() + ".png");
  Click(drives, "idc483");
}

bool Save(QWidget &window, const std::string &path) {
  if (!window.grab().save(QString::fromStdString(path))) return false;
  std::printf("  picture: %s\n", path.c_str());
  return true;
}

} // namespace

int main(int argc, char **argv) {
  const char *password = std::getenv("KIVSERV_PASSWORD");
  const bool manual = argc == 5 && std::string(argv[4]) == "manual";
  if ((argc != 4 && !manual) || !password) {
    std::fprintf(stderr, "usage: KIVSERV_PASSWORD=... kiv2cl-wizard <port> <user> <pictures folder> [manual]\n");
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
    if (manual) {
      BuildManually(*sheet, folder);
    } else {
      Save(*sheet, folder + "/CWelcomePage.png");
      if (auto *automatic = sheet->currentPage()->findChild<QPushButton *>("idc387")) automatic->click();
      std::printf("%s\n", sheet->windowTitle().toStdString().c_str());
      Save(*sheet, folder + "/CFinishPage.png");
      if (auto *apply = sheet->currentPage()->findChild<QPushButton *>("idc420")) apply->click();
    }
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
