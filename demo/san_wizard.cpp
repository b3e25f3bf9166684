// rukcl-wizard <port> <user> <folder>: signs on to kivserv on
// 127.0.0.1:<port> (the password comes from KIVSERV_PASSWORD), opens the
// controller window of the first new-interface controller offscreen,
// clears its configuration, and runs the configuration wizard's automatic
// new configuration as a user would: the wizard command, the welcome
// page's Automatic Configuration, New Configuration in the method dialog,
// Apply on the Finish page and YES typed in the warning. It prints the
// proposal, the logical drives read back, and writes the Finish page's
// picture to <folder>/finish.png.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>
#include <filesystem>
#include <string>

#include "clients/common/engine/raid_arithmetic.h"
#include "clients/san/card/card_window.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/link/connection_port.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/shell/command_ids.h"
#include "clients/san/wizard/finish_page.h"
#include "clients/san/wizard/raid_sheet.h"
#include "clients/san/wizard/wizard_commands.h"
#include "demo/san_demo_link.h"

namespace {

// Boxes are printed and answered OK; the wizard's dialogs are answered as
// the user of this demo would.
class WizardUser : public demo::PrintedBoxes {
public:
  int RunDialog(QDialog &dialog) override {
    const std::string name = dialog.objectName().toStdString();
    std::printf("  [dialog] %s\n", name.c_str());
    if (name == "CWarningDlg") {
      dialog.findChild<QLineEdit *>("idc1841")->setText("YES");
      dialog.findChild<QPushButton *>("idc1")->click();
    } else if (name == "CConfigMethodDlg") {
      dialog.findChild<QPushButton *>("idc385")->click();
    } else {
      dialog.reject();
    }
    return dialog.result();
  }
};

// The logical drives the controller window read last.
void PrintLogicalDrives(const char *when, san::CCardSplitter &window) {
  std::printf("%s:\n", when);
  const san::CardModel &m = window.cardView->Model();
  for (int i = 0; i < m.ldCount; ++i) {
    const san::CLogDrvItem &d = m.ldItems[size_t(i)];
    std::printf("    logical drive %u  %s  %u MB\n", d.number, common::RaidLevelName(d.raid), d.logical_size);
  }
  if (m.ldCount == 0) std::printf("    none\n");
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: KIVSERV_PASSWORD=... rukcl-wizard <port> <user> <folder>\n");
    return 2;
  }
  const std::filesystem::path folder = argv[3];
  QApplication qt(argc, argv);
  WizardUser user;
  const char *password = demo::SanDemoSetUp(3, argv, "rukcl-wizard", user);
  if (!password) return 2;
  demo::SanDemoApp rukcl(folder);
  san::CClientApp &app = rukcl.app;
  san::CServerConnection &link = rukcl.link;
  san::InstallCardWindows(app);
  san::InstallWizard(app);
  if (rukcl.SignOn(argv[2], password) != 0) return 1;
  // The administrator signed on.
  app.m_bAdministrator = 1;
  san::g_bAdminMode = 1;
  const int controller = rukcl.controller;
  app.m_szControllerLabel = "127.0.0.1, Controller-" + std::to_string(controller);

  san::ListedControllers records("127.0.0.1");
  auto window = std::make_unique<san::CCardSplitter>(records);
  app.m_pControllerWnd = window.get();
  if (!window->Create(QSize(900, 600))) {
    std::printf("the controller window did not open\n");
    return 1;
  }
  san::g_bAdminMode = 1;
  PrintLogicalDrives("before", *window);
  std::printf("clearing controller %d's configuration\n", controller);
  if (link.ClearConf() != 0) std::printf("  the clear was refused\n");
  link.ScanSysDevs();
  window->RefreshAll();
  PrintLogicalDrives("after the clear", *window);

  if (!app.commands.Run(san::cmd::kConfigurationWizard) || !san::OpenWizard()) {
    std::printf("the wizard command is not available\n");
    return 1;
  }
  san::CRaidSheet &sheet = *san::OpenWizard();
  std::printf("wizard: %s\n", sheet.windowTitle().toStdString().c_str());
  sheet.Page(san::WizardPage::kWelcome)->findChild<QPushButton *>("idc387")->click();
  if (sheet.Active() != san::WizardPage::kFinish) {
    std::printf("the Finish page did not open\n");
    return 1;
  }
  auto &finish = *static_cast<san::CFinishPage *>(sheet.Page(san::WizardPage::kFinish));
  const san::ProposalSummary &s = finish.Summary();
  std::printf("%s: %d physical drives, %d logical drive(s) of %s, %u MB of %u MB, %d hot spare(s)\n",
              sheet.windowTitle().toStdString().c_str(), s.physical_drives, s.logical_drives,
              common::RaidLevelName(s.raid), s.logical_mb, s.physical_mb, s.spares);
  sheet.resize(sheet.minimumSize());
  const QImage picture = sheet.grab().toImage();
  const std::filesystem::path file = folder / "finish.png";
  if (picture.save(QString::fromStdString(file.string()))) std::printf("  picture: %s\n", file.c_str());
  finish.findChild<QPushButton *>("idc420")->click();
  QCoreApplication::processEvents();
  window->RefreshAll();
  PrintLogicalDrives("read back after Apply", *window);
  window.reset();
  link.Disconnect();
  return 0;
}
