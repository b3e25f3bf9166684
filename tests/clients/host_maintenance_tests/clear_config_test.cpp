// Clear Configuration on firmware newer than 6.09, on the simulated host's
// pci0 through the real kivserv: one entry per configuration group, the
// chosen group deleted after both confirmations and the others kept, and
// every refusal deleting nothing.
#include <gtest/gtest.h>

#include <QListWidget>

#include "clients/host/app/window_makers.h"
#include "clients/host/admin/clear_config_dlg.h"
#include "clients/host/shell/main_menu.h"
#include "tests/clients/host_maintenance_tests/maintenance_fixture.h"
#include "tests/clients/support/user_path.h"

namespace hostmaintenance {
namespace {

constexpr const char *kClearText =
    "You are about to clear the configuration. Clearing the configuration will delete all arrays and logical drives "
    "on this controller. Data on all logical drives will be destroyed.\n\nDo you want to proceed?";
constexpr int kDeleteGroup = 192;

std::vector<std::string> Entries(QListWidget *list) {
  std::vector<std::string> texts;
  for (int i = 0; i < list->count(); ++i) texts.push_back(list->item(i)->text().toStdString());
  return texts;
}

class ClearConfig : public SimMaintenance {
protected:
  void SetUp() override {
    SimMaintenance::SetUp();
    if (HasFatalFailure()) return;
    records.SetServerSystemName(0, "Linux");
    InstallWindowMakers(app);
  }
  // The command's dialog with the entries chosen (by text) and OK pressed.
  void ClearChosen(std::vector<std::string> chosen) {
    boxes.ExpectDialog("CClearConfigDlg", [&, chosen](QDialog &d) {
      QListWidget *list = d.findChild<QListWidget *>("idc2559");
      shown = Entries(list);
      for (int i = 0; i < list->count(); ++i)
        for (const std::string &c : chosen)
          if (list->item(i)->text().toStdString() == c) list->item(i)->setSelected(true);
      EXPECT_TRUE(clienttest::PressId(d, 1));
      return d.result();
    });
    app.m_WindowMakers.clear_configuration(true);
    EXPECT_TRUE(boxes.AllExpectedShown());
  }
  std::vector<int> Deletes(size_t since) {
    std::vector<int> found;
    for (int sub : SubOpcodesSince(since))
      if (sub == kDeleteGroup) found.push_back(sub);
    return found;
  }
  uint32_t LogicalDrives() {
    EXPECT_EQ(connection.ReadConfiguration(0), 0);
    return connection.m_LogicalDriveCount;
  }
  std::vector<std::string> shown;
};

TEST_F(ClearConfig, TheChosenGroupGoesAndTheOthersStay) {
  const uint32_t before = LogicalDrives();
  ASSERT_EQ(before, 2u);
  prompts.word = "yes";
  boxes.ExpectBox(kClearText, plat::IDYES);
  ClearChosen({"A1"});
  EXPECT_EQ(shown, (std::vector<std::string>{"A0", "A1"}));
  const plat::BoxRequest box = boxes.Boxes().front();
  EXPECT_EQ(box.caption, "Clear Configuration (pci-host, Controller-0, Linux)");
  EXPECT_EQ(box.buttons, plat::BoxButtons::YesNo);
  EXPECT_EQ(box.default_button, 1);
  EXPECT_EQ(prompts.codes, std::vector<int>{0});
  EXPECT_EQ(LogicalDrives(), 1u);
  EXPECT_EQ(connection.m_LogicalDrives[0].member_count, 3u) << "the RAID 5 drive of A0 stays";
  EXPECT_EQ(connection.m_LockHeld, 0u);
  EXPECT_EQ(view_window.journal.back(), "RefreshAll");
}

// Each refusal deletes nothing: the box answered No, a typed word that is
// not "yes", no entry chosen, and another client's lock.
TEST_F(ClearConfig, RefusalsDeleteNothing) {
  size_t first = Ran();
  boxes.ExpectBox(kClearText, plat::IDNO);
  ClearChosen({"A0"});
  EXPECT_TRUE(prompts.codes.empty());

  prompts.word = "YE";
  boxes.ExpectBox(kClearText, plat::IDYES);
  ClearChosen({"A0"});
  EXPECT_EQ(prompts.codes.size(), 1u);
  EXPECT_TRUE(view_window.journal.empty()) << "a refusal reloads nothing";

  prompts.word = "YES";
  boxes.ExpectBox(kClearText, plat::IDYES);
  ClearChosen({});
  EXPECT_EQ(prompts.codes.size(), 2u) << "the confirmations still come";
  EXPECT_EQ(view_window.journal.back(), "RefreshAll");

  CServerConnection other{app};
  SignOnAsAdministrator(other);
  DescribeController(other, 0, 0x700);
  ASSERT_EQ(other.LockController(1), 1);
  boxes.ExpectBox(kClearText, plat::IDYES);
  boxes.ExpectBox("Controller has been locked by another client program.", plat::IDOK);
  ClearChosen({"A0", "A1"});
  ASSERT_EQ(other.UnlockController(1), 1);
  other.Disconnect();
  EXPECT_TRUE(Deletes(first).empty());
  EXPECT_EQ(LogicalDrives(), 2u);
}

// In the frame's command: firmware newer than 6.09 on the new interface
// shows the dialog; the picture is the dialog over the controller view.
TEST_F(ClearConfig, TheDialogsPicture) {
  CClearConfigDlg dialog(&view_window, app);
  QListWidget *list = dialog.findChild<QListWidget *>("idc2559");
  ASSERT_EQ(list->count(), 2);
  list->item(1)->setSelected(true);
  EXPECT_EQ(dialog.ChosenArrays(), std::vector<int>{1});
  EXPECT_TRUE(clienttest::SaveScreen(dialog, "host", "CClearConfigDlg"));
}

} // namespace
} // namespace hostmaintenance
