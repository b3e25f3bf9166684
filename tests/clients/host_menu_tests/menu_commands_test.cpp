// The menu commands in the running frame (menus, toolbar, the windows
// they open and the messages they post), Intelligent BBU on both
// interfaces, and the path console started as a program of its own.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "clients/host/shell/list_output_frame.h"
#include "clients/host/engine/client_messages.h"
#include "clients/host/shell/main_menu.h"
#include "clients/host/shell/menu_commands.h"
#include "clients/platform/registry.h"
#include "tests/clients/host_config_tests/peer_fixture.h"
#include "tests/clients/host_link_tests/real_server.h"
#include "tests/clients/host_menu_tests/recording_view.h"
#include "tests/clients/host_shell_tests/program_fixture.h"
#include "tests/clients/host_shell_tests/shell_fixture.h"
#include "tests/clients/support/user_path.h"

namespace hostmenu {
namespace {

const std::string kAppPaths = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

class MenuFrame : public hostshell::ShellTest {
protected:
  void SetUp() override {
    Seed("");
    StartUp();
    AddLoopbackServer("local");
    app->m_Administrator = 1;
  }
  void TearDown() override { app->m_ControllerViewWnd = nullptr; }
  QAction *Item(uint32_t id) { return Frame().MenuAction(id); }
  QMenu *Menu(const char *title) {
    for (QAction *a : Frame().menuBar()->actions())
      if (a->text() == title) return a->menu();
    return nullptr;
  }
  void OpenView() {
    view = new RecordingView;
    Frame().AddView(view, "Controller View");
    app->m_ControllerViewWnd = view;
  }
  // Changes the current controller's activity entry.
  void Activity(const std::function<void(common::CControllerActivity &)> &change) {
    ASSERT_TRUE(records.UpdateControllerActivity(0, htonl(INADDR_LOOPBACK), 0, change));
  }
  // The Settings command, its sheet closed with OK.
  void AcceptSettings() {
    boxes.ExpectDialog("CSettingsSheet", [](QDialog &sheet) {
      EXPECT_TRUE(clienttest::PressId(sheet, 1));
      return sheet.result();
    });
    EXPECT_TRUE(clienttest::ChooseMenuItem(Frame(), cmd::kSettings));
    EXPECT_TRUE(boxes.AllExpectedShown());
  }
  RecordingView *view = nullptr;
};

// The menu's items as the rules set them when a menu opens; the toolbar
// follows by itself.
TEST_F(MenuFrame, MenusAndToolbarFollowTheRules) {
  EXPECT_EQ(Item(cmd::kOpenConfiguration)->text().toStdString(), "&Open Configuration...   Ctrl+O");
  EXPECT_FALSE(clienttest::MenuItemEnabled(Frame(), cmd::kSaveConfiguration)) << "no controller view";
  EXPECT_TRUE(clienttest::MenuItemEnabled(Frame(), cmd::kDefineServerGroups));
  EXPECT_FALSE(clienttest::MenuItemEnabled(Frame(), cmd::kScanDevices));
  EXPECT_TRUE(Pump([&] { return Frame().ToolbarAction(cmd::kSignOn)->isEnabled(); })) << "the toolbar's timer";
  EXPECT_FALSE(Frame().ToolbarAction(cmd::kScanDevices)->isEnabled());

  OpenView();
  EXPECT_TRUE(clienttest::MenuItemEnabled(Frame(), cmd::kSaveConfiguration));
  EXPECT_FALSE(clienttest::MenuItemEnabled(Frame(), cmd::kDefineServerGroups));
  EXPECT_TRUE(clienttest::MenuItemEnabled(Frame(), cmd::kSettings));
  app->m_Settings.monitor_enabled = 0;
  EXPECT_FALSE(clienttest::MenuItemEnabled(Frame(), cmd::kSettings)) << "monitoring off";
  EXPECT_TRUE(Pump([&] { return Frame().ToolbarAction(cmd::kScanDevices)->isEnabled(); })) << "the toolbar's timer";
  EXPECT_FALSE(Frame().ToolbarAction(cmd::kSignOn)->isEnabled());
  // The Flash Utility is in the pop-up; its rule runs there too.
  app->Link().m_FirmwareNumber = 1029;
  app->Link().m_ConfigKind = 4;
  app->m_WindowMakers.flash_utility = [](int, int, int) {};
  EXPECT_TRUE(clienttest::MenuItemEnabled(Frame(), cmd::kFlashUtility));

  // Only the View menu re-reads the logical drives, and only under the mark.
  Activity([](common::CControllerActivity &a) { a.refreshPending = 1; });
  clienttest::MenuItemEnabled(Frame(), cmd::kSaveConfiguration); // the File menu opened
  EXPECT_TRUE(view->journal.empty());
  view->on_load_logical_drives = [this] { Activity([](common::CControllerActivity &a) { a.refreshPending = 0; }); };
  for (int i = 0; i < 2; ++i) clienttest::MenuItemEnabled(Frame(), cmd::kControllerView); // the View menu opened twice
  EXPECT_EQ(view->journal, std::vector<std::string>{"LoadLogicalDrives"});
}

// The toggles hide and show the views and check their items; the status
// commands post their messages to the controller view.
TEST_F(MenuFrame, TogglesAndStatusMessages) {
  QWidget *global = app->m_GlobalStatusView;
  ASSERT_TRUE(Pump([&] { return global->isVisible(); }));
  clienttest::MenuItemEnabled(Frame(), cmd::kGlobalStatusView); // the View menu opened
  EXPECT_TRUE(Item(cmd::kGlobalStatusView)->isChecked());
  EXPECT_TRUE(clienttest::ChooseMenuItem(Frame(), cmd::kGlobalStatusView));
  EXPECT_FALSE(global->isVisible());
  clienttest::MenuItemEnabled(Frame(), cmd::kGlobalStatusView); // the View menu opened
  EXPECT_FALSE(Item(cmd::kGlobalStatusView)->isChecked());
  EXPECT_TRUE(clienttest::ChooseMenuItem(Frame(), cmd::kGlobalStatusView));
  EXPECT_TRUE(global->isVisible());
  EXPECT_TRUE(clienttest::ChooseMenuItem(Frame(), cmd::kLogViewer));
  EXPECT_FALSE(static_cast<QWidget *>(app->LogViewer())->isVisible());
  EXPECT_TRUE(clienttest::ChooseMenuItem(Frame(), cmd::kLogViewer));
  EXPECT_TRUE(static_cast<QWidget *>(app->LogViewer())->isVisible());

  OpenView();
  Activity([](common::CControllerActivity &a) { a.refreshPending = 0; });
  EXPECT_FALSE(clienttest::MenuItemEnabled(Frame(), cmd::kRebuildStatus)) << "no rebuild runs";
  Activity([](common::CControllerActivity &a) { a.longOperation = 1; });
  EXPECT_TRUE(clienttest::ChooseMenuItem(Frame(), cmd::kRebuildStatus));
  Activity([](common::CControllerActivity &a) {
    a.longOperation = 0;
    a.initRunning = 1;
  });
  EXPECT_TRUE(clienttest::ChooseMenuItem(Frame(), cmd::kForegroundInitStatus));
  Activity([](common::CControllerActivity &a) {
    a.initRunning = 0;
    a.spare = 2;
  });
  EXPECT_TRUE(clienttest::ChooseMenuItem(Frame(), cmd::kBackgroundInitStatus));
  ASSERT_TRUE(Pump([&] { return view->messages.size() == 3; }));
  EXPECT_EQ(view->messages, (std::vector<uint32_t>{WM_OPEN_LONGOP_STATUS, WM_OPEN_INIT_STATUS, WM_OPEN_BGINIT_STATUS}));
}

// Two clicks on Error Table make one sheet; its going opens the way again.
// Statistics asks the view to refresh.
TEST_F(MenuFrame, ModelessWindowsAreKeptOnce) {
  OpenView();
  int made = 0;
  app->m_WindowMakers.error_table = [&](QWidget *parent) {
    ++made;
    EXPECT_EQ(parent, &Frame());
    return new QWidget(parent, Qt::Window);
  };
  EXPECT_TRUE(clienttest::ChooseMenuItem(Frame(), cmd::kErrorTable));
  EXPECT_FALSE(clienttest::MenuItemEnabled(Frame(), cmd::kErrorTable));
  EXPECT_EQ(made, 1);
  EXPECT_TRUE(app->m_ErrorTableOpen);
  delete app->m_ErrorTableSheet.data();
  EXPECT_FALSE(app->m_ErrorTableOpen);
  EXPECT_TRUE(clienttest::ChooseMenuItem(Frame(), cmd::kErrorTable));
  EXPECT_EQ(made, 2);
  delete app->m_ErrorTableSheet.data();

  app->m_WindowMakers.statistics = [](QWidget *parent) { return new QWidget(parent, Qt::Window); };
  // No menu item carries it: the router as the information dialog's
  // button posts it (the statistics tests press that button).
  EXPECT_TRUE(app->m_Commands.Run(cmd::kStatistics));
  EXPECT_FALSE(app->m_Commands.Run(cmd::kStatistics)) << "one statistics sheet";
  ASSERT_TRUE(Pump([&] { return !view->messages.empty(); }));
  EXPECT_EQ(view->messages.back(), WM_REFRESH_CONTROLLER);
  delete app->m_StatisticsSheet.data();

  std::vector<int> flash;
  app->Link().m_FirmwareNumber = 1029;
  app->Link().m_ConfigKind = 4;
  app->m_WindowMakers.flash_utility = [&](int a, int b, int c) { flash = {a, b, c}; };
  EXPECT_TRUE(clienttest::ChooseMenuItem(Frame(), cmd::kFlashUtility));
  EXPECT_EQ(flash, (std::vector<int>{1, 1, 0}));
}

// The path console: the registry's program started alone, without
// arguments; no key, no command.
TEST_F(MenuFrame, ThePathConsoleStartsItsProgramWithoutArguments) {
  EXPECT_FALSE(clienttest::MenuItemEnabled(Frame(), cmd::kPathConsole));
  const std::string program = dir.file("trelancon"), ran = dir.file("ran");
  kivtest::write_file(program, "#!/bin/sh\necho \"$#\" > " + ran + "\n");
  chmod(program.c_str(), 0755);
  ASSERT_EQ(plat::RegistrySetString(data, kAppPaths + "Trelancon.Exe", "@", program), 0);
  AcceptSettings();
  EXPECT_TRUE(clienttest::ChooseMenuItem(Frame(), cmd::kPathConsole));
  ASSERT_TRUE(Pump([&] { return kivtest::read_file(ran) == "0\n"; }));

  ASSERT_EQ(plat::RegistrySetString(data, kAppPaths + "Trelancon.Exe", "@", dir.file("missing")), 0);
  boxes.ExpectBox("Put TRELANCON.EXE (or GLOBRIN.EXE) on " + dir.file("missing") + ".", plat::IDOK);
  EXPECT_EQ(PathConsole(*app), -1);
  EXPECT_TRUE(boxes.AllExpectedShown());
}

// The half-second updates of the menus and toolbar read no file: the
// path console's registry entry is read at start and after the Settings
// sheet's OK.
TEST_F(MenuFrame, TheRulesReadThePathConsoleEntryOnlyAtStartAndAfterTheSettings) {
  EXPECT_FALSE(clienttest::MenuItemEnabled(Frame(), cmd::kPathConsole));
  ASSERT_EQ(plat::RegistrySetString(data, kAppPaths + "Trelancon.Exe", "@", dir.file("trelancon")), 0);
  EXPECT_FALSE(clienttest::MenuItemEnabled(Frame(), cmd::kPathConsole)) << "the registry was read again";
  AcceptSettings();
  EXPECT_TRUE(clienttest::MenuItemEnabled(Frame(), cmd::kPathConsole));
}

// New interface: a unit whose battery is not connected (the simulated
// pci0's battery reports type 254, not installed) says so instead of the
// dialog, in the frame main() builds.
class UnconnectedBattery : public hostshell::HostProgram {
protected:
  void SetUp() override {
    nlohmann::json host = nlohmann::json::parse(std::ifstream(hostlink::HostScenario()));
    host["controllers"][0]["battery"]["type"] = 254;
    const std::string path = ShellTest::dir.file("unconnected-battery.json");
    std::ofstream(path) << host.dump(2);
    StartProgram(path);
    if (HasFatalFailure()) return;
    OpenControllerView();
  }
};

TEST_F(UnconnectedBattery, IntelligentBbuSaysSoInsteadOfTheDialog) {
  boxes.ExpectBox(kNoBattery, plat::IDOK);
  Choose(cmd::kIntelligentBbu);
  EXPECT_TRUE(boxes.AllExpectedShown()) << ::testing::PrintToString(BoxTexts());
  const std::vector<std::string> dialogs = boxes.Dialogs();
  EXPECT_EQ(std::count(dialogs.begin(), dialogs.end(), "CBbuDlg"), 0) << "no dialog";
}

// Old interface on the scripted controller (kivdrvd serves no controller of
// the old interface): the gauge's hours go out as minutes, and only when
// they changed.
class OldBbu : public hostconfig::PeerTest {};

TEST_F(OldBbu, TheThresholdGoesOutInMinutesOnlyWhenChanged) {
  DescribeOld(1024);
  BbuGaugeResult gauge{true, 3, 5};
  app.m_WindowMakers.bbu_gauge = [&] { return gauge; };
  const size_t first = fake.Requests().size();
  IntelligentBbu(app);
  const auto sent = fake.Requests();
  ASSERT_EQ(sent.size(), first + 1);
  const clienttest::Bytes &r = sent.back();
  EXPECT_EQ(r[24], 113) << "set subsystem data";
  EXPECT_EQ(r[25], 16) << "the battery's kind";
  EXPECT_EQ(r[26] | r[27] << 8, 300) << "5 hours in minutes";

  for (const BbuGaugeResult unchanged : {BbuGaugeResult{true, 5, 5}, BbuGaugeResult{false, 3, 5}}) {
    gauge = unchanged;
    EXPECT_EQ(IntelligentBbu(app), 0);
    EXPECT_EQ(fake.Requests().size(), first + 1) << "nothing sent";
  }
}

} // namespace
} // namespace hostmenu
