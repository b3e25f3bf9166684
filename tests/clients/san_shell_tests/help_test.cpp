// Help routing: dialogs answer F1 and the context menu with their pair
// tables; under the launcher (a scripted one) help goes over the bridge,
// without it the topic's page goes to the browser; the frame's F1 asks
// the active view and Shift+F1 the window clicked next.
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QStatusBar>
#include <QVBoxLayout>
#include <sys/stat.h>

#include "clients/common/events/alert_mail.h"
#include "clients/common/shell/context_help.h"
#include "clients/common/link/host_bridge.h"
#include "clients/san/link/host_bridge.h"
#include "clients/san/shell/command_ids.h"
#include "clients/san/shell/global_status.h"
#include "launcher/help_topics.h"
#include "tests/clients/san_shell_tests/shell_fixture.h"
#include "tests/clients/support/scripted_launcher.h"
#include "tests/clients/support/user_path.h"
#include "tests/launcher/harness.h"

using namespace santest;

namespace {

constexpr uint32_t kPairs[] = {100, 0x20283, 0, 0};

// A dialog with a listed control (100) and an unlisted one (200).
struct HelpDialog {
  explicit HelpDialog(san::CClientApp &app) {
    auto *layout = new QVBoxLayout(&dialog);
    listed = new QLineEdit;
    listed->setObjectName("idc100");
    unlisted = new QLineEdit;
    unlisted->setObjectName("idc200");
    layout->addWidget(listed);
    layout->addWidget(unlisted);
    new common::ContextHelp(&dialog, kPairs, [&app](const plat::HelpRequest &r) { return app.DoWinHelp(r); });
  }
  void F1On(QWidget *control) {
    control->setFocus();
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &f1);
  }
  QDialog dialog;
  QLineEdit *listed, *unlisted;
};

class HelpTest : public ShellTest {
protected:
  // The recorder the browser stands in for: each page it is given, a line.
  std::string Browser() {
    const std::string script = dir.file("browser.sh");
    kivtest::write_file(script, "#!/bin/sh\necho \"$1\" >> '" + dir.file("pages") + "'\n");
    ::chmod(script.c_str(), 0755);
    return script;
  }
  std::string Pages() const { return kivtest::read_file(dir.file("pages")); }
  long PageCount() const {
    const std::string pages = Pages();
    return std::count(pages.begin(), pages.end(), '\n');
  }
};

} // namespace

TEST_F(HelpTest, UnderTheLauncherHelpGoesOverTheBridgeAndNoMailIsBound) {
  clienttest::ScriptedLauncher launcher;
  std::vector<uint32_t> topics;
  std::mutex lock;
  Seed("");
  san::AppStart start;
  start.data_folder = data;
  start.bridge = launcher.Config();
  launcher.OpenRequestEnd();
  app = std::make_unique<san::CClientApp>(context, std::move(start));
  common::FreeMapiLibrary();
  ASSERT_TRUE(app->InitInstance());
  launcher.Serve([&](const proto::BridgeMsgHeader &h, const std::string &) {
    std::lock_guard hold(lock);
    if (h.type == 10) topics.push_back(h.parameter);
    return clienttest::HeaderBytes({h.type, 0, 0, 0});
  });
  EXPECT_TRUE(app->m_bBridge.load());
  EXPECT_FALSE(common::MapiLibraryLoaded());

  HelpDialog help(*app);
  help.F1On(help.listed);
  // No pair: the window's own topic, the row of the page its pairs name.
  help.F1On(help.unlisted);
  QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(1, 1), QPoint(), Qt::NoModifier);
  QApplication::sendEvent(&help.dialog, &menu); // over the dialog itself: nothing
  EXPECT_TRUE(clienttest::ChooseMenuItem(*app->m_pFrame, san::cmd::kHelpContents));
  ASSERT_TRUE(clienttest::WaitUntil([&] {
    std::lock_guard hold(lock);
    return topics.size() >= 3;
  }));
  {
    std::lock_guard hold(lock);
    EXPECT_EQ(topics, (std::vector<uint32_t>{0x20283, 0x20283, 0}));
  }
  common::CloseHostBridge(); // the process's bridge, for the tests that follow
}

TEST_F(HelpTest, WithoutTheLauncherTheBrowserGetsThePage) {
  std::filesystem::create_directories(data + "/html");
  for (const char *page : {"rukcl.htm", "hidd_global_view.htm", "hidd_log_information_viewer.htm"})
    kivtest::write_file(data + "/html/" + page, "<html></html>");
  setenv("BROWSER", Browser().c_str(), 1);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  Seed("");
  StartUp();
  EXPECT_FALSE(app->m_bBridge.load());

  HelpDialog help(*app);
  help.F1On(help.listed);
  ASSERT_TRUE(clienttest::WaitUntil([&] { return !Pages().empty(); }));
  EXPECT_EQ(Pages(), data + "/html/hidd_global_view.htm\n");

  // F1 on the frame: the active view's context; a context without a page
  // opens the contents.
  QMdiSubWindow *log_window = nullptr;
  for (QMdiSubWindow *w : Frame().MdiArea()->subWindowList())
    if (w->widget() != app->m_pGlobalStatus) log_window = w;
  ASSERT_TRUE(log_window);
  Frame().MdiArea()->setActiveSubWindow(log_window);
  clienttest::PressKey(Frame(), Qt::Key_F1);
  app->HelpContext(0x12345);
  ASSERT_TRUE(clienttest::WaitUntil([&] { return PageCount() == 3; }));

  // Shift+F1: the next click asks the window under it.
  clienttest::PressKey(Frame(), Qt::Key_F1, Qt::ShiftModifier);
  clienttest::Click(*app->m_pGlobalStatus, QPoint(2, 2));
  ASSERT_TRUE(clienttest::WaitUntil([&] { return PageCount() == 4; }));
  std::vector<std::string> lines;
  std::istringstream in(Pages());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin() + 1, lines.begin() + 3); // the two before run in parallel
  EXPECT_EQ(lines, (std::vector<std::string>{data + "/html/hidd_global_view.htm",
                                             data + "/html/hidd_log_information_viewer.htm",
                                             data + "/html/rukcl.htm", data + "/html/hidd_global_view.htm"}));
  unsetenv("BROWSER");
}

namespace {

// The program's own pages in its data folder's "html/", where an
// administrator may put them (the installed ones are not found in a build
// tree), and the browser replaced by a recorder.
class PagesTest : public HelpTest {
protected:
  void SetUp() override {
    std::filesystem::copy(kivtest::source_dir() + "/launcher/html/ruk", data + "/html");
    setenv("BROWSER", Browser().c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    Seed("");
    StartUp();
  }
  void TearDown() override { unsetenv("BROWSER"); }
  std::string Page(const char *page) const { return launcher::help_page_target(data + "/html", page); }
};

} // namespace

// Help > Contents, picked in the frame's menu, opens the contents page.
TEST_F(PagesTest, HelpContentsOpensTheContentsPage) {
  ASSERT_TRUE(clienttest::ChooseMenuItem(Frame(), san::cmd::kHelpContents));
  ASSERT_TRUE(Pump([&] { return PageCount() == 1; }));
  EXPECT_EQ(Pages(), Page("rukcl.htm") + "\n");
  EXPECT_TRUE(boxes.Boxes().empty());
}

// F1 on a control of the Preferences dialog, opened from its menu item,
// opens the dialog's page at that control's section (the dialog's topics
// had no page: F1 opened the contents).
TEST_F(PagesTest, F1InPreferencesOpensItsSectionOfThePreferencesPage) {
  boxes.ExpectDialog("dialog763", [&](QDialog &d) {
    auto *port = d.findChild<QLineEdit *>("idc2606");
    EXPECT_NE(port, nullptr);
    if (port) {
      // The user clicks into the box and presses F1 there.
      clienttest::Click(*port, port->rect().center());
      clienttest::PressKey(*port, Qt::Key_F1);
    }
    EXPECT_TRUE(clienttest::Press(d, "Cancel"));
    return d.result();
  });
  ASSERT_TRUE(clienttest::ChooseMenuItem(Frame(), san::cmd::kPreferences));
  EXPECT_TRUE(boxes.AllExpectedShown());
  ASSERT_TRUE(Pump([&] { return PageCount() == 1; }));
  EXPECT_EQ(Pages(), "file://" + data + "/html/hidd_preferences.htm#hidc_pref_data_port\n");
}

// Without a page anywhere the user is told which page is missing.
TEST_F(HelpTest, AMissingContentsPageIsToldInABox) {
  if (std::filesystem::exists(launcher::rukcl_installed_help())) GTEST_SKIP() << "the pages are installed here";
  Seed("");
  StartUp();
  boxes.ExpectBox("The help page rukcl.htm was not found in " + data + "/html or " + launcher::rukcl_installed_help() + ".",
                  plat::IDOK);
  EXPECT_TRUE(clienttest::ChooseMenuItem(Frame(), san::cmd::kHelpContents));
  EXPECT_TRUE(boxes.AllExpectedShown());
}

// Under the real rukstart (the desktop entry's way), this program as its
// client on the launcher's FIFOs (the client the launcher starts only
// waits): a topic the launcher's table lacks (the frame's own, Shift+F1
// on the status bar) opens the contents page, and a page missing from the
// launcher's install folder (Preferences' F1) is told in a box, as it is
// without the launcher, and handed to no browser.
TEST_F(HelpTest, UnderRukstartAnUnknownTopicOpensTheContentsAndAMissingPageIsTold) {
  launcher_test::World world{launcher_test::kBuilds[0]};
  const pid_t launcher = world.start(world.environment({"RUKSTART_CLIENT=sleep 600"}));
  ASSERT_TRUE(launcher_test::eventually([&] { return launcher_test::path_exists(world.lock_path()); }))
      << world.output(launcher);
  Seed("");
  san::AppStart start;
  start.invoked_path = "rukcl";
  start.data_folder = data;
  start.bridge = san::RukBridgeConfig();
  start.bridge.folder = world.user_dir;
  app = std::make_unique<san::CClientApp>(context, std::move(start));
  InstallWindows(*app);
  ASSERT_TRUE(app->InitInstance());
  ASSERT_TRUE(Pump([&] { return app->m_pGlobalStatus != nullptr; }));
  ASSERT_TRUE(app->m_bBridge.load());

  clienttest::PressKey(Frame(), Qt::Key_F1, Qt::ShiftModifier);
  clienttest::Click(*Frame().statusBar(), QPoint(2, 2));
  const std::string contents = world.install + "/html/rukcl.htm\n";
  EXPECT_TRUE(Pump([&] { return kivtest::read_file(world.browser_log) == contents; }))
      << kivtest::read_file(world.browser_log);

  boxes.ExpectDialog("dialog763", [&](QDialog &d) {
    auto *port = d.findChild<QLineEdit *>("idc2606");
    EXPECT_NE(port, nullptr);
    if (port) {
      clienttest::Click(*port, port->rect().center());
      clienttest::PressKey(*port, Qt::Key_F1);
    }
    EXPECT_TRUE(clienttest::Press(d, "Cancel"));
    return d.result();
  });
  boxes.ExpectBox("The help page hidd_preferences.htm was not found by the launcher.", plat::IDOK);
  ASSERT_TRUE(clienttest::ChooseMenuItem(Frame(), san::cmd::kPreferences));
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(kivtest::read_file(world.browser_log), contents) << "no browser for a missing page";

  // The program ends its bridge as its frame closes; the launcher ends with it.
  common::CloseHostBridge();
  Stop();
  const std::optional<int> status = world.wait_exit(launcher, 20000);
  ASSERT_TRUE(status) << "rukstart did not end";
  EXPECT_EQ(*status, 0) << world.output(launcher);
}
