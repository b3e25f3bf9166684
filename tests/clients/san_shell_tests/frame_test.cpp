// The main frame: its saved placement and the splash over it, where its
// combos go, the group and controller combos, menu 3, the remembered pair
// of the command line, and the splash's life.
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <map>

#include "clients/san/shell/command_ids.h"
#include "clients/san/shell/main_menu.h"
#include "clients/san/shell/controller_combo.h"
#include "clients/san/shell/global_status.h"
#include "clients/san/shell/list_output_frame.h"
#include "clients/san/shell/splash_wnd.h"
#include "tests/clients/support/picture_check.h"
#include "tests/clients/san_shell_tests/shell_fixture.h"
#include "tests/clients/san_views_tests/program_fixture.h"
#include "tests/clients/support/user_path.h"

using namespace santest;
using san::CSplashWnd;

namespace {

std::vector<std::string> Items(const QComboBox &combo) {
  std::vector<std::string> items;
  for (int i = 0; i < combo.count(); ++i) items.push_back(combo.itemText(i).toStdString());
  return items;
}

} // namespace

TEST_F(ShellTest, ASavedMaximisedPlacementOpensMaximisedWithTheSplashCentred) {
  Seed("START_POSITION=10;20;640;480;2\n");
  ASSERT_TRUE(Start());
  EXPECT_TRUE(Frame().isMaximized());
  EXPECT_EQ(Frame().normalGeometry(), QRect(10, 20, 640, 480));
  EXPECT_EQ(app->settings.main_window.name, "not_used");
  auto *splash = CSplashWnd::Current();
  ASSERT_TRUE(splash);
  EXPECT_EQ(splash->geometry().center(), Frame().screen()->availableGeometry().center());
  clienttest::SaveScreen(*splash, "san", "CSplashWnd");
  ASSERT_TRUE(Pump([&] { return app->m_pGlobalStatus && app->LogViewer(); }));
  // Restored to its saved rectangle, its views tiled from the Window menu.
  Frame().showNormal();
  ASSERT_TRUE(Pump([&] { return !Frame().isMaximized(); }));
  ASSERT_TRUE(clienttest::ChooseMenuItem(Frame(), san::cmd::kWindowTile));
  EXPECT_TRUE(clienttest::SaveOpened(Frame(), "san", "CMainFrame"));
}

// Window > Cascade steps the child windows down from the area's corner in
// their stacking order; each keeps its width and height, or reaches the
// area's edge where it has no room for them, and none is smaller than its
// minimum.
TEST_F(ShellTest, CascadeKeepsTheChildWindowsSizes) {
  Seed("START_POSITION=10;20;640;480;0\n");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Pump([&] { return app->m_pGlobalStatus && app->LogViewer(); }));
  // The start tiles the two views side by side; the user cascades them then.
  const QWidget &status = *app->m_pGlobalStatus->parentWidget(), &viewer = *app->LogViewer()->parentWidget();
  ASSERT_TRUE(Pump([&] { return !status.geometry().intersects(viewer.geometry()); })) << "tiled at the start";
  QMdiArea &area = *Frame().MdiArea();
  const auto before = clienttest::ShownSubWindowSizes(area);
  ASSERT_GE(before.size(), 2u) << "Global Status and the log viewer";
  ASSERT_TRUE(clienttest::ChooseMenuItem(Frame(), san::cmd::kWindowCascade));
  clienttest::ExpectCascadedKeepingSizes(area, before);
}

TEST_F(ShellTest, ThePlacementIsSavedWithTheNormalRectangle) {
  Seed("START_POSITION=10;20;640;480;0\n");
  ASSERT_TRUE(Start());
  EXPECT_EQ(Frame().geometry(), QRect(10, 20, 640, 480));
  const std::pair<void (QWidget::*)(), int> states[] = {
      {&QWidget::showNormal, 0}, {&QWidget::showMinimized, 1}, {&QWidget::showMaximized, 2}};
  for (auto [show, state] : states) {
    (Frame().*show)();
    ASSERT_TRUE(Pump([&] { return Frame().isMinimized() == (state == 1) && Frame().isMaximized() == (state == 2); }));
    Frame().SavePlacement();
    EXPECT_EQ(app->settings.main_window, (san::CSavedWindowPos{"not_used", 10, 20, 640, 480, state})) << state;
  }
  // The saved show state outside 0-2 leaves the show command.
  Stop();
  Seed("START_POSITION=10;20;640;480;7\n");
  ASSERT_TRUE(Start());
  EXPECT_EQ(app->show_command, 0);
  Stop();
  Seed("START_POSITION=10;20;640\n"); // fewer than five numbers: the default record
  ASSERT_TRUE(Start());
  EXPECT_EQ(Frame().geometry(), QRect(20, 20, 600, 420));
  // A saved placement off every screen opens on the screen, whole.
  Stop();
  Seed("START_POSITION=30000;-30000;640;480;0\n");
  ASSERT_TRUE(Start());
  const QRect screen = Frame().screen()->availableGeometry();
  EXPECT_TRUE(screen.contains(Frame().geometry())) << Frame().geometry().x() << "," << Frame().geometry().y();
  EXPECT_EQ(Frame().geometry().size(), QSize(640, 480).boundedTo(screen.size()));
}

// A saved size of nothing or next to nothing: the frame opens at least at
// its minimum size, whole on the screen, and the close saves that back.
TEST_F(ShellTest, ATinySavedSizeOpensTheFrameWholeOnTheScreen) {
  for (const char *saved : {"1270;1010;1;1;0", "0;0;0;0;0"}) {
    SCOPED_TRACE(saved);
    Seed(std::string("START_POSITION=") + saved + "\n");
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Pump([&] { return Frame().isVisible() && app->m_pGlobalStatus; }));
    const QRect at = clienttest::ExpectWholeOnItsScreen(Frame());
    Frame().SavePlacement();
    EXPECT_EQ(QRect(app->settings.main_window.left, app->settings.main_window.top, app->settings.main_window.width,
                    app->settings.main_window.height),
              at);
    Stop();
  }
}

TEST(ToolbarCombos, FollowTheLastSeparator) {
  const san::ComboPlacement zero = san::PlaceToolbarCombos(QRect(200, 2, 0, 26));
  EXPECT_EQ(zero.group, QRect(256, 2, 22 * 8, 100));
  EXPECT_EQ(zero.controller, QRect(256 + 22 * 8 + 8, 2, 22 * 8, 100));
  const san::ComboPlacement wide = san::PlaceToolbarCombos(QRect(300, 0, 6, 26));
  EXPECT_EQ(wide.group, QRect(306, 0, 132, 100));
  EXPECT_EQ(wide.controller.left(), 306 + 132 + 6);
  EXPECT_EQ(wide.controller.width(), 132);
}

TEST_F(ShellTest, TheGroupComboListsTheGroupsAndSelectsTheCurrentOne) {
  Seed("[IPSERVERGROUP]\nLab2=beta;\nLab=alpha;\n[IPSERVER]\nLab=\n");
  StartUp();
  QComboBox &combo = *Frame().GetGroupCombo();
  EXPECT_EQ(Items(combo), (std::vector<std::string>{"All Servers", "Lab2", "Lab"}));
  EXPECT_EQ(combo.currentText().toStdString(), "Lab"); // its own item, not "Lab2"
  EXPECT_EQ(combo.objectName().toStdString(), "idc32850");
  san::CGlobalStatus &view = *app->m_pGlobalStatus;
  const int loads = view.LoadCount();

  // The user opens the list and clicks an item.
  auto choose_group = [&combo](int index) {
    combo.showPopup();
    QAbstractItemView &list = *combo.view();
    ASSERT_TRUE(list.isVisible());
    clienttest::Click(*list.viewport(), list.visualRect(combo.model()->index(index, 0)).center());
    EXPECT_FALSE(list.isVisible()) << "the click closes the list";
  };
  choose_group(2); // the same group: nothing loads
  EXPECT_EQ(view.LoadCount(), loads);
  choose_group(0);
  EXPECT_EQ(app->settings.servers.current_group, (std::vector<std::string>{"All Servers"}));
  EXPECT_EQ(view.LoadCount(), loads + 1);
}

// While a controller window is open the group combo is grey and Ctrl+G
// changes nothing; once View > Controller View closed the window, the
// combo chooses again.
using GroupComboFrame = viewtest::ProgramTest;

TEST_F(GroupComboFrame, TheGroupComboWaitsWhileAControllerWindowIsOpen) {
  StartProgram(kivtest::source_dir() + "/etc/scenarios/units.json");
  ASSERT_FALSE(HasFatalFailure());
  QComboBox &combo = *Frame().GetGroupCombo();
  OpenControllerWindow();
  clienttest::Idle();
  EXPECT_FALSE(combo.isEnabled());
  const auto group = app->settings.servers.current_group;
  const int loads = View().LoadCount();
  clienttest::PressKey(Frame(), Qt::Key_G, Qt::ControlModifier);
  EXPECT_EQ(app->settings.servers.current_group, group);
  EXPECT_EQ(View().LoadCount(), loads);
  EXPECT_NE(app->m_pControllerWnd, nullptr);
  CloseControllerWindow();
  ASSERT_TRUE(Pump([&] {
    clienttest::Idle();
    return combo.isEnabled();
  })) << "the group combo stays grey";
  ASSERT_EQ(Items(combo), (std::vector<std::string>{"All Servers", "Lab"}));
  ASSERT_TRUE(clienttest::ChooseComboItem(combo, 0));
  EXPECT_EQ(app->settings.servers.current_group, (std::vector<std::string>{"All Servers"}));
  EXPECT_EQ(View().LoadCount(), loads + 1);
}

TEST_F(ShellTest, TheControllerComboSetsTheCurrentController) {
  Seed("");
  StartUp();
  san::CControllerCombo &combo = *Frame().GetControllerCombo();
  EXPECT_EQ(combo.count(), 0);
  combo.entries[0].number = 3;
  combo.entries[1].number = 7;
  combo.entries[1].typeCode = 200;
  combo.entryCount = 2;
  combo.AddItem(0);
  combo.AddItem(1);
  app->m_nServer = 2;
  combo.setCurrentIndex(0);
  clienttest::Idle();
  ASSERT_TRUE(combo.isEnabled());
  clienttest::PressKey(combo, Qt::Key_End); // the user's key chooses the second
  EXPECT_EQ(combo.currentIndex(), 1);
  EXPECT_EQ(app->m_nControllerIndex, 1);
  EXPECT_EQ(app->m_nController, 7);
  EXPECT_EQ(app->Context().current_controller, 7); // the link follows
  EXPECT_EQ(app->m_pGlobalStatus->CurrentSelection(), (2u << 16) | 7u);
  EXPECT_EQ(Frame().GetCurrentControllerType(), 200);
  EXPECT_EQ(Frame().IsCurrentControllerInC0Range(), 1);
  EXPECT_EQ(Frame().IsCurrentControllerInB0Range(), 0);
  app->m_bBusy = 1;
  clienttest::Idle();
  EXPECT_FALSE(combo.isEnabled());
}

TEST_F(ShellTest, TheMenuCarriesItsTextsAndOffersWhatHasAHandler) {
  Seed("", "tsa1cl");
  ASSERT_TRUE(Start("", "/opt/ruk/tsa1cl"));
  san::CMainFrame &frame = Frame();
  std::vector<std::string> titles;
  for (QAction *menu : frame.menuBar()->actions()) titles.push_back(menu->text().toStdString());
  EXPECT_EQ(titles, (std::vector<std::string>{"&File", "&View", "&Administration", "Ad&vanced Functions", "&Window",
                                              "&Help"}));
  const std::pair<uint32_t, const char *> texts[] = {
      {32839, "&Open Configuration...   Ctrl+O"},    {57665, "&Exit "},
      {32984, "C&onsistency Check Status..."},       {32865, "Confyra Guide..."},
      {57667, "&Contents...          F1"},           {57664, "About Tessarray Assistant ..."},
      {33019, "SES Download ..."},
  };
  for (auto [id, text] : texts) {
    ASSERT_TRUE(frame.MenuAction(id)) << id;
    EXPECT_EQ(frame.MenuAction(id)->text().toStdString(), text);
    EXPECT_EQ(frame.MenuAction(id)->objectName().toStdString(), "idc" + std::to_string(id));
  }
  for (uint32_t id : {57665u, 57667u, 57664u}) EXPECT_TRUE(clienttest::MenuItemEnabled(frame, id)) << id;
  for (uint32_t id : {32839u, 32865u, 33000u, 32996u}) EXPECT_FALSE(clienttest::MenuItemEnabled(frame, id)) << id;
  clienttest::Idle();
  EXPECT_FALSE(frame.ToolbarAction(32865)->isEnabled());
  EXPECT_FALSE(clienttest::MenuItemShown(frame, 33016)); // never offered
  EXPECT_FALSE(clienttest::MenuItemShown(frame, 33019)); // edition 2 only
  ASSERT_TRUE(Pump([&] { return app->m_pGlobalStatus != nullptr; }));
  EXPECT_TRUE(clienttest::MenuItemEnabled(frame, 57651)); // tile and cascade once windows are there
  EXPECT_EQ(frame.findChild<QToolBar *>("idc59392")->actions().size(), 10);
  EXPECT_TRUE(frame.findChild<QStatusBar *>("idc59393"));
  Stop();

  Seed("", "ruktescl");
  ASSERT_TRUE(Start("", "ruktescl"));
  EXPECT_TRUE(clienttest::MenuItemShown(Frame(), 33019));
}

TEST_F(ShellTest, TheUserOptionBecomesARememberedPair) {
  Seed("");
  StartUp("-user bob pw"); // not the option
  EXPECT_EQ(app->m_rememberedUsers, (std::vector<std::string>{""}));
  Stop();
  StartUp("-h a -U bob pw -u carol pw2");
  EXPECT_EQ(app->m_rememberedUsers, (std::vector<std::string>{"bob", "bob"}));
  EXPECT_EQ(app->m_rememberedPasswords, (std::vector<std::string>{"pw", "pw"}));
  Stop();
  StartUp("-u bob"); // lacking two words: no pair
  EXPECT_EQ(app->m_rememberedUsers.size(), 1u);
}

TEST_F(ShellTest, TheSplashShowsForThreeEditionsAndGoesOnAKeyAClickOrItsTimer) {
  for (const san::BrandRecord &row : san::kBrandRecords) {
    Seed("");
    ASSERT_TRUE(Start("", row.exeBaseName));
    EXPECT_EQ(CSplashWnd::Current() != nullptr, row.code == 0 || row.code == 2 || row.code == 3) << row.exeBaseName;
    Stop();
    ASSERT_TRUE(Pump([] { return CSplashWnd::Current() == nullptr; }));
  }
  Seed("");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(CSplashWnd::Current());
  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
  QApplication::sendEvent(&Frame(), &key);
  EXPECT_FALSE(CSplashWnd::Current());

  CSplashWnd::ShowSplash(&Frame(), 0, true, 0);
  ASSERT_TRUE(CSplashWnd::Current());
  QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::RightButton, Qt::RightButton,
                    Qt::NoModifier);
  QApplication::sendEvent(CSplashWnd::Current(), &click);
  EXPECT_FALSE(CSplashWnd::Current());

  CSplashWnd::ShowSplash(&Frame(), 3, true, 0);
  ASSERT_TRUE(CSplashWnd::Current());
  EXPECT_TRUE(Pump([] { return CSplashWnd::Current() == nullptr; })); // its 300 ms timer
  CSplashWnd::ShowSplash(&Frame(), 4, true, 0); // no bitmap: nothing
  CSplashWnd::ShowSplash(&Frame(), 0, false, 0); // not enabled: nothing
  EXPECT_FALSE(CSplashWnd::Current());
}

TEST_F(ShellTest, TheProgramsIconIsOnItsWindowsAndEveryToolbarButtonIsDrawn) {
  Seed(""); // a free event port
  StartUp();
  ASSERT_TRUE(Pump([&] { return app->LogViewer() != nullptr; }));
  clienttest::ExpectProgramPictures(Frame(), common::ProgramPicture::kSan);
  for (uint32_t id : san::kToolbarItems) {
    if (id == 0) continue;
    const QAction *button = Frame().ToolbarAction(id);
    ASSERT_NE(button, nullptr) << id;
    clienttest::ExpectDrawn(button->icon(), QSize(21, 19), std::to_string(id));
  }
}
