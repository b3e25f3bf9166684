// The clients' shared half of the main frame on small tables: the menu with
// a pop-up inside another, separators, check marks and the brand's names;
// the toolbar's buttons and tips; the status bar; commands run through the
// router from items, buttons and keys; the close the client refuses; the
// window messages; the placement; and the toolbar's group list.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <array>
#include <gtest/gtest.h>

#include "clients/common/shell/mdi_frame.h"
#include "clients/common/shell/toolbar_combos.h"
#include "clients/common/files/window_record.h"
#include "tests/clients/support/client_test_support.h"

namespace {

// Builds a main frame from small constant tables and checks what comes out: menu, toolbar, status
// bar, keys and close handling. The command ids tie the tables together: one id names a menu row,
// a toolbar button, a key and the handler in the router, so an action triggered anywhere reaches
// the same handler. A frame subclass records the hooks it receives, and the fixture owns the
// router that the frame refers to. The remaining tests need no such frame: they check window
// placement on plain windows and rectangles, and the group list on a bare combo box.
constexpr uint32_t kOpen = 32839, kWizard = 32865, kAbout = 57664, kView = 32851, kFlash = 33010, kHelp = 57670;

constexpr std::array<const char *, 3> kTitles = {"&File", "&Administration", "&Help"};
// Each row gives the pop-up it belongs to, its command id and its text; id 0 makes a separator.
// "Advanced Functions..." is not among kTitles, so its row calls for a pop-up inside another one.
constexpr std::array<common::MenuItemRecord, 6> kMenu = {{
    {"&File", kOpen, "&Open Configuration...   Ctrl+O"},
    {"&File", 0, ""},
    {"&File", kView, "&Global Status View..."},
    {"&Administration", kWizard, "&Confyra..."},
    {"Advanced Functions...", kFlash, "&Flash Utility..."},
    {"&Help", kAbout, "About %s ..."},
}};
// Zeros are separators here too. The one at the end is what LastSeparator has to return.
constexpr std::array<uint32_t, 4> kToolbar = {kWizard, 0, kOpen, 0};
// kHelp appears in this table only, so it has a key but neither a menu item nor a toolbar tip.
constexpr std::array<common::AcceleratorRecord, 1> kKeys = {{{"F1", kHelp}}};
constexpr std::array<uint32_t, 1> kCheckable = {kView};

// The brand's names replace parts of the table texts: wizard_name turns "&Confyra..." into
// "Confyra Guide..." in the menu and "Confyra Guide" on the toolbar, and product_title fills the
// %s of the About item. submenu_parent says which top-level menu takes the pop-up that kTitles
// lacks.
common::FrameTables Tables() {
  common::FrameTables tables{kTitles, kMenu, kToolbar, kKeys};
  tables.checkable = kCheckable;
  tables.submenu_parent = "&Administration";
  tables.wizard_id = kWizard;
  tables.wizard_name = "Confyra Guide";
  tables.product_title = "Tessarray";
  return tables;
}

// Records what the shared frame passes to its client through the virtual hooks, so that tests can
// compare it. It refuses to close until a test sets may_close, and counts each request so that a
// test can wait for one to arrive.
class TestFrame : public common::MdiFrame {
public:
  explicit TestFrame(common::CommandRouter &commands) {
    CreateFrame("Title", Tables(), commands, [](uint32_t) { return QIcon(); });
  }
  bool OnClose() override {
    ++closes;
    return may_close;
  }
  using common::MdiFrame::LastSeparator;

  bool may_close = false;
  int closes = 0;
  std::vector<QString> opened;
  std::vector<uint32_t> messages;

protected:
  void OnMenuOpen(QMenu *, const QString &title) override { opened.push_back(title); }
  void OnWindowMessage(uint32_t message) override { messages.push_back(message); }
};

// Gives the actions' texts in order with "-" for a separator, so that a whole menu or toolbar
// compares in one step.
std::vector<std::string> Texts(const QList<QAction *> &actions) {
  std::vector<std::string> texts;
  for (QAction *a : actions) texts.push_back(a->isSeparator() ? "-" : a->text().toStdString());
  return texts;
}

// The router is declared before the frame that takes a reference to it, and the destructor deletes
// the frame while the router still exists. The QPointer turns null when a closed frame has deleted
// itself, so the delete then does nothing.
struct FrameTest : ::testing::Test {
  common::CommandRouter commands;
  std::vector<uint32_t> ran;
  QPointer<TestFrame> frame = new TestFrame(commands);

  // Registers a handler that only notes its id; ran thus keeps the order in which commands were
  // run.
  void Handle(uint32_t id) {
    commands.Register(id, [this, id] { ran.push_back(id); });
  }
  ~FrameTest() override { delete frame.data(); }
};

} // namespace

TEST_F(FrameTest, TheMenuFollowsTheTablesWithTheBrandsNames) {
  EXPECT_EQ(frame->objectName(), "CMainFrame");
  EXPECT_EQ(frame->windowTitle(), "Title");
  EXPECT_EQ(frame->MdiArea()->objectName(), "mdiClient");
  EXPECT_EQ(Texts(frame->menuBar()->actions()), (std::vector<std::string>{"&File", "&Administration", "&Help"}));
  const QList<QAction *> bar = frame->menuBar()->actions();
  EXPECT_EQ(Texts(bar[0]->menu()->actions()),
            (std::vector<std::string>{"&Open Configuration...   Ctrl+O", "-", "&Global Status View..."}));
  // The pop-up the titles do not name opens inside its parent.
  EXPECT_EQ(Texts(bar[1]->menu()->actions()), (std::vector<std::string>{"Confyra Guide...", "Advanced Functions..."}));
  EXPECT_EQ(Texts(bar[1]->menu()->actions()[1]->menu()->actions()), (std::vector<std::string>{"&Flash Utility..."}));
  EXPECT_EQ(frame->MenuAction(kAbout)->text(), "About Tessarray ...");
  // Object names are "idc" followed by the decimal command id, which lets findChild reach an item
  // by its id.
  EXPECT_EQ(frame->MenuAction(kFlash)->objectName(), "idc33010");
  EXPECT_TRUE(frame->MenuAction(kView)->isCheckable());
  EXPECT_FALSE(frame->MenuAction(kOpen)->isCheckable());
  EXPECT_EQ(frame->MenuAction(kHelp), nullptr);

  // Every pop-up, the inner one too, tells the client it opens.
  for (QAction *top : bar) emit top->menu()->aboutToShow();
  emit bar[1]->menu()->actions()[1]->menu()->aboutToShow();
  EXPECT_EQ(frame->opened,
            (std::vector<QString>{"&File", "&Administration", "&Help", "Advanced Functions..."}));
}

TEST_F(FrameTest, TheToolbarAndStatusBarCarryTheFrameworksIdsAndLook) {
  QToolBar *toolbar = frame->findChild<QToolBar *>("idc59392");
  ASSERT_EQ(toolbar, frame->ToolBar());
  EXPECT_FALSE(toolbar->isMovable());
  // The tip comes from the menu row with the same id, without the ampersand and the key text:
  // "&Open Configuration...   Ctrl+O" gives "Open Configuration...".
  EXPECT_EQ(Texts(toolbar->actions()), (std::vector<std::string>{"Confyra Guide", "-", "Open Configuration...", "-"}));
  EXPECT_EQ(frame->LastSeparator(), toolbar->actions().back());
  EXPECT_EQ(frame->ToolbarAction(kOpen)->objectName(), "idc32839");
  EXPECT_EQ(toolbar->widgetForAction(frame->ToolbarAction(kOpen))->size(), QSize(28, 26));
  EXPECT_EQ(common::ToolbarTip(kHelp, Tables()), ""); // no item

  QStatusBar *status = frame->findChild<QStatusBar *>("idc59393");
  ASSERT_TRUE(status);
  const QList<QLabel *> panes = status->findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
  ASSERT_EQ(panes.size(), 2);
  EXPECT_EQ(panes[0]->text(), "Ready");
  EXPECT_EQ(panes[0]->minimumWidth(), 200);
  EXPECT_EQ(panes[1]->text(), "");
}

TEST_F(FrameTest, ItemsButtonsAndKeysRunTheirCommandsWhileTheRouterHasThem) {
  // The frame was built before any handler was registered, so the router has to be asked at the
  // moment of the trigger and not while the menu is made.
  frame->MenuAction(kOpen)->trigger();
  EXPECT_TRUE(ran.empty()); // no handler: nothing runs
  Handle(kOpen);
  Handle(kHelp);
  frame->MenuAction(kOpen)->trigger();
  frame->ToolbarAction(kOpen)->trigger();
  QAction *key = nullptr;
  // The accelerator is an action of the frame itself and not of a menu, so it is searched for by
  // its shortcut.
  for (QAction *action : frame->actions())
    if (action->shortcut() == QKeySequence(Qt::Key_F1)) key = action;
  ASSERT_TRUE(key);
  EXPECT_EQ(key->shortcutContext(), Qt::WindowShortcut);
  key->trigger();
  // The menu item and the toolbar button each ran kOpen once, then the key ran kHelp.
  EXPECT_EQ(ran, (std::vector<uint32_t>{kOpen, kOpen, kHelp}));
}

TEST_F(FrameTest, TheCloseAsksTheClientAndWindowMessagesReachIt) {
  frame->show();
  // The message is posted, not sent, so OnClose runs only once the event loop has turned.
  plat::PostWindowMessage(frame, plat::WM_CLOSE);
  ASSERT_TRUE(clienttest::WaitUntil([&] {
    QApplication::processEvents();
    return frame->closes == 1;
  }));
  EXPECT_TRUE(frame->isVisible()); // refused: the frame stays
  plat::PostWindowMessage(frame, 0x404);
  ASSERT_TRUE(clienttest::WaitUntil([&] {
    QApplication::processEvents();
    return !frame->messages.empty();
  }));
  // Only 0x404 is listed: WM_CLOSE went to OnClose and was not passed on as a window message as
  // well.
  EXPECT_EQ(frame->messages, (std::vector<uint32_t>{0x404}));

  // Allowed: the frame goes (it is deleted on close).
  frame->may_close = true;
  frame->close();
  ASSERT_TRUE(clienttest::WaitUntil([&] {
    // processEvents does not carry out deferred deletions by itself, so they are sent explicitly
    // until the QPointer turns null.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return frame.isNull();
  }));
}

TEST(FramePlacement, RestoresTheRectangleAndSavesTheShowStateWithTheNormalOne) {
  QMainWindow window;
  common::WindowRecord record{"default_frame", 10, 20, 640, 480, 2};
  // The show state is returned for the caller to apply, here 2 for maximized; the window itself
  // only gets its rectangle. The record's name is overwritten with "not_used".
  EXPECT_EQ(common::RestorePlacement(window, record), 2);
  EXPECT_EQ(record.name, "not_used");
  EXPECT_EQ(window.geometry(), QRect(10, 20, 640, 480));
  for (int state : {0, 1, 2}) {
    common::ShowWithState(window, state);
    // The window system may change the state some time after the call, so saving waits until the
    // window reports it.
    ASSERT_TRUE(clienttest::WaitUntil([&] {
      QApplication::processEvents();
      return window.isMinimized() == (state == 1) && window.isMaximized() == (state == 2);
    })) << state;
    common::WindowRecord saved;
    common::SavePlacement(window, saved);
    // The rectangle stays 10, 20, 640 by 480 in all three states, since a minimized or maximized
    // window is saved with its normal geometry.
    EXPECT_EQ(saved, (common::WindowRecord{"", 10, 20, 640, 480, state})) << state;
  }
  record.show = 3; // outside 0-2: no show state
  EXPECT_EQ(common::RestorePlacement(window, record), std::nullopt);
}

// A placement from the settings is brought onto the screens: onto the one
// it overlaps most (else the first, the primary), shrunk to it where larger.
TEST(FramePlacement, ARectangleOffEveryScreenComesOntoOne) {
  // The second screen ends at x = 1024 + 1920 = 2944 and y = 1080, so a 400 by 400 window over its
  // corner moves to 2944 - 400 = 2544 and 1080 - 400 = 680. The window at x = 900, 600 wide, has
  // 124 columns on the first screen and 476 on the second, and so goes to the second.
  const QRect left(0, 0, 1024, 768), right(1024, 0, 1920, 1080);
  const std::vector<QRect> two{left, right};
  struct Case {
    QRect want;
    QRect fitted;
    const char *why;
  } cases[] = {
      {QRect(20, 20, 600, 420), QRect(20, 20, 600, 420), "inside the first: as it is"},
      {QRect(1100, 50, 800, 600), QRect(1100, 50, 800, 600), "inside the second: as it is"},
      {QRect(30000, 30000, 600, 420), QRect(424, 348, 600, 420), "off every screen: the first, at its far corner"},
      {QRect(-32767, -32767, 600, 420), QRect(0, 0, 600, 420), "far up and left: the first's corner"},
      {QRect(900, 100, 600, 400), QRect(1024, 100, 600, 400), "mostly on the second: moved into it"},
      {QRect(10, 10, 32767, 32767), QRect(1024, 0, 1920, 1080), "larger than both: the whole of the one it overlaps most"},
      {QRect(2800, 900, 400, 400), QRect(2544, 680, 400, 400), "over the second's corner: pulled in"},
  };
  for (const Case &c : cases) EXPECT_EQ(common::FitOnScreens(c.want, two), c.fitted) << c.why;
  EXPECT_EQ(common::FitOnScreens(QRect(5, 6, 7, 8), {}), QRect(5, 6, 7, 8)) << "no screens known";

  // The frame restored far off the screen the program shows on.
  QMainWindow window;
  common::WindowRecord record{"default_frame", 30000, 30000, 640, 480, 0};
  common::RestorePlacement(window, record);
  EXPECT_TRUE(window.screen()->availableGeometry().contains(window.geometry()))
      << window.geometry().x() << "," << window.geometry().y();
  // Only the position changes: a window that fits the screen keeps its size.
  EXPECT_EQ(window.geometry().size(), QSize(640, 480));
}

TEST(ToolbarGroupList, ListsAllServersThenTheGroupsAndSelectsTheCurrentOnesOwnItem) {
  QComboBox combo;
  common::ServerGroupTable table;
  // The middle group is empty, without even a name, and gets no item: two groups and "All Servers"
  // make three. "Lab2" stands before "Lab" so that a match by prefix would select the wrong one.
  table.groups = {{"Lab2", "beta"}, {}, {"Lab", "alpha"}};
  table.current_group = {"Lab"};
  common::FillGroupCombo(combo, table);
  ASSERT_EQ(combo.count(), 3);
  EXPECT_EQ(combo.itemText(0), "All Servers");
  EXPECT_EQ(combo.itemText(1), "Lab2");
  EXPECT_EQ(combo.currentText(), "Lab"); // not "Lab2"
  table.current_group.clear();
  // Filling again replaces the old items, so the count stays at three. Without a current group
  // nothing is selected, not even "All Servers".
  common::FillGroupCombo(combo, table);
  EXPECT_EQ(combo.count(), 3);
  EXPECT_EQ(combo.currentIndex(), -1);
}
