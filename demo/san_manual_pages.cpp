// rukcl-manual-pages <port> <user> <folder>: signs on to kivserv on
// 127.0.0.1:<port> (the password comes from KIVSERV_PASSWORD; the
// simulated host's control socket from KIV_SIM_CONTROL, so a controller
// reset's wait passes at once), opens the controller window of the first
// new-interface controller offscreen and edits its configuration with the
// configuration wizard's manual pages as an administrator would: Edit
// Configuration in the method dialog, the hot spare turned back into a
// drive and made a disk array of its own on the Disk Arrays page, a
// 100 MB logical drive added on the Logical Drives page, Apply and YES
// typed in the warning. It prints the logical drives before and read back
// after, and writes the two pages' pictures to <folder>.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "clients/common/engine/raid_arithmetic.h"
#include "clients/san/card/card_window.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/engine/disk_arrays_page.h"
#include "clients/san/engine/drive_lists.h"
#include "clients/san/link/connection_port.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/shell/command_ids.h"
#include "clients/san/wizard/drv_group.h"
#include "clients/san/wizard/log_drv_conf.h"
#include "clients/san/wizard/raid_sheet.h"
#include "clients/san/wizard/wizard_commands.h"
#include "demo/san_demo_link.h"

namespace {

// Boxes are printed and answered OK; the wizard's dialogs are answered as
// the administrator of this demo would.
class Administrator : public demo::PrintedBoxes {
public:
  int RunDialog(QDialog &dialog) override {
    const std::string name = dialog.objectName().toStdString();
    std::printf("  [dialog] %s\n", name.c_str());
    if (name == "CWarningDlg") {
      std::printf("  [typed] YES\n");
      dialog.findChild<QLineEdit *>("idc1841")->setText("YES");
      dialog.findChild<QPushButton *>("idc1")->click();
    } else if (name == "CConfigMethodDlg") {
      dialog.findChild<QPushButton *>("idc1842")->click(); // Edit Configuration
    } else {
      dialog.reject();
    }
    return dialog.result();
  }
};

void PrintLogicalDrives(const char *when, san::CCardSplitter &window) {
  std::printf("%s:\n", when);
  const san::CardModel &m = window.cardView->Model();
  for (int i = 0; i < m.ldCount; ++i) {
    const san::CLogDrvItem &d = m.ldItems[size_t(i)];
    std::printf("    logical drive %u  %s  %u MB\n", d.number, common::RaidLevelName(d.raid), d.logical_size);
  }
  if (m.ldCount == 0) std::printf("    none\n");
}

void Save(QWidget &page, const std::filesystem::path &file) {
  if (page.grab().toImage().save(QString::fromStdString(file.string()))) std::printf("  picture: %s\n", file.c_str());
}

bool Press(QWidget &page, int id) {
  auto *button = page.findChild<QPushButton *>(QString("idc%1").arg(id));
  if (!button) return false;
  button->click();
  return true;
}

} // namespace

int main(int argc, char **argv) {
  const char *control = std::getenv("KIV_SIM_CONTROL");
  if (argc != 4 || !control) {
    std::fprintf(stderr, "usage: KIVSERV_PASSWORD=... KIV_SIM_CONTROL=... rukcl-manual-pages <port> <user> <folder>\n");
    return 2;
  }
  const std::filesystem::path folder = argv[3];
  QApplication qt(argc, argv);
  Administrator user;
  const char *password = demo::SanDemoSetUp(3, argv, "rukcl-manual-pages", user);
  if (!password) return 2;
  demo::SteppingClock clock(control);
  san::TheClientContext().clock = &clock;
  demo::SanDemoApp rukcl(folder);
  san::CClientApp &app = rukcl.app;
  san::CServerConnection &link = rukcl.link;
  san::InstallCardWindows(app);
  san::InstallWizard(app);
  if (rukcl.SignOn(argv[2], password) != 0) return 1;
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

  if (!app.commands.Run(san::cmd::kConfigurationWizard) || !san::OpenWizard()) {
    std::printf("the wizard command is not available\n");
    return 1;
  }
  san::CRaidSheet &sheet = *san::OpenWizard();
  sheet.show();
  Press(*sheet.Page(san::WizardPage::kWelcome), 397); // Manual Configuration
  if (sheet.Active() != san::WizardPage::kDrvGroup) {
    std::printf("the Disk Arrays page did not open\n");
    return 1;
  }
  std::printf("wizard: %s\n", sheet.windowTitle().toStdString().c_str());
  auto &arrays = *static_cast<san::CDrvGroup *>(sheet.Page(san::WizardPage::kDrvGroup));
  san::DiskArraysLogic &l = arrays.Logic();
  int spare = -1;
  for (size_t i = 0; i < l.unused.items.size() && spare < 0; ++i)
    if (l.unused.items[i].display_kind == san::kKindHotSpare) spare = int(i);
  if (spare < 0) {
    std::printf("the controller has no hot spare to use\n");
    return 1;
  }
  const san::CDiskItem chosen = l.unused.items[size_t(spare)];
  auto select = [&] {
    for (san::CDiskItem &item : l.unused.items)
      item.selected = item.channel == chosen.channel && item.target == chosen.target;
  };
  std::printf("Disk Arrays page: hot spare %d:%d made an unused drive (Remove Spare), then a new disk array (Insert)\n",
              chosen.channel, chosen.target);
  select();
  Press(arrays, 454);
  select();
  l.OnKeyDown(san::PageKey::kInsert, san::PageWindow::kUnused);
  arrays.RepaintWindows();
  std::printf("  disk arrays: %d\n", l.arrays.Count());
  sheet.resize(sheet.minimumSize());
  Save(sheet, folder / "disk-arrays.png");
  sheet.PressNext();
  if (sheet.Active() != san::WizardPage::kLogDrvConf) {
    std::printf("the Logical Drives page did not open\n");
    return 1;
  }
  auto &page = *static_cast<san::CLogDrvConf *>(sheet.Page(san::WizardPage::kLogDrvConf));
  std::printf("Logical Drives page: 100 MB on the new array, Add Drive\n");
  page.findChild<QLineEdit *>("idc85")->setText("100");
  page.findChild<QLineEdit *>("idc87")->setText("100");
  Press(page, 1570);
  std::printf("  logical drives planned: %d\n", page.Logic().count);
  Save(sheet, folder / "logical-drives.png");
  std::printf("Apply\n");
  arrays.CommitArrays(page, page.Logic().count);
  QCoreApplication::processEvents();
  window->RefreshAll();
  PrintLogicalDrives("read back after Apply", *window);
  if (san::CRaidSheet *open = san::OpenWizard()) delete open;
  window.reset();
  link.Disconnect();
  return 0;
}
