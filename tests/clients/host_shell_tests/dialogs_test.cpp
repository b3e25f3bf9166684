// The selection dialogs and the administration dialogs, each opened by
// its menu command and answered with clicks and typing: exact
// preselection, OK keeping the frame's boxes in step, OK without a
// selection, the controller copy, the assistant offer, Define Server
// Groups' checks, refusals and save failure, the sign-on fields' limits
// and Adding Item's OK; a picture of each.
#include <QCheckBox>
#include <QLabel>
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
#include "clients/host/shell/main_menu.h"
#include "tests/clients/host_shell_tests/shell_fixture.h"
#include "tests/clients/support/user_path.h"

using namespace hostshell;

namespace {

namespace cmd = host::cmd;
using clienttest::PressId;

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
        EXPECT_TRUE(clienttest::TypeInto(*d.findChild<QLineEdit *>("idc1652"), QString::fromStdString(text)));
        EXPECT_TRUE(PressId(d, 1));
        return d.result();
      });
  }
  // The menu command's dialog, named name, answered by answer; whether it
  // ran.
  template <typename Dialog> bool Open(uint32_t command, const char *name, std::function<void(Dialog &)> answer) {
    boxes.ExpectDialog(name, [answer](QDialog &d) {
      answer(dynamic_cast<Dialog &>(d));
      return d.result();
    });
    const bool chosen = clienttest::ChooseMenuItem(Frame(), command);
    return chosen && boxes.AllExpectedShown();
  }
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
  const int loads = records.LoadCount();
  ASSERT_TRUE(Open<host::CSelectServerGroupDlg>(cmd::kGroupCombo, "CSelectServerGroupDlg", [&](auto &dialog) {
    EXPECT_EQ(dialog.List()->currentText().toStdString(), "lab");
    EXPECT_EQ(dialog.List()->itemText(0).toStdString(), "All Servers");
    EXPECT_TRUE(clienttest::SaveOpened(dialog, "host", "CSelectServerGroupDlg"));
    EXPECT_TRUE(clienttest::ChooseComboItem(*dialog.List(), dialog.List()->findText("laboratory")));
    EXPECT_TRUE(PressId(dialog, 1));
  }));
  EXPECT_EQ(app->ServerGroups().current_group, (std::vector<std::string>{"laboratory"}));
  EXPECT_EQ(Frame().GetGroupCombo()->currentText().toStdString(), "laboratory");
  EXPECT_EQ(records.LoadCount(), loads + 1);
}

// The settings name a current group that is no longer defined: the dialog
// opens with nothing selected, and OK closes it and changes nothing.
class DialogWithoutCurrentGroup : public DialogTest {
protected:
  void SetUp() override {
    Seed("[IPSERVERGROUP]\nlaboratory=a;\nlab=b;c;\n[IPSERVER]\ngone=\n");
    AddLoopbackServer("local");
    StartUp();
  }
};

TEST_F(DialogWithoutCurrentGroup, OkWithNothingSelectedChangesNothing) {
  const std::vector<std::string> current = app->ServerGroups().current_group;
  const int loads = records.LoadCount();
  ASSERT_TRUE(Open<host::CSelectServerGroupDlg>(cmd::kGroupCombo, "CSelectServerGroupDlg", [&](auto &none) {
    EXPECT_EQ(none.List()->currentIndex(), -1);
    EXPECT_TRUE(PressId(none, 1));
  }));
  EXPECT_EQ(app->ServerGroups().current_group, current);
  EXPECT_EQ(records.LoadCount(), loads);
}

TEST_F(DialogTest, TheControllerDialogCopiesAtMost48AndMakesItsChoiceCurrent) {
  // The server has no controllers yet: nothing is selected, and OK changes
  // nothing.
  ASSERT_TRUE(Open<host::CSelectControllerDlg>(cmd::kControllerCombo, "CSelectControllerDlg", [&](auto &none) {
    EXPECT_EQ(none.List()->currentIndex(), -1);
    EXPECT_TRUE(PressId(none, 1));
  }));
  EXPECT_EQ(app->m_CurrentControllerPosition, 0);
  EXPECT_EQ(Frame().GetControllerCombo()->currentIndex(), -1);

  Frame().GetControllerCombo()->SetEntries(Controllers(50));
  EXPECT_EQ(Frame().GetControllerCombo()->entryCount, 48u);
  ASSERT_TRUE(clienttest::ChooseComboItem(*Frame().GetControllerCombo(), 2));
  ASSERT_TRUE(Open<host::CSelectControllerDlg>(cmd::kControllerCombo, "CSelectControllerDlg", [&](auto &dialog) {
    EXPECT_EQ(dialog.List()->entryCount, 48u);
    EXPECT_EQ(dialog.List()->currentIndex(), 2);
    EXPECT_TRUE(clienttest::SaveOpened(dialog, "host", "CSelectControllerDlg"));
    EXPECT_TRUE(clienttest::ChooseComboItem(*dialog.List(), 5));
    EXPECT_TRUE(PressId(dialog, 1));
  }));
  EXPECT_EQ(Frame().GetControllerCombo()->currentIndex(), 5);
  EXPECT_EQ(app->m_CurrentControllerPosition, 5);
  EXPECT_EQ(app->m_CurrentController, 44); // the entry's number
  EXPECT_EQ(records.Focus(), 5);
}

TEST_F(DialogTest, TheAssistantIsOfferedOnlyForAnIdleControllerWithUnconfiguredDisks) {
  auto *view = new host::ControllerViewPlaceholder;
  view->unconfigured_disk = true;
  app->m_ControllerViewWnd = view;
  app->m_Administrator = 1;
  Frame().GetControllerCombo()->SetEntries(Controllers(2));
  // A rebuild runs on controller 1 (position 0): no offer.
  records.SetControllerActivity(0, 1, common::kLongOpRebuild);
  ASSERT_TRUE(clienttest::ChooseComboItem(*Frame().GetControllerCombo(), 0));
  EXPECT_EQ(view->controller_index, 0);
  EXPECT_TRUE(view->full_reload);
  EXPECT_EQ(view->refreshes, 1);
  // Controller 0 (position 1) is idle: the offer, declined.
  boxes.ExpectDialog("CStartConfigAssistantDlg", [](QDialog &offer) {
    EXPECT_TRUE(PressId(offer, 2));
    return offer.result();
  });
  ASSERT_TRUE(clienttest::ChooseComboItem(*Frame().GetControllerCombo(), 1));
  EXPECT_TRUE(boxes.AllExpectedShown());
  app->m_Administrator = 0;
  EXPECT_FALSE(host::ShouldOfferStartAssistant(*app, true));
  app->m_ControllerViewWnd = nullptr;
  delete view;
}

TEST_F(DialogTest, DefineServerGroupsChecksBeforeItChangesAnything) {
  const common::ServerGroupTable before = app->ServerGroups();
  // Both groups removed: OK is refused, Cancel keeps every group.
  ASSERT_TRUE(Open<host::CServerGroupsDlg>(cmd::kDefineServerGroups, "CServerGroupsDlg", [&](auto &dialog) {
    EXPECT_TRUE(clienttest::SaveOpened(dialog, "host", "CServerGroupsDlg"));
    auto *groups = dialog.template findChild<QListWidget *>("idc223");
    ASSERT_TRUE(groups);
    EXPECT_EQ(groups->currentItem()->text().toStdString(), "lab");
    for (int i = 0; i < 2; ++i) {
      clienttest::Click(*groups->viewport(), groups->visualItemRect(groups->item(0)).center());
      EXPECT_TRUE(PressId(dialog, 21));
    }
    boxes.ExpectBox("Server groups must be defined", plat::IDOK);
    EXPECT_TRUE(PressId(dialog, 1));
    EXPECT_TRUE(dialog.isVisible()) << "OK refused";
    EXPECT_TRUE(PressId(dialog, 2));
  }));
  EXPECT_EQ(app->ServerGroups(), before);
  EXPECT_EQ(Frame().GetGroupCombo()->count(), 3);

  // Refused names add nothing.
  ASSERT_TRUE(Open<host::CServerGroupsDlg>(cmd::kDefineServerGroups, "CServerGroupsDlg", [&](auto &dialog) {
    auto *groups = dialog.template findChild<QListWidget *>("idc223");
    for (int i = 0; i < 2; ++i) {
      clienttest::Click(*groups->viewport(), groups->visualItemRect(groups->item(0)).center());
      EXPECT_TRUE(PressId(dialog, 21));
    }
    Type({"a=b", "  ", "Lab", "lab2", "bad;name", "srv1"});
    boxes.ExpectBox("\"a=b\" cannot be used as a server group name.", plat::IDOK);
    EXPECT_TRUE(PressId(dialog, 20));
    boxes.ExpectBox("\"  \" cannot be used as a server group name.", plat::IDOK);
    EXPECT_TRUE(PressId(dialog, 20));
    EXPECT_TRUE(PressId(dialog, 20)); // "Lab"
    EXPECT_TRUE(PressId(dialog, 20)); // "lab2", selected
    boxes.ExpectBox("\"bad;name\" cannot be used as a server name.", plat::IDOK);
    EXPECT_TRUE(PressId(dialog, 23));
    EXPECT_TRUE(PressId(dialog, 23)); // "srv1" into lab2
    EXPECT_EQ(dialog.Editor().Groups(), (std::vector<common::ServerGroup>{{"Lab"}, {"lab2", "srv1"}}));
    EXPECT_TRUE(PressId(dialog, 1));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }));
  EXPECT_EQ(app->ServerGroups().current_group, (std::vector<std::string>{"lab2"}));
  EXPECT_EQ(Frame().GetGroupCombo()->currentText().toStdString(), "lab2");
  EXPECT_EQ(Setting("IPSERVERGROUP", "lab2"), "srv1;");
  EXPECT_EQ(kivtest::read_file(Profile()).find("b;c;"), std::string::npos); // the removed groups are gone
}

// The settings file's keys ignore case: a group named as another in other
// case would come back as that one after a restart.
TEST_F(DialogTest, AGroupNameDifferingOnlyInCaseIsRefused) {
  ASSERT_TRUE(Open<host::CServerGroupsDlg>(cmd::kDefineServerGroups, "CServerGroupsDlg", [&](auto &dialog) {
    Type({"LAB", " Laboratory ", "lab"});
    const std::string twin = "\" cannot be used as a server group name: the group \"";
    boxes.ExpectBox("\"LAB" + twin + "lab\" differs from it only in case.", plat::IDOK);
    EXPECT_TRUE(PressId(dialog, 20));
    boxes.ExpectBox("\"Laboratory" + twin + "laboratory\" differs from it only in case.", plat::IDOK);
    EXPECT_TRUE(PressId(dialog, 20));
    EXPECT_TRUE(PressId(dialog, 20)); // "lab" itself: selected
    EXPECT_EQ(dialog.template findChild<QListWidget *>("idc223")->count(), 2);
    EXPECT_TRUE(PressId(dialog, 1));
  }));
  EXPECT_EQ(app->ServerGroups().groups, (std::vector<common::ServerGroup>{{"laboratory", "a"}, {"lab", "b", "c"}}));
  EXPECT_EQ(plat::GetProfileKeys(Profile(), "IPSERVERGROUP"), (std::vector<std::string>{"laboratory", "lab"}));
}

TEST_F(DialogTest, AFailedSaveIsToldAndOkStillEnds) {
  std::filesystem::remove(Profile());
  std::filesystem::create_directories(Profile()); // a folder where the file belongs
  ASSERT_TRUE(Open<host::CServerGroupsDlg>(cmd::kDefineServerGroups, "CServerGroupsDlg", [&](auto &dialog) {
    dialog.template findChild<QListWidget *>("idc223")->setCurrentRow(-1);
    boxes.ExpectBox("Current setting can't be saved to Profile for error #" + std::to_string(EISDIR) + " (" +
                        plat::FormatSystemError(EISDIR) + ")",
                    plat::IDOK);
    EXPECT_TRUE(PressId(dialog, 1));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }));
  EXPECT_EQ(app->ServerGroups().current_group, (std::vector<std::string>{"All Servers"}));
}

TEST_F(DialogTest, SignOnFieldsHold31BytesAndAddingItemWaitsForText) {
  // Sign On from the menu: 40 characters typed into each field keep 31.
  ASSERT_TRUE(Open<host::CSignOnDlg>(cmd::kSignOn, "CSignOnDlg", [&](auto &sign_on) {
    EXPECT_TRUE(clienttest::SaveOpened(sign_on, "host", "CSignOnDlg"));
    auto *user = sign_on.template findChild<QLineEdit *>("idc196");
    auto *password = sign_on.template findChild<QLineEdit *>("idc197");
    EXPECT_TRUE(clienttest::TypeInto(*user, QString(40, 'u')));
    EXPECT_TRUE(clienttest::TypeInto(*password, QString(40, 'p')));
    EXPECT_EQ(sign_on.UserName(), std::string(31, 'u'));
    EXPECT_EQ(sign_on.Password(), std::string(31, 'p'));
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(sign_on.template findChild<QCheckBox *>("idc607")->isChecked());
    EXPECT_TRUE(PressId(sign_on, 2));
  }));

  // Adding Item from Define Server Groups' Add: OK waits for a change.
  ASSERT_TRUE(Open<host::CServerGroupsDlg>(cmd::kDefineServerGroups, "CServerGroupsDlg", [&](auto &dialog) {
    boxes.ExpectDialog("CAddItemDlg", [](QDialog &add) {
      EXPECT_EQ(add.findChild<QLabel *>("idc1651")->text(), "Please enter the server group:");
      EXPECT_TRUE(clienttest::IsGrey(add, "OK"));
      EXPECT_TRUE(clienttest::SaveOpened(add, "host", "CAddItemDlg"));
      auto *text = add.findChild<QLineEdit *>("idc1652");
      EXPECT_TRUE(clienttest::TypeInto(*text, "x"));
      clienttest::PressKey(*text, Qt::Key_Backspace);
      EXPECT_EQ(text->text(), "");
      EXPECT_TRUE(add.findChild<QPushButton *>("idc1")->isEnabled()); // stays enabled once changed
      EXPECT_TRUE(PressId(add, 2));
      return add.result();
    });
    EXPECT_TRUE(PressId(dialog, 20));
    EXPECT_TRUE(PressId(dialog, 2));
  }));
}

// Each application object has its own link, bound to that object: the
// sign-on, the views and the dialogs of one application never reach
// another's connection.
TEST(ClientAppLinkTest, EachApplicationOwnsALinkBoundToIt) {
  host::CClientApp first, second;
  EXPECT_EQ(&first.Link().App(), static_cast<host::ClientContext *>(&first));
  EXPECT_EQ(&second.Link().App(), static_cast<host::ClientContext *>(&second));
  EXPECT_NE(&first.Link(), &second.Link());
  EXPECT_EQ(&first.Link(), &first.Link()) << "the same link for the application's whole life";
  EXPECT_EQ(first.Link().Socket(), -1) << "unconnected until a sign-on";
}

TEST(DeviceDisplayKindTest, TheConnectionFormFollowsItsController) {
  host::CClientApp app;
  host::CServerConnection &link = app.Link();
  link.m_NewInterface = 1;
  EXPECT_EQ(host::GetDeviceDisplayKind(8, link), host::kDisplayOffline);
  link.m_NewInterface = 0;
  EXPECT_EQ(host::GetDeviceDisplayKind(8, link), host::kDisplayUnconfigured);
  EXPECT_EQ(host::GetDeviceDisplayKind(3, link), host::kDisplayOnline);
}
