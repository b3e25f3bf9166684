// The configuration wizard as the program builds it, in the started frame
// against the real kivserv and kivdrvd on the simulated host: the fixture
// the wizard's window tests share.
#pragma once

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <algorithm>
#include <fstream>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>

#include "clients/host/card/card_view.h"
#include "clients/host/engine/config_editor.h"
#include "clients/host/engine/disk_array_layout.h"
#include "clients/host/engine/wizard_commit.h"
#include "clients/host/engine/wizard_record.h"
#include "clients/host/files/brand.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/admin/warning_dlg.h"
#include "clients/host/shell/configuration_commands.h"
#include "clients/host/shell/ui_text.h"
#include "clients/host/wizard/assisted_pages.h"
#include "clients/host/wizard/finish_page.h"
#include "clients/host/wizard/raid_sheet.h"
#include "clients/host/wizard/welcome_page.h"
#include "clients/platform/file_dialog.h"
#include "tests/clients/host_link_tests/real_server.h"
#include "tests/clients/host_shell_tests/program_fixture.h"
#include "tests/clients/support/real_server.h"
#include "tests/support/unix_line.h"

namespace hostwizard {

using namespace host;

constexpr uint32_t kWizardCommand = 32865;

// Synthetic presses and releases at the Disk Arrays page's pane points, as
// a user's mouse gives them.
inline void Mouse(QWidget *pane, QEvent::Type type, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  const QPointF local(at), global(pane->mapToGlobal(at));
  const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
  QMouseEvent event(type, local, local, global, Qt::LeftButton, held, modifiers);
  QApplication::sendEvent(pane, &event);
}
// The middle of a rectangle the page's layout stored (left, top, right, bottom).
inline QPoint Centre(const PaneRect &r) { return {(r[0] + r[2]) / 2, (r[1] + r[3]) / 2}; }

class WizardWindow : public hostshell::HostProgram {
protected:
  // The simulated host: the host client's, or with free drives added.
  virtual std::string Scenario() { return hostlink::HostScenario(); }
  // What the user set before the controller view opens.
  virtual void BeforeView() {}
  // Lines the settings file holds besides the data port.
  virtual std::string SettingsExtra() { return ""; }
  // kiv2cl started with the administrator's pair, the controller view
  // opened by a double click on the server's tile.
  void SetUp() override {
    // The remembered answers start afresh, as in a program just started.
    TheWizard() = WizardRecord{};
    StartProgram(Scenario(), SettingsExtra());
    if (HasFatalFailure()) return;
    BeforeView();
    OpenControllerView();
  }
  CCardView *View() { return dynamic_cast<CCardView *>(app->m_ControllerViewWnd.data()); }
  CRaidSheet *Sheet() { return dynamic_cast<CRaidSheet *>(app->m_Wizard.data()); }
  template <class T> T *Find(QWidget *in, int id) { return in->findChild<T *>(QString("idc%1").arg(id)); }

  // The WARNING dialog, typing word and pressing OK; its sentence goes to said.
  void ExpectWarning(std::string word, std::string *said = nullptr) {
    boxes.ExpectDialog("CWarningDlg", [this, word, said](QDialog &d) {
      if (said) *said = Find<QLabel>(&d, 1901)->text().toStdString();
      EXPECT_TRUE(clienttest::SaveOpened(d, "host", "CWarningDlg"));
      EXPECT_TRUE(clienttest::TypeInto(*Find<QLineEdit>(&d, 1841), QString::fromStdString(word)));
      EXPECT_TRUE(clienttest::Press(d, "OK"));
      return d.result();
    });
  }
  // The method dialog, pressing button; its state goes to seen.
  void ExpectMethod(int button, MethodDialogState *seen = nullptr, const char *screen = nullptr) {
    boxes.ExpectDialog("CConfigMethodDlg", [this, button, seen, screen](QDialog &d) {
      if (seen) *seen = static_cast<CConfigMethodDlg &>(d).State();
      if (screen) {
        EXPECT_TRUE(clienttest::SaveOpened(d, "host", screen));
      }
      EXPECT_TRUE(clienttest::PressId(d, button));
      return d.result();
    });
  }
  // File > Open Configuration of path: its name typed into the file
  // dialog and Open pressed, then word typed into the WARNING form; the
  // folder the dialog started in goes to folder.
  void OpenConfigurationFile(const std::string &path, const char *word, std::string *folder = nullptr) {
    boxes.ExpectDialog(plat::kFileDialogName, [path, folder](QDialog &d) {
      if (folder) *folder = static_cast<QFileDialog &>(d).directory().absolutePath().toStdString();
      EXPECT_TRUE(clienttest::TypeInto(*d.findChild<QLineEdit *>("fileNameEdit"), QString::fromStdString(path)));
      EXPECT_TRUE(clienttest::Press(d, "Open"));
      return d.result();
    });
    ExpectWarning(word);
    ASSERT_TRUE(Pick("&File", 32839));
  }
  // The logical drives pci0 holds: number and RAID code.
  std::vector<std::pair<int, int>> SimLogicalDrives() {
    std::vector<std::pair<int, int>> drives;
    const nlohmann::json unit = Pci0();
    if (unit.contains("logical_drives"))
      for (const auto &d : unit["logical_drives"]) drives.push_back({d["number"].get<int>(), d["raid"].get<int>()});
    return drives;
  }
  // pci0's unit in the simulated host's status (not always the first unit).
  nlohmann::json Pci0() {
    const nlohmann::json status = Sim({{"cmd", "status"}});
    std::string unit;
    for (const auto &c : status["controllers"])
      if (c["id"] == "pci0") unit = c["unit"].get<std::string>();
    for (const auto &u : status["units"])
      if (u["id"] == unit) return u;
    return {};
  }
  nlohmann::json Sim(const nlohmann::json &request) {
    const auto said = kivtest::unix_request_line(clienttest::RealServer::dir.file("sim.sock"), request.dump());
    return said ? nlohmann::json::parse(*said, nullptr, false) : nlohmann::json();
  }

  // The journal's last sequence number: what came before it is not counted.
  uint64_t JournalMark() {
    const nlohmann::json journal = Sim({{"cmd", "journal"}, {"last", 1}});
    return journal["entries"].empty() ? 0 : journal["entries"].back()["seq"].get<uint64_t>();
  }
  // The configuration commands pci0 ran after mark (lock 2, unlock 4,
  // create 192, delete 193, clear 202), oldest first.
  // Marks, not counts: under a slow build the view's polls push old entries
  // out of any fixed window of the journal.
  std::vector<int> ConfigurationCommands(uint64_t mark = 0) {
    std::vector<int> subs;
    const nlohmann::json journal = Sim({{"cmd", "journal"}, {"last", 100000}});
    for (const auto &e : journal["entries"]) {
      if (e["seq"].get<uint64_t>() <= mark) continue;
      const std::string hex = e["bytes"].get<std::string>();
      if (hex.size() < 22 * 3) continue;
      const int sub = int(std::stoul(hex.substr(21 * 3, 2), nullptr, 16));
      if (sub == 2 || sub == 4 || sub == 192 || sub == 193 || sub == 202) subs.push_back(sub);
    }
    return subs;
  }
  // The wizard from its menu item; its sheet, shown.
  CRaidSheet *OpenWizard() {
    if (!clienttest::ChooseMenuItem(Frame(), kWizardCommand)) return nullptr;
    EXPECT_TRUE(Pump([&] { return Sheet() && Sheet()->isVisible(); })) << testing::PrintToString(BoxTexts());
    return Sheet();
  }
  // A click on the row of list whose first column reads text (scrolled
  // into view first, as the user scrolls to it); false when there is none.
  static bool ClickRow(QTreeWidget &list, const QString &text) {
    const QList<QTreeWidgetItem *> found = list.findItems(text, Qt::MatchExactly, 0);
    if (found.isEmpty()) {
      ADD_FAILURE() << "no row " << text.toStdString() << " in " << list.objectName().toStdString();
      return false;
    }
    list.scrollToItem(found.front());
    clienttest::Click(*list.viewport(), list.visualItemRect(found.front()).center());
    return true;
  }
  // A button of the sheet's page in front, pressed by its text.
  bool PressOnPage(const QString &text) { return Sheet() && clienttest::Press(*Sheet()->currentPage(), text); }
  // The sheet opened, automatic New Configuration chosen: its Finish page.
  CFinishPage *AutomaticNewConfiguration() {
    if (!OpenWizard()) return nullptr;
    ExpectMethod(kIdNewConfiguration);
    if (!clienttest::PressId(*Sheet()->currentPage(), 387)) return nullptr;
    return dynamic_cast<CFinishPage *>(Sheet()->currentPage());
  }

  // The sheet opened, automatic Add Logical Drives chosen: its Finish page.
  CFinishPage *AutomaticAddLogicalDrives() {
    if (!OpenWizard()) return nullptr;
    ExpectMethod(kIdAddLogicalDrive);
    if (!clienttest::PressId(*Sheet()->currentPage(), 387)) return nullptr;
    return dynamic_cast<CFinishPage *>(Sheet()->currentPage());
  }

  // Unconfigured drives of pci0's size on channel 1 of a scenario's controller.
  static void AddFreeDrives(nlohmann::json &controller, std::initializer_list<int> targets) {
    for (int target : targets)
      controller["devices"].push_back(
          {{"channel", 1}, {"target", target}, {"vendor", "KIVSYS"}, {"product", "SIMDISK 36G"}, {"blocks", 71132960}});
  }
  // The scenario written to the test's folder as name; its path.
  std::string WriteScenario(const nlohmann::json &host, const std::string &name) {
    const std::string path = ShellTest::dir.file(name);
    std::ofstream(path) << host.dump(2);
    return path;
  }
  // The view finds unconfigured disks: the assistant's offer (tested with
  // the shell) is switched off so that the wizard is opened by its command.
  void NoAssistantOffer() {
    AlertSettings alerts = app->Alerts();
    alerts.auto_config_on = 0;
    app->SetAlerts(alerts);
  }
};

// The default simulated host: pci0 with firmware 6.00, whose wizard plans
// with the configuration engine.
class WizardOnOlderFirmware : public WizardWindow {
protected:
  std::string Scenario() override { return kivtest::source_dir() + "/etc/scenarios/default.json"; }
};

// The default simulated host with two unconfigured drives on channel 1
// (1:1 and 1:2) of pci0's size; the assistant's offer, which they would
// bring, is switched off so that the wizard is opened by its command.
class OlderFirmwareWithFreeDrives : public WizardOnOlderFirmware {
protected:
  std::string Scenario() override {
    std::ifstream in(WizardOnOlderFirmware::Scenario());
    nlohmann::json host = nlohmann::json::parse(in);
    for (auto &c : host["controllers"])
      if (c["id"] == "pci0") AddFreeDrives(c, {1, 2});
    return WriteScenario(host, "older-expansion.json");
  }
  void BeforeView() override { NoAssistantOffer(); }
  // pci0's logical drive of number, or null.
  nlohmann::json LogicalDrive(int number) {
    const nlohmann::json unit = Pci0();
    if (unit.contains("logical_drives"))
      for (const auto &d : unit["logical_drives"])
        if (d["number"] == number) return d;
    return nullptr;
  }
  // The controller after an expansion of array 1 (logical drive 1, RAID 1
  // over 0:3 and 0:4) by both free drives: logical drive 1 grows onto four
  // members as RAID 0+1 keeping its size, logical drive 2 of the added
  // space lies on the same four, logical drive 0 stays as it was.
  void ExpectGrownWithNewDrive(const nlohmann::json &before, int new_raid) {
    const nlohmann::json grown = LogicalDrive(1), added = LogicalDrive(2);
    ASSERT_TRUE(grown.is_object() && added.is_object()) << Pci0()["logical_drives"].dump();
    EXPECT_EQ(grown["members"].size(), 4u) << grown.dump();
    EXPECT_EQ(grown["raid"], 6);
    EXPECT_EQ(grown["operation"], "expand");
    EXPECT_EQ(grown["blocks"], before[1]["blocks"]) << "its size is kept";
    EXPECT_EQ(added["members"], grown["members"]);
    EXPECT_EQ(added["raid"], new_raid);
    EXPECT_GT(added["blocks"].get<uint64_t>(), 0u);
    EXPECT_EQ(LogicalDrive(0), before[0]) << "the other array's drive is untouched";
  }
};

// pci0 with three unconfigured drives on channel 1.
class WizardWithFreeDrives : public WizardWindow {
protected:
  std::string Scenario() override {
    std::ifstream in(hostlink::HostScenario());
    nlohmann::json host = nlohmann::json::parse(in);
    AddFreeDrives(host["controllers"][0], {1, 2, 3});
    return WriteScenario(host, "free-drives.json");
  }
  void BeforeView() override { NoAssistantOffer(); }
};

} // namespace hostwizard
