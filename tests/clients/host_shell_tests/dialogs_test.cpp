// The selection dialogs and the administration dialogs: exact
// preselection, OK keeping the frame's boxes in step, OK without a
// selection, the controller copy, the assistant offer, Define Server
// Groups' checks, refusals and save failure, the sign-on fields' limits
// and Adding Item's OK; a picture of each.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <cerrno>
#include <filesystem>

#include "clients/host/shell/add_item_dlg.h"
#include "clients/host/shell/server_groups_dlg.h"
#include "clients/host/shell/sign_on_dlg.h"
#include "clients/host/card/device_display_kind.h"
#include "clients/host/shell/controller_combo_box.h"
#include "clients/host/shell/selection_dialogs.h"
#include "clients/host/shell/start_assistant.h"
#include "clients/host/shell/view_seams.h"
#include "clients/platform/system_error.h"
#include "tests/clients/host_shell_tests/shell_fixture.h"

using namespace hostshell;

namespace {

class DialogTest : public ShellTest {
protected:
  void SetUp() override {
    Seed("[IPSERVERGROUP]\nlaboratory=a;\nlab=b;c;\n[IPSERVER]\nlab=\n");
    AddLoopbackServer("local");
    StartUp();
  }
  // The Adding Item dialog answered with each text in turn: typed, OK pressed.
  void Type(const std::vector<std::string> &texts) {
    for (const std::string &text : texts)
      boxes.ExpectDialog("CAddItemDlg", [text](QDialog &d) {
        d.findChild<QLineEdit *>("idc1652")->setText(QString::fromStdString(text));
        d.findChild<QPushButton *>("idc1")->click();
        return d.result();
      });
  }
  static void Press(QDialog &dialog, int id) { dialog.findChild<QPushButton *>(QString("idc%1").arg(id))->click(); }
  std::vector<host::ControllerListEntry> Controllers(size_t n) {
    std::vector<host::ControllerListEntry> list(n);
    for (size_t i = 0; i < n; ++i) {
      list[i].kind = 1;
      list[i].controller = uint8_t(n - 1 - i);
    }
    return list;
  }
};

} // namespace

TEST_F(DialogTest, TheGroupDialogSelectsTheEqualNameAndKeepsTheFrameInStep) {
  host::CSelectServerGroupDlg dialog(*app);
  EXPECT_EQ(dialog.List()->currentText().toStdString(), "lab");
  EXPECT_EQ(dialog.List()->itemText(0).toStdString(), "All Servers");
  clienttest::SaveScreen(dialog, "host", "CSelectServerGroupDlg");
  const int loads = records.LoadCount();
  dialog.List()->setCurrentIndex(dialog.List()->findText("laboratory"));
  dialog.accept();
  EXPECT_EQ(app->ServerGroups().current_group, (std::vector<std::string>{"laboratory"}));
  EXPECT_EQ(Frame().GetGroupCombo()->currentText().toStdString(), "laboratory");
  EXPECT_EQ(records.LoadCount(), loads + 1);

  // OK with nothing selected closes and changes nothing.
  host::CSelectServerGroupDlg none(*app);
  none.List()->setCurrentIndex(-1);
  none.accept();
  EXPECT_EQ(app->ServerGroups().current_group, (std::vector<std::string>{"laboratory"}));
  EXPECT_EQ(records.LoadCount(), loads + 1);
}

TEST_F(DialogTest, TheControllerDialogCopiesAtMost48AndMakesItsChoiceCurrent) {
  Frame().GetControllerCombo()->SetEntries(Controllers(50));
  EXPECT_EQ(Frame().GetControllerCombo()->entryCount, 48u);
  Frame().GetControllerCombo()->setCurrentIndex(2);
  host::CSelectControllerDlg dialog(*app);
  EXPECT_EQ(dialog.List()->entryCount, 48u);
  EXPECT_EQ(dialog.List()->currentIndex(), 2);
  clienttest::SaveScreen(dialog, "host", "CSelectControllerDlg");
  dialog.List()->setCurrentIndex(5);
  dialog.accept();
  EXPECT_EQ(Frame().GetControllerCombo()->currentIndex(), 5);
  EXPECT_EQ(app->m_CurrentControllerPosition, 5);
  EXPECT_EQ(app->m_CurrentController, 44); // the entry's number
  EXPECT_EQ(records.Focus(), 5);

  host::CSelectControllerDlg none(*app);
  none.List()->setCurrentIndex(-1);
  none.accept();
  EXPECT_EQ(app->m_CurrentControllerPosition, 5);
}

TEST_F(DialogTest, TheAssistantIsOfferedOnlyForAnIdleControllerWithUnconfiguredDisks) {
  auto *view = new host::ControllerViewPlaceholder;
  view->unconfigured_disk = true;
  app->m_ControllerViewWnd = view;
  app->m_Administrator = 1;
  Frame().GetControllerCombo()->SetEntries(Controllers(2));
  // A rebuild runs on controller 1 (position 0): no offer.
  records.SetControllerActivity(0, 1, common::kLongOpRebuild);
  Frame().SelectController(0);
  EXPECT_EQ(view->controller_index, 0);
  EXPECT_TRUE(view->full_reload);
  EXPECT_EQ(view->refreshes, 1);
  // Controller 0 (position 1) is idle: the offer.
  boxes.ExpectDialog("CStartConfigAssistantDlg", [](QDialog &offer) {
    offer.reject();
    return offer.result();
  });
  Frame().SelectController(1);
  EXPECT_TRUE(boxes.AllExpectedShown());
  app->m_Administrator = 0;
  EXPECT_FALSE(host::ShouldOfferStartAssistant(*app, true));
  delete view;
}

TEST_F(DialogTest, DefineServerGroupsChecksBeforeItChangesAnything) {
  const common::ServerGroupTable before = app->ServerGroups();
  host::CServerGroupsDlg dialog(*app, Frame().GetGroupCombo());
  clienttest::SaveScreen(dialog, "host", "CServerGroupsDlg");
  auto *groups = dialog.findChild<QListWidget *>("idc223");
  ASSERT_TRUE(groups);
  EXPECT_EQ(groups->currentItem()->text().toStdString(), "lab");
  groups->setCurrentRow(0);
  dialog.OnRemoveGroup();
  groups->setCurrentRow(0);
  dialog.OnRemoveGroup();
  boxes.ExpectBox("Server groups must be defined", plat::IDOK);
  dialog.accept();
  EXPECT_EQ(dialog.result(), 0);
  EXPECT_EQ(app->ServerGroups(), before); // Cancel now keeps every group
  EXPECT_EQ(Frame().GetGroupCombo()->count(), 3);

  // Refused names add nothing.
  Type({"a=b", "  ", "Lab", "lab2", "bad;name", "srv1"});
  boxes.ExpectBox("\"a=b\" cannot be used as a server group name.", plat::IDOK);
  Press(dialog, 20);
  boxes.ExpectBox("\"  \" cannot be used as a server group name.", plat::IDOK);
  Press(dialog, 20);
  Press(dialog, 20); // "Lab"
  Press(dialog, 20); // "lab2", selected
  boxes.ExpectBox("\"bad;name\" cannot be used as a server name.", plat::IDOK);
  Press(dialog, 23);
  Press(dialog, 23); // "srv1" into lab2
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(dialog.Editor().Groups(), (std::vector<common::ServerGroup>{{"Lab"}, {"lab2", "srv1"}}));

  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(app->ServerGroups().current_group, (std::vector<std::string>{"lab2"}));
  EXPECT_EQ(Frame().GetGroupCombo()->currentText().toStdString(), "lab2");
  EXPECT_EQ(Setting("IPSERVERGROUP", "lab2"), "srv1;");
  EXPECT_EQ(kivtest::read_file(Profile()).find("b;c;"), std::string::npos); // the removed groups are gone
}

// The settings file's keys ignore case: a group named as another in other
// case would come back as that one after a restart.
TEST_F(DialogTest, AGroupNameDifferingOnlyInCaseIsRefused) {
  host::CServerGroupsDlg dialog(*app, Frame().GetGroupCombo());
  Type({"LAB", " Laboratory ", "lab"});
  const std::string twin = "\" cannot be used as a server group name: the group \"";
  boxes.ExpectBox("\"LAB" + twin + "lab\" differs from it only in case.", plat::IDOK);
  Press(dialog, 20);
  boxes.ExpectBox("\"Laboratory" + twin + "laboratory\" differs from it only in case.", plat::IDOK);
  Press(dialog, 20);
  Press(dialog, 20); // "lab" itself: selected
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(dialog.findChild<QListWidget *>("idc223")->count(), 2);
  dialog.accept();
  EXPECT_EQ(app->ServerGroups().groups, (std::vector<common::ServerGroup>{{"laboratory", "a"}, {"lab", "b", "c"}}));
  EXPECT_EQ(plat::GetProfileKeys(Profile(), "IPSERVERGROUP"), (std::vector<std::string>{"laboratory", "lab"}));
}

TEST_F(DialogTest, AFailedSaveIsToldAndOkStillEnds) {
  std::filesystem::remove(Profile());
  std::filesystem::create_directories(Profile()); // a folder where the file belongs
  host::CServerGroupsDlg dialog(*app, Frame().GetGroupCombo());
  dialog.findChild<QListWidget *>("idc223")->setCurrentRow(-1);
  boxes.ExpectBox("Current setting can't be saved to Profile for error #" + std::to_string(EISDIR) + " (" +
                      plat::FormatSystemError(EISDIR) + ")",
                  plat::IDOK);
  dialog.accept();
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(app->ServerGroups().current_group, (std::vector<std::string>{"All Servers"}));
}

TEST_F(DialogTest, SignOnFieldsHold31BytesAndAddingItemWaitsForText) {
  host::CSignOnDlg sign_on(1, nullptr);
  sign_on.SetServerName("local");
  sign_on.SetUserName(std::string(40, 'u'));
  EXPECT_EQ(sign_on.UserName(), std::string(31, 'u'));
  auto *password = sign_on.findChild<QLineEdit *>("idc197");
  password->setFocus();
  password->insert(QString(40, 'p'));
  Q_EMIT password->textEdited(password->text());
  EXPECT_EQ(sign_on.Password(), std::string(31, 'p'));
  EXPECT_EQ(password->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(sign_on.findChild<QCheckBox *>("idc607")->isChecked());
  clienttest::SaveScreen(sign_on, "host", "CSignOnDlg");

  host::CAddItemDlg add;
  add.SetPrompt("Please enter the server group:");
  auto *ok = add.findChild<QPushButton *>("idc1");
  EXPECT_FALSE(ok->isEnabled());
  add.findChild<QLineEdit *>("idc1652")->setText("x");
  add.findChild<QLineEdit *>("idc1652")->clear();
  EXPECT_TRUE(ok->isEnabled()); // stays enabled once changed
  clienttest::SaveScreen(add, "host", "CAddItemDlg");
}

TEST(DeviceDisplayKindTest, TheOneArgumentFormFollowsTheCurrentConnection) {
  const uint8_t saved = uint8_t(host::theConnection.m_NewInterface);
  host::theConnection.m_NewInterface = 1;
  EXPECT_EQ(host::GetDeviceDisplayKind(8), host::kDisplayOffline);
  host::theConnection.m_NewInterface = 0;
  EXPECT_EQ(host::GetDeviceDisplayKind(8), host::kDisplayUnconfigured);
  EXPECT_EQ(host::GetDeviceDisplayKind(3), host::kDisplayOnline);
  host::theConnection.m_NewInterface = saved;
}
