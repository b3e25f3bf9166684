// kiv2cl's start and end in this process: the profile's version stamp, a
// start without a data folder, a socket library that cannot be loaded, the
// settings and placement saved at the close, a maximised placement with
// its splash, the About box and the frame's toolbar boxes.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QToolBar>
#include <filesystem>
#include <map>
#include <unistd.h>

#include "clients/common/shell/splash_window.h"
#include "clients/host/shell/about_dlg.h"
#include "clients/host/files/brand.h"
#include "clients/host/shell/controller_combo_box.h"
#include "clients/host/shell/list_output_frame.h"
#include "clients/host/shell/main_menu.h"
#include "clients/host/shell/view_seams.h"
#include "tests/clients/support/picture_check.h"
#include "tests/clients/support/scripted_launcher.h"
#include "tests/clients/host_shell_tests/shell_fixture.h"
#include "tests/clients/support/user_path.h"

using namespace hostshell;

TEST_F(ShellTest, TheVersionIsWrittenOnceAndTheSettingsAreRead) {
  Seed("USERNAME=operator\n[IPSERVERGROUP]\nLab=alpha;beta;\n[IPSERVER]\nLab=\n");
  StartUp();
  EXPECT_EQ(Setting("PROGRAM_PARAMETER", "VERSION"), host::GetProductVersionText());
  EXPECT_EQ(app->m_Settings.user_name, "operator");
  EXPECT_EQ(Frame().GetGroupCombo()->currentText().toStdString(), "Lab");
  EXPECT_EQ(Frame().GetGroupCombo()->itemText(0).toStdString(), host::kAllServers);
  EXPECT_TRUE(app->LogViewer());
  clienttest::Idle();
  EXPECT_TRUE(clienttest::SaveOpened(Frame(), "host", "CMainFrame"));
  // Window > Tile: the children lie as full-width strips.
  ASSERT_TRUE(clienttest::ChooseMenuItem(Frame(), host::cmd::kWindowTile));
  for (QMdiSubWindow *sub : Frame().MdiArea()->subWindowList())
    EXPECT_EQ(sub->width(), Frame().MdiArea()->viewport()->width());
  Stop();

  // Equal already: the file is not written again.
  const auto stamp = std::filesystem::last_write_time(Profile());
  std::filesystem::last_write_time(Profile(), stamp - std::chrono::hours(1));
  app = std::make_unique<host::CClientApp>();
  Wire(*app);
  ASSERT_TRUE(Start());
  EXPECT_EQ(std::filesystem::last_write_time(Profile()), stamp - std::chrono::hours(1));
}

// Window > Cascade steps the child windows down from the area's corner,
// each keeping its size where it has room for it.
TEST_F(ShellTest, CascadeKeepsTheChildWindowsSizes) {
  Seed("START_POSITION=10;20;640;480;0\n");
  StartUp();
  ASSERT_TRUE(Pump([&] { return app->LogViewer() != nullptr; }));
  // The start tiles the two views; the user cascades them then.
  const QWidget &status = *app->m_GlobalStatusView->parentWidget(), &viewer = *app->LogViewer()->parentWidget();
  ASSERT_TRUE(Pump([&] { return !status.geometry().intersects(viewer.geometry()); })) << "tiled at the start";
  QMdiArea &area = *Frame().MdiArea();
  const auto before = clienttest::ShownSubWindowSizes(area);
  ASSERT_GE(before.size(), 2u) << "Global Status and the log viewer";
  ASSERT_TRUE(clienttest::ChooseMenuItem(Frame(), host::cmd::kWindowCascade));
  clienttest::ExpectCascadedKeepingSizes(area, before);
}

TEST_F(ShellTest, WithoutADataFolderNoSettingsAreReadOrWritten) {
  app->m_Start.data_folder.clear();
  ASSERT_TRUE(Start());
  EXPECT_EQ(app->m_SettingsContext.path, "");
  EXPECT_EQ(app->HandOverFile(), "");
  Frame().SavePlacement();
  app->SaveSettingsOnClose();
  EXPECT_TRUE(std::filesystem::is_empty(data));
}

TEST_F(ShellTest, ASocketTableWithoutAnEntryEndsTheStart) {
  Seed("");
  plat::SocketTable table = plat::BsdSocketTable();
  table.WSAStartup = nullptr;
  app->m_Start.sockets = &table;
  boxes.ExpectBox("Failed to load WINSOCK library.", plat::IDOK);
  EXPECT_FALSE(Start());
  EXPECT_FALSE(app->m_HandedOver);
  EXPECT_FALSE(app->m_MainFrame);
  EXPECT_TRUE(boxes.AllExpectedShown());
}

TEST_F(ShellTest, TheCloseSavesSettingsAndPlacementAndAMaximisedFrameReopensSo) {
  Seed("[IPSERVERGROUP]\nLab=alpha;\n[IPSERVER]\nLab=\n");
  StartUp();
  Frame().showMaximized();
  ASSERT_TRUE(Pump([&] { return Frame().isMaximized(); }));
  Frame().close();
  ASSERT_TRUE(Pump([&] { return !app->m_MainFrame; }));
  EXPECT_TRUE(app->m_Closing);
  EXPECT_EQ(Setting("IPSERVERGROUP", "Lab"), "alpha;");
  EXPECT_EQ(Setting("APPLICATION", "START_POSITION").substr(0, 1), "2") << Setting("APPLICATION", "START_POSITION");
  Stop();

  app = std::make_unique<host::CClientApp>();
  Wire(*app);
  ASSERT_TRUE(Start());
  EXPECT_EQ(app->m_ShowCommand, 2);
  EXPECT_TRUE(Frame().isMaximized());
  // The splash is centred on the screen's work area.
  common::SplashWindow *splash = common::SplashWindow::Current();
  ASSERT_TRUE(splash);
  const QRect screen = Frame().screen()->availableGeometry();
  EXPECT_EQ(splash->geometry().center(), common::SplashPlacement(screen, splash->size()).center());
  EXPECT_TRUE(clienttest::SaveOpened(*splash, "host", "CSplashWnd"));
}

// A saved size of nothing or next to nothing: the frame opens at least at
// its minimum size, whole on the screen, and that is what it saves back.
TEST_F(ShellTest, ATinySavedSizeOpensTheFrameWholeOnTheScreen) {
  for (const char *saved : {"1270;1010;1;1;0", "0;0;0;0;0"}) {
    SCOPED_TRACE(saved);
    app = std::make_unique<host::CClientApp>();
    Wire(*app);
    Seed(std::string("START_POSITION=") + saved + "\n");
    StartUp();
    ASSERT_TRUE(Pump([&] { return Frame().isVisible(); }));
    const QRect at = clienttest::ExpectWholeOnItsScreen(Frame());
    Frame().SavePlacement();
    const auto &kept = app->m_Settings.main_window;
    EXPECT_EQ(QRect(kept.left, kept.top, kept.width, kept.height), at);
    Stop();
  }
}

TEST_F(ShellTest, AKeyHidesTheSplashAndStillReachesItsWindow) {
  Seed("");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(common::SplashWindow::Current());
  QWidget target;
  int keys = 0;
  struct Counter : QObject {
    int &n;
    explicit Counter(int &n) : n(n) {}
    bool eventFilter(QObject *, QEvent *e) override {
      if (e->type() == QEvent::KeyPress) ++n;
      return false;
    }
  } counter(keys);
  target.installEventFilter(&counter);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  QApplication::sendEvent(&target, &press);
  EXPECT_FALSE(common::SplashWindow::Current());
  EXPECT_EQ(keys, 1);
  // A missing picture shows none.
  common::SplashWindow::Show(&Frame(), QImage(), 0);
  EXPECT_FALSE(common::SplashWindow::Current());
}

TEST_F(ShellTest, TheBoxesFollowTheLastSeparatorAndStartAt228UnderTheLauncher) {
  const common::ComboPlacement zero = common::PlaceToolbarCombos(QRect(100, 2, 0, 26), host::kBridgeComboMinimumLeft);
  EXPECT_EQ(zero.group, QRect(228, 2, 22 * 8, 100));
  EXPECT_EQ(zero.controller, QRect(228 + 23 * 8, 2, 22 * 8, 100));
  const common::ComboPlacement plain = common::PlaceToolbarCombos(QRect(300, 0, 6, 26), 0);
  EXPECT_EQ(plain.group.left(), 306);
  EXPECT_EQ(plain.group.width(), 132);

  Seed("");
  StartUp();
  // Commands follow their rules: Sign On needs a server with an address;
  // the wizard needs a controller view.
  clienttest::Idle();
  EXPECT_FALSE(Frame().ToolbarAction(host::cmd::kSignOn)->isEnabled());
  EXPECT_FALSE(clienttest::MenuItemEnabled(Frame(), host::cmd::kSignOn));
  AddLoopbackServer("local");
  // The toolbar follows on the frame's next update tick.
  EXPECT_TRUE(Pump([&] { return Frame().ToolbarAction(host::cmd::kSignOn)->isEnabled(); }));
  EXPECT_TRUE(clienttest::MenuItemEnabled(Frame(), host::cmd::kSignOn));
  EXPECT_TRUE(Frame().ToolbarAction(host::cmd::kHelpContents)->isEnabled());
  EXPECT_FALSE(Frame().ToolbarAction(host::cmd::kConfigurationWizard)->isEnabled());
  EXPECT_FALSE(clienttest::MenuItemEnabled(Frame(), host::cmd::kConfigurationWizard));
  EXPECT_EQ(Frame().MenuAction(host::cmd::kAbout)->text().toStdString(), "About Kiv Manager ...");
}

// The About box as Help > About opens it: "user.ini" is read from the
// working directory.
class StartAboutBox : public ShellTest {
protected:
  void SetUp() override { ASSERT_EQ(::chdir(dir.path().c_str()), 0); }
  void TearDown() override { ASSERT_EQ(::chdir(home_.c_str()), 0); }
  // Help > About; the box's texts by control, and its OK pressed.
  std::map<int, std::string> About(bool picture) {
    std::map<int, std::string> texts;
    boxes.ExpectDialog("CAboutDlg", [&](QDialog &d) {
      auto &about = dynamic_cast<host::CAboutDlg &>(d);
      texts[0] = about.windowTitle().toStdString();
      for (int id : {2517, 1533, 1655}) texts[id] = about.Text(id).toStdString();
      if (picture) {
        EXPECT_TRUE(clienttest::SaveOpened(d, "host", "CAboutDlg"));
      }
      EXPECT_TRUE(clienttest::Press(d, "OK"));
      return d.result();
    });
    EXPECT_TRUE(clienttest::ChooseMenuItem(Frame(), host::cmd::kAbout));
    EXPECT_TRUE(boxes.AllExpectedShown());
    return texts;
  }
  const std::string home_ = std::filesystem::current_path().string();
};

TEST_F(StartAboutBox, ShowsTheVersionAndTheFirstTwoLinesOfUserIni) {
  Seed("");
  StartUp();
  kivtest::write_file(dir.file("user.ini"), "Pat Example\nExample Works\nthird\n");
  std::map<int, std::string> about = About(true);
  EXPECT_EQ(about[0], "About Kiv Manager");
  EXPECT_EQ(about[2517], "Kiv Manager\nVersion " + host::GetProductVersionText() + "\n\n" +
                             host::GetBrandValues().notice);
  EXPECT_EQ(about[1533], "Pat Example");
  EXPECT_EQ(about[1655], "Example Works");
  std::filesystem::remove(dir.file("user.ini"));
  about = About(false);
  EXPECT_EQ(about[1533], "");
  EXPECT_EQ(about[1655], "");
}

TEST_F(ShellTest, UnderTheLauncherTheBoxesStartAt228AndASecondCloseIsIgnored) {
  Seed("");
  clienttest::ScriptedLauncher launcher;
  app->m_Start.bridge = launcher.Config();
  launcher.OpenRequestEnd();
  ASSERT_TRUE(Start());
  launcher.Serve([](const clienttest::BridgeMsgHeader &, const std::string &) { return std::string(); });
  EXPECT_TRUE(app->m_BridgeOpen);
  ASSERT_TRUE(Pump([&] { return app->m_GlobalStatusView != nullptr; }));
  Frame().show();
  ASSERT_TRUE(Pump([&] { return Frame().GetGroupCombo()->x() >= host::kBridgeComboMinimumLeft; }));
  // A close that comes after the first one began is dropped: the frame
  // closed as the window system closes it.
  app->m_Closing = true;
  EXPECT_FALSE(Frame().close());
  EXPECT_TRUE(app->m_MainFrame);
  app->m_Closing = false;
  EXPECT_TRUE(Frame().close());
  EXPECT_FALSE(common::HostBridgeOpen());
}

TEST_F(ShellTest, ADriveFailureEndsTheWizard) {
  Seed("");
  StartUp();
  host::ControllerViewPlaceholder wizard; // takes WM_CLOSE
  wizard.show();
  app->m_Wizard = &wizard;
  EXPECT_EQ(app->AbortWizardOnDriveFailure(), 0);
  app->m_DriveFailedInWizard = 1;
  boxes.ExpectBox("A drive on the current controller has failed while in Confyra.\nExiting Confyra.", plat::IDOK);
  EXPECT_EQ(app->AbortWizardOnDriveFailure(), 1);
  EXPECT_EQ(app->m_DriveFailedInWizard, 0);
  EXPECT_TRUE(Pump([&] { return !wizard.isVisible(); }));
}

TEST_F(ShellTest, TheProgramsIconIsOnItsWindowsAndEveryToolbarButtonIsDrawn) {
  Seed(""); // a free event port
  StartUp();
  ASSERT_TRUE(Pump([&] { return app->LogViewer() != nullptr; }));
  clienttest::ExpectProgramPictures(Frame(), common::ProgramPicture::kHost);
  for (uint32_t id : host::kToolbarItems) {
    if (id == 0) continue;
    const QAction *button = Frame().ToolbarAction(id);
    ASSERT_NE(button, nullptr) << id;
    clienttest::ExpectDrawn(button->icon(), QSize(21, 19), std::to_string(id));
  }
}
