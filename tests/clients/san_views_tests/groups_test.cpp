// Server groups: the editor's rules, the Define Server Groups dialog with
// its Adding Item dialogs, its OK and Cancel, the names it refuses, and the
// settings file after OK.
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>

#include "clients/platform/profile.h"
#include "clients/platform/system_error.h"
#include "clients/san/shell/command_ids.h"
#include "clients/san/shell/controller_combo.h"
#include "clients/san/shell/server_groups_dlg.h"
#include "tests/clients/san_views_tests/program_fixture.h"
#include "tests/clients/san_views_tests/views_fixture.h"
#include "tests/clients/support/text_fit_check.h"
#include "tests/clients/support/user_path.h"

using namespace viewtest;
using common::ServerGroup;
using san::ServerGroupsEditor;

namespace {

common::ServerGroupTable Table(std::vector<ServerGroup> groups, std::string current) {
  common::ServerGroupTable t;
  t.groups = std::move(groups);
  if (!current.empty()) t.current_group = {current};
  return t;
}

// A script that types text into the Adding Item dialog and presses OK
// (which stays disabled for a name the file cannot hold; reason gets the
// line the dialog then shows, empty when none shows).
plat::ScriptedInteraction::DialogScript AddItem(const std::string &text, bool *ok_enabled = nullptr,
                                                std::string *reason = nullptr) {
  return [=](QDialog &d) {
    EXPECT_TRUE(clienttest::TypeInto(*Control<QLineEdit>(d, 1652), QString::fromStdString(text)));
    const bool enabled = Control<QPushButton>(d, 1)->isEnabled();
    if (ok_enabled) *ok_enabled = enabled;
    if (reason) {
      auto *label = d.findChild<QLabel *>("refusal");
      *reason = label && label->isVisible() ? label->text().toStdString() : "";
      if (label && label->isVisible()) {
        EXPECT_TRUE(clienttest::SaveOpened(d, "san", "CAddItemDlg-refused"));
      }
    }
    if (enabled) Press(d, 1);
    if (d.isVisible()) Press(d, 2); // Cancel
    return d.result();
  };
}

std::vector<std::string> Items(QListWidget *list) {
  std::vector<std::string> items;
  for (int i = 0; i < list->count(); ++i) items.push_back(list->item(i)->text().toStdString());
  return items;
}

} // namespace

TEST(ServerGroupsEditor, NamesAreMatchedWhole) {
  ServerGroupsEditor e(Table({{"Lab2", "beta"}, {"Lab", "alpha"}}, "Lab"));
  EXPECT_EQ(e.SelectedGroup(), 1); // "Lab" itself, not "Lab2"
  EXPECT_EQ(e.Hosts(), (std::vector<std::string>{"alpha"}));
  // Adding an existing group only selects it; adding "Lab" never selects "Lab2".
  EXPECT_TRUE(e.AddGroup("Lab"));
  EXPECT_EQ(e.Groups().size(), 2u);
  EXPECT_EQ(e.SelectedGroup(), 1);
  // A host the group lists is only selected.
  EXPECT_TRUE(e.AddHost(" alpha "));
  EXPECT_EQ(e.Hosts(), (std::vector<std::string>{"alpha"}));
  EXPECT_EQ(e.SelectedHost(), 0);
  EXPECT_TRUE(e.AddHost("gamma"));
  EXPECT_EQ(e.Groups()[1], (ServerGroup{"Lab", "alpha", "gamma"}));
  EXPECT_EQ(e.Groups()[0], (ServerGroup{"Lab2", "beta"}));
  e.RemoveHost();
  EXPECT_EQ(e.Hosts(), (std::vector<std::string>{"alpha"}));
  // Removing the selected group empties the host list; a host then has no group.
  e.RemoveGroup();
  EXPECT_EQ(e.SelectedGroup(), -1);
  EXPECT_TRUE(e.Hosts().empty());
  EXPECT_FALSE(e.AddHost("delta"));
  // A current group that names no group: no selection, no hosts.
  ServerGroupsEditor none(Table({{"Lab", "alpha"}}, "Gone"));
  EXPECT_EQ(none.SelectedGroup(), -1);
  EXPECT_EQ(san::FindCurrentGroupIndex(Table({{"Lab", "alpha"}}, "Gone")), -1);
  EXPECT_EQ(san::FindCurrentGroupIndex(Table({}, "Lab")), -1);
  EXPECT_EQ(san::FindCurrentGroupIndex(Table({{"Lab", "alpha"}}, "")), -1);
}

TEST(ServerGroupsEditor, NamesTheFileCannotHoldAreRefused) {
  for (const char *bad : {"", "   ", "a;b", "a=b", "[x", "x]", "a\nb", "a\rb"}) EXPECT_FALSE(san::IsServerGroupName(bad)) << bad;
  for (const char *good : {"Lab", " Lab 2 ", "10.0.0.1", "host.example"}) EXPECT_TRUE(san::IsServerGroupName(good)) << good;
  ServerGroupsEditor e(Table({}, ""));
  EXPECT_FALSE(e.AddGroup("a;b"));
  EXPECT_TRUE(e.Groups().empty());
}

TEST_F(ViewsTest, TheDialogEditsTheGroupsAndOkStoresThem) {
  SeedGroups(PortFreeOnAllAddresses(), {"Lab2=beta;", "Lab=alpha;"}, "Lab");
  StartUp();
  const int loads = View().LoadCount();
  bool refused_enabled = true;
  std::string refusal, no_refusal = "<not read>";
  boxes.ExpectDialog("dialog304", [&](QDialog &d) {
    auto *groups = Control<QListWidget>(d, 223);
    auto *hosts = Control<QListWidget>(d, 1653);
    EXPECT_EQ(Items(groups), (std::vector<std::string>{"Lab2", "Lab"}));
    EXPECT_EQ(groups->currentRow(), 1);
    EXPECT_EQ(Items(hosts), (std::vector<std::string>{"alpha"}));
    boxes.ExpectDialog("dialog573", AddItem("x;y", &refused_enabled, &refusal));
    Press(d, 20); // refused: nothing is added
    boxes.ExpectDialog("dialog573", AddItem("Lab3", nullptr, &no_refusal));
    Press(d, 20);
    EXPECT_EQ(Items(groups), (std::vector<std::string>{"Lab2", "Lab", "Lab3"}));
    EXPECT_TRUE(Items(hosts).empty());
    boxes.ExpectDialog("dialog573", AddItem("127.0.0.41"));
    Press(d, 23);
    boxes.ExpectDialog("dialog573", AddItem("127.0.0.42"));
    Press(d, 23);
    hosts->setCurrentRow(0);
    Press(d, 25);
    EXPECT_EQ(Items(hosts), (std::vector<std::string>{"127.0.0.42"}));
    groups->setCurrentRow(0);
    EXPECT_EQ(Items(hosts), (std::vector<std::string>{"beta"}));
    Press(d, 21); // "Lab2" goes
    EXPECT_TRUE(Items(hosts).empty());
    groups->setCurrentRow(1); // "Lab3"
    clienttest::SaveOpened(d, "san", "CServerGroupsDlg");
    Press(d, 1); // OK
    return d.result();
  });
  EXPECT_TRUE(clienttest::ChooseMenuItem(Frame(), san::cmd::kDefineServerGroups));
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_FALSE(refused_enabled);
  EXPECT_EQ(refusal, "A name cannot hold \";\", \"=\", \"[\", \"]\" or a line break: the settings file gives "
                     "them a meaning of their own.")
      << "OK is grey; the dialog says why";
  EXPECT_EQ(no_refusal, "");
  const common::ServerGroupTable &table = app->settings.servers;
  EXPECT_EQ(table.groups, (std::vector<ServerGroup>{{"Lab", "alpha"}, {"Lab3", "127.0.0.42"}}));
  EXPECT_EQ(table.current_group, (std::vector<std::string>{"Lab3"}));
  QComboBox &combo = *Frame().GetGroupCombo();
  EXPECT_EQ(combo.count(), 3);
  EXPECT_EQ(combo.itemText(0).toStdString(), "All Servers");
  EXPECT_EQ(combo.currentText().toStdString(), "Lab3");
  // The view loaded the new group; the file holds it.
  EXPECT_EQ(View().LoadCount(), loads + 1);
  ASSERT_EQ(View().ServerCount(), 1);
  EXPECT_EQ(View().GetServerAddress(0), Address("127.0.0.42"));
  EXPECT_EQ(plat::GetProfileString(Profile(), "IPSERVERGROUP", "Lab3", ""), "127.0.0.42;");
  EXPECT_EQ(plat::GetProfileString(Profile(), "IPSERVERGROUP", "Lab2", "<none>"), "<none>");
  // Read back, the same table.
  Stop();
  ASSERT_TRUE(Start());
  EXPECT_EQ(app->settings.servers.groups, (std::vector<ServerGroup>{{"Lab", "alpha"}, {"Lab3", "127.0.0.42"}}));
  EXPECT_EQ(app->settings.servers.current_group.at(0), "Lab3");
}

TEST_F(ViewsTest, OkWithoutGroupsIsRefusedAndCancelKeepsThem) {
  SeedGroups(PortFreeOnAllAddresses(), {"Lab=alpha;"}, "Lab");
  StartUp();
  boxes.ExpectDialog("dialog304", [&](QDialog &d) {
    Press(d, 21); // the only group goes
    boxes.ExpectBox("Server groups must be defined", plat::IDOK);
    Press(d, 1);
    EXPECT_EQ(d.result(), QDialog::Rejected); // still open
    Press(d, 2); // Cancel
    return d.result();
  });
  clienttest::ChooseMenuItem(Frame(), san::cmd::kDefineServerGroups);
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(app->settings.servers.groups, (std::vector<ServerGroup>{{"Lab", "alpha"}}));
  EXPECT_EQ(Frame().GetGroupCombo()->count(), 2);
}

// The command waits while a controller window is open: the server's
// window opened by a double click and closed by View > Controller View.
TEST_F(ProgramTest, DefineServerGroupsWaitsWhileAControllerWindowIsOpen) {
  StartProgram(kivtest::source_dir() + "/etc/scenarios/units.json");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(clienttest::MenuItemEnabled(Frame(), san::cmd::kDefineServerGroups));
  OpenControllerWindow();
  EXPECT_FALSE(clienttest::MenuItemEnabled(Frame(), san::cmd::kDefineServerGroups));
  CloseControllerWindow();
  EXPECT_TRUE(clienttest::MenuItemEnabled(Frame(), san::cmd::kDefineServerGroups));
}

// The settings file's keys ignore case: "lab" beside "Lab" would come back
// as one group after a restart, so it is refused with a box.
TEST_F(ViewsTest, AGroupNameDifferingOnlyInCaseIsRefused) {
  SeedGroups(PortFreeOnAllAddresses(), {"Lab=alpha;"}, "Lab");
  StartUp();
  boxes.ExpectDialog("dialog304", [&](QDialog &d) {
    boxes.ExpectDialog("dialog573", AddItem(" lab "));
    boxes.ExpectBox("\"lab\" cannot be used as a server group name: the group \"Lab\" differs from it only in case.",
                    plat::IDOK);
    Press(d, 20);
    boxes.ExpectDialog("dialog573", AddItem("LAB2"));
    Press(d, 20); // another name: taken
    EXPECT_EQ(Items(Control<QListWidget>(d, 223)), (std::vector<std::string>{"Lab", "LAB2"}));
    Press(d, 1); // OK
    return d.result();
  });
  clienttest::ChooseMenuItem(Frame(), san::cmd::kDefineServerGroups);
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(app->settings.servers.groups, (std::vector<ServerGroup>{{"Lab", "alpha"}, {"LAB2"}}));
  ServerGroupsEditor e(app->settings.servers);
  EXPECT_FALSE(e.AddGroup("lAb2"));
  EXPECT_EQ(e.Groups().size(), 2u);
}

// A save that fails is told; the dialog stays open with its edits, and
// OK saves again.
TEST_F(ViewsTest, AFailedGroupsSaveIsToldAndTheDialogStays) {
  SeedGroups(PortFreeOnAllAddresses(), {"Lab=alpha;"}, "Lab");
  StartUp();
  std::filesystem::remove(Profile());
  std::filesystem::create_directories(Profile()); // a folder where the file belongs
  boxes.ExpectDialog("dialog304", [&](QDialog &d) {
    boxes.ExpectDialog("dialog573", AddItem("Lab2"));
    Press(d, 20);
    boxes.ExpectBox(plat::SystemErrorMessage("Current setting can't be saved to Profile for error #%d (%s)", EISDIR),
                    plat::IDOK);
    Press(d, 1);
    EXPECT_NE(d.result(), QDialog::Accepted) << "still open";
    EXPECT_EQ(Items(Control<QListWidget>(d, 223)), (std::vector<std::string>{"Lab", "Lab2"}));
    std::filesystem::remove(Profile());
    Press(d, 1);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    return d.result();
  });
  clienttest::ChooseMenuItem(Frame(), san::cmd::kDefineServerGroups);
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(plat::GetProfileString(Profile(), "IPSERVERGROUP", "Lab2", "<none>"), "");
}

TEST_F(ViewsTest, AStartWithoutGroupsAsksForThem) {
  Seed("DATA_PORT=" + std::to_string(PortFreeOnAllAddresses()) + "\n");
  boxes.ExpectDialog("dialog304", [&](QDialog &d) {
    boxes.ExpectDialog("dialog573", AddItem("First"));
    Press(d, 20);
    boxes.ExpectDialog("dialog573", AddItem("127.0.0.43"));
    Press(d, 23);
    boxes.ExpectDialog("dialog573", AddItem("127.0.0.43")); // listed: only selected
    Press(d, 23);
    boxes.ExpectDialog("dialog573", [](QDialog &add) {
      clienttest::SaveOpened(add, "san", "CAddItemDlg");
      Press(add, 2); // Cancel
      return add.result();
    });
    Press(d, 20);
    Press(d, 1); // OK
    return d.result();
  });
  StartUp();
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(app->settings.servers.groups, (std::vector<ServerGroup>{{"First", "127.0.0.43"}}));
  ASSERT_EQ(View().ServerCount(), 1);
}

TEST_F(ViewsTest, AllServersListsEachAddressOnce) {
  SeedGroups(PortFreeOnAllAddresses(), {"A=127.0.0.51;127.0.0.52;", "B=127.0.0.52; 127.0.0.51 ;127.0.0.53;", "C="},
             "All Servers");
  StartUp();
  ASSERT_EQ(View().ServerCount(), 3);
  EXPECT_EQ(View().GetServerAddress(2), Address("127.0.0.53"));
  // A current group without hosts: nothing to show, an empty combo.
  QComboBox &groups = *Frame().GetGroupCombo();
  ASSERT_EQ(groups.findText("C"), groups.count() - 1);
  clienttest::PressKey(groups, Qt::Key_End); // the user's key chooses the last group
  ASSERT_EQ(groups.currentText(), "C");
  EXPECT_EQ(View().ServerCount(), 0);
  EXPECT_EQ(Frame().GetControllerCombo()->count(), 0);
}

// Enter presses OK in Define Server Groups and in its Adding Item, the
// keyboard in the group list and in the name box: the group typed is
// added and the dialog closes (no further Adding Item opens).
TEST_F(ViewsTest, EnterPressesOkInTheGroupDialogs) {
  SeedGroups(PortFreeOnAllAddresses(), {"Lab=alpha;"}, "Lab");
  StartUp();
  bool closed_by_enter = false;
  boxes.ExpectDialog("dialog304", [&](QDialog &d) {
    boxes.ExpectDialog("dialog573", [](QDialog &add) {
      auto &name = *Control<QLineEdit>(add, 1652);
      EXPECT_TRUE(clienttest::TypeInto(name, "Lab2"));
      clienttest::PressKey(name, Qt::Key_Return);
      return add.result();
    });
    Press(d, 20);
    auto &groups = *Control<QListWidget>(d, 223);
    clienttest::Click(*groups.viewport(), groups.visualItemRect(groups.item(1)).center());
    clienttest::PressKey(groups, Qt::Key_Return);
    closed_by_enter = !d.isVisible();
    if (d.isVisible()) Press(d, 2);
    return d.result();
  });
  ASSERT_TRUE(clienttest::ChooseMenuItem(Frame(), san::cmd::kDefineServerGroups));
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_TRUE(closed_by_enter);
  EXPECT_EQ(boxes.Dialogs(), (std::vector<std::string>{"dialog304", "dialog573"}));
  EXPECT_EQ(app->settings.servers.groups, (std::vector<ServerGroup>{{"Lab", "alpha"}, {"Lab2"}}));
  EXPECT_EQ(app->settings.servers.current_group, (std::vector<std::string>{"Lab2"}));
}
