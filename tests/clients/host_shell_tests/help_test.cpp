// kiv2cl's help without the launcher, in the frame as main() builds it:
// Help > Contents picked in the menu opens the contents page, and F1 in a
// dialog opened by its command opens that dialog's page at the section of
// the control that has the focus, or its own page for a control its table
// does not list. The program's pages lie in the data
// folder's "html/", and a recorder stands in for the browser.
#include <QAction>
#include <QCoreApplication>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <gtest/gtest.h>
#include <filesystem>
#include <sys/stat.h>

#include "clients/host/shell/main_menu.h"
#include "launcher/help_topics.h"
#include "clients/host/app/window_makers.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/shell/global_status_wnd.h"
#include "clients/host/shell/main_frame.h"
#include "clients/host/shell/server_list.h"
#include "tests/clients/support/client_test_support.h"
#include "tests/clients/support/user_path.h"

namespace {

// The application main() runs (TheApp(), which the dialogs' help asks),
// wired as main() wires it, on a private data folder whose group lists a
// server that does not answer.
class HelpPages : public ::testing::Test {
protected:
  void SetUp() override {
    std::filesystem::create_directories(data);
    std::filesystem::copy(kivtest::source_dir() + "/launcher/html/kiv", data + "/html");
    const std::string browser = dir.file("browser.sh");
    kivtest::write_file(browser, "#!/bin/sh\necho \"$1\" >> '" + dir.file("pages") + "'\n");
    ::chmod(browser.c_str(), 0755);
    setenv("BROWSER", browser.c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    kivtest::write_file(data + "/kiv2cl.ini", "[APPLICATION]\nEVENT_PORT_TOLVA=" +
                                                  std::to_string(kivtest::free_loopback_port()) + "\nDATA_PORT=" +
                                                  std::to_string(kivtest::free_loopback_port()) +
                                                  "\n[IPSERVERGROUP]\nLab=127.0.0.1;\n[IPSERVER]\nLab=\n");
    app.m_Interaction = &boxes;
    app.m_Start.data_folder = data;
    app.m_Start.bridge.folder = dir.file("no-launcher"); // not started by the launcher
    app.m_GlobalStatus = &records;
    app.m_GlobalStatusViewFactory = [this] {
      auto *view = new host::CGlobalStatusWnd(app, records);
      view->Create();
      return view;
    };
    host::InstallWindowMakers(app);
    ASSERT_TRUE(app.InitInstance());
    ASSERT_TRUE(Pump([&] { return app.m_GlobalStatusView != nullptr; }));
  }
  void TearDown() override {
    if (app.m_MainFrame) delete app.m_MainFrame.data();
    app.ExitInstance();
    app.m_GlobalStatus = nullptr;
    unsetenv("BROWSER");
  }
  static bool Pump(const std::function<bool()> &probe) {
    return clienttest::WaitUntil([&] {
      QCoreApplication::processEvents();
      return probe();
    });
  }
  host::CMainFrame &Frame() { return *app.MainFrame(); }
  std::string Pages() const { return kivtest::read_file(dir.file("pages")); }
  std::string Page(const char *page) const { return launcher::help_page_target(data + "/html", page) + "\n"; }

  kivtest::TempDir dir{"host-help-"};
  std::string data = dir.file("data");
  clienttest::ScriptedBoxes boxes;
  host::CClientApp &app = host::TheApp();
  host::ServerStatusList records{&app};
};

// One test: TheApp() lives once in a process, as in the program.
TEST_F(HelpPages, HelpContentsAndF1InADialogOpenTheirPages) {
  ASSERT_TRUE(clienttest::ChooseMenuItem(Frame(), host::cmd::kHelpContents));
  ASSERT_TRUE(Pump([&] { return !Pages().empty(); }));
  EXPECT_EQ(Pages(), Page("kiv2cl.htm"));

  // F1 on the list of Select Current Server Group, opened by its command.
  boxes.ExpectDialog("CSelectServerGroupDlg", [](QDialog &dialog) {
    dialog.activateWindow();
    QApplication::setActiveWindow(&dialog);
    QWidget *list = dialog.findChild<QWidget *>("idc1847");
    EXPECT_NE(list, nullptr);
    if (list) {
      list->setFocus();
      clienttest::PressKey(*list, Qt::Key_F1);
    }
    EXPECT_TRUE(clienttest::PressId(dialog, 2));
    return dialog.result();
  });
  ASSERT_TRUE(clienttest::ChooseMenuItem(Frame(), host::cmd::kGroupCombo));
  EXPECT_TRUE(boxes.AllExpectedShown());
  ASSERT_TRUE(Pump([&] { return Pages().size() > Page("kiv2cl.htm").size(); }));
  EXPECT_EQ(Pages(), Page("kiv2cl.htm") + Page("hidd_select_server_group.htm#hidc_select_group_list"));

  // F1 on Define Server Groups' OK, which its table does not list, opens
  // the dialog's own page.
  const std::string before = Pages();
  boxes.ExpectDialog("CServerGroupsDlg", [](QDialog &dialog) {
    dialog.activateWindow();
    QApplication::setActiveWindow(&dialog);
    QWidget *ok = dialog.findChild<QWidget *>("idc1");
    EXPECT_NE(ok, nullptr);
    if (ok) {
      ok->setFocus();
      clienttest::PressKey(*ok, Qt::Key_F1);
    }
    EXPECT_TRUE(clienttest::PressId(dialog, 2));
    return dialog.result();
  });
  ASSERT_TRUE(clienttest::ChooseMenuItem(Frame(), host::cmd::kDefineServerGroups));
  EXPECT_TRUE(boxes.AllExpectedShown());
  ASSERT_TRUE(Pump([&] { return Pages().size() > before.size(); }));
  EXPECT_EQ(Pages(), before + Page("hidd_server_groups.htm"));
  EXPECT_TRUE(boxes.Boxes().empty());
}

} // namespace
