// The Global Status window as kiv2cl's frame opens it over a group of five
// servers: the simulated host on the first and the last, nothing listening
// on the three between (probed offline). The tiles in three columns, hit
// tests as the view scrolls, the arrow keys and Shift and Ctrl clicks, the
// timer's blinking, beeps and silence report, and the picture of the
// tiles as the View menu opens the window again.
#include <QApplication>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <algorithm>
#include <gtest/gtest.h>

#include "clients/host/shell/global_status_wnd.h"
#include "clients/host/shell/list_output_frame.h"
#include "clients/host/shell/main_menu.h"
#include "clients/platform/clock.h"
#include "tests/clients/host_shell_tests/program_fixture.h"
#include "tests/clients/support/user_path.h"

namespace {

namespace cmd = host::cmd;

class GlobalStatusOfFive : public hostshell::HostProgram {
protected:
  void SetUp() override {
    if (Scenario().empty()) GTEST_SKIP() << "no simulated host in this tree";
    StartProgramOn({Scenario(), "", "", "", Scenario()});
  }
  host::CGlobalStatusWnd &Window() { return *View(); }
  std::vector<int> SelectedServers() {
    std::vector<int> out;
    for (int32_t code : records.Selection()) out.push_back(int(host::ServerOfTile(code)));
    return out;
  }
  // A point of tile i's header, on the viewport as it is scrolled now.
  QPoint HeaderOf(int i) {
    return Window().Grid().BoxOrigin(i) + QPoint(40, 10) -
           QPoint(0, Window().verticalScrollBar()->value() * common::StatusGrid::kScrollStep);
  }
  void ClickTile(int i, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    clienttest::Click(*Window().viewport(), HeaderOf(i), modifiers);
    QApplication::processEvents();
  }
};

} // namespace

TEST_F(GlobalStatusOfFive, ArrowKeysMoveTheSelectionByTheKeyTable) {
  ASSERT_EQ(Window().Grid().columns, 3);
  ClickTile(0);
  ASSERT_EQ(SelectedServers(), (std::vector<int>{0}));
  // A walk through every move of the key table: key, then where it lands.
  const struct {
    int key, to;
  } walk[] = {
      {Qt::Key_Left, 4}, {Qt::Key_Right, 0}, {Qt::Key_Right, 1}, {Qt::Key_Up, 4},
      {Qt::Key_Down, 1}, {Qt::Key_Right, 2}, {Qt::Key_Up, 4},    {Qt::Key_Left, 3},
      {Qt::Key_Up, 0},   {Qt::Key_Down, 3},  {Qt::Key_Left, 2},  {Qt::Key_Down, 4},
  };
  int from = 0;
  for (const auto &step : walk) {
    clienttest::PressKey(Window(), step.key);
    EXPECT_EQ(SelectedServers(), (std::vector<int>{step.to})) << "from " << from << " key " << step.key;
    EXPECT_EQ(app->m_CurrentServer, step.to);
    from = step.to;
  }
  // Other keys change nothing.
  clienttest::PressKey(Window(), Qt::Key_A);
  EXPECT_EQ(SelectedServers(), (std::vector<int>{4}));
}

TEST_F(GlobalStatusOfFive, ShiftAndCtrlClicksExtendTheSelection) {
  ClickTile(0);
  EXPECT_EQ(SelectedServers(), (std::vector<int>{0}));
  ClickTile(4, Qt::ShiftModifier); // after the last: up to the hit
  EXPECT_EQ(SelectedServers(), (std::vector<int>{0, 1, 2, 3, 4}));
  ClickTile(4); // the last selected: nothing changes
  EXPECT_EQ(SelectedServers(), (std::vector<int>{0, 1, 2, 3, 4}));
  ClickTile(0); // a plain click starts again
  EXPECT_EQ(SelectedServers(), (std::vector<int>{0}));
  ClickTile(4);
  ClickTile(0, Qt::ShiftModifier); // before the last: from the hit up to before it
  EXPECT_EQ(SelectedServers(), (std::vector<int>{4, 0, 1, 2, 3}));
  EXPECT_EQ(records.Record(2).value_or(host::CServerStatus{}).selected, 1);
  ClickTile(4);
  ClickTile(0, Qt::ControlModifier);
  EXPECT_EQ(SelectedServers(), (std::vector<int>{4, 0}));
  EXPECT_EQ(records.Record(2).value_or(host::CServerStatus{}).selected, 0);
  EXPECT_TRUE(boxes.AllExpectedShown()) << "no offline tile was pressed";
}

TEST_F(GlobalStatusOfFive, AnOfflineTileOffersARetryThatFindsItStillOffline) {
  ClickTile(0);
  boxes.ExpectBox("Server: 127.0.0.3\n\nThis server is offline.\nDo you want to retry for connection?", plat::IDRETRY);
  boxes.ExpectBox("Server: 127.0.0.3\n\nThis server still does not answer.", plat::IDOK);
  ClickTile(1);
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(records.GetServerState(1), host::CGlobalStatus::kServerUnreachable);
  EXPECT_EQ(SelectedServers(), (std::vector<int>{0})) << "the offline server is not selected";
}

TEST_F(GlobalStatusOfFive, HitTestsFollowTheScrollAndTheTileParts) {
  host::CGlobalStatusWnd &view = Window();
  const common::StatusGrid &grid = view.Grid();
  EXPECT_EQ(view.HitTest(grid.BoxOrigin(1) + QPoint(10, 5)), host::TileOf(1));   // header
  EXPECT_EQ(view.HitTest(grid.BoxOrigin(1) + QPoint(20, 100)), host::TileOf(1)); // picture
  EXPECT_EQ(view.HitTest(grid.BoxOrigin(1) + QPoint(100, 60)), host::kNoTile);   // no family box drawn there
  EXPECT_EQ(view.HitTest(grid.BoxOrigin(4) + QPoint(5, 4)), host::TileOf(4));    // second row, second column
  EXPECT_EQ(view.HitTest(grid.BoxOrigin(5) + QPoint(10, 5)), host::kNoTile);     // past the last server
  // The online server's family box answers like its header.
  EXPECT_EQ(view.HitTest(grid.BoxOrigin(0) + QPoint(60, 23 + 5)), host::TileOf(0));

  // The view holds one row more than the tiles fill: Page Down scrolls it.
  ASSERT_GT(grid.scrollRange, 0);
  clienttest::PressKey(view, Qt::Key_PageDown);
  const int offset = view.verticalScrollBar()->value() * common::StatusGrid::kScrollStep;
  ASSERT_EQ(view.verticalScrollBar()->value(), std::min(8, grid.scrollRange)) << "a page is eight steps";
  EXPECT_EQ(view.HitTest(grid.BoxOrigin(3) + QPoint(10, 2) - QPoint(0, offset)), host::TileOf(3));
  EXPECT_EQ(view.HitTest(grid.BoxOrigin(4) + QPoint(20, 100) - QPoint(0, offset)), host::TileOf(4));
  EXPECT_EQ(view.HitTest(grid.BoxOrigin(5) + QPoint(10, 5) - QPoint(0, offset)), host::kNoTile);
}

TEST_F(GlobalStatusOfFive, TimerTicksBlinkBeepAndReportSilenceOnce) {
  host::CGlobalStatusWnd &view = Window();
  int beeps = 0;
  view.SetBeep([&] { ++beeps; });
  // Blinking: the offline bar flips every tick, the connecting bar every
  // third. The ticks are the timer's own handler, run here one by one.
  std::vector<bool> fast, slow;
  for (int i = 0; i < 8; ++i) {
    view.OnTimer();
    fast.push_back(view.BarColour(host::CGlobalStatus::kServerUnreachable) != 0xFFFFFF);
    slow.push_back(view.BarColour(host::CGlobalStatus::kServerConnecting) != 0xFFFFFF);
    EXPECT_EQ(view.BarColour(host::CGlobalStatus::kServerOnline), 0x00FF00u);
  }
  // From wherever the running timer left the phases.
  for (size_t i = 0; i + 1 < fast.size(); ++i) EXPECT_NE(fast[i], fast[i + 1]) << i;
  for (size_t i = 0; i + 3 < slow.size(); ++i) EXPECT_NE(slow[i], slow[i + 3]) << i;
  EXPECT_EQ(std::count(slow.begin(), slow.begin() + 6, true), 3);
  EXPECT_EQ(beeps, 0); // the alarm is off

  // One beep in five ticks while the alarm is on.
  host::TheAlarm().Raise({1, "127.0.0.2", "", "alarm"});
  for (int i = 0; i < 20; ++i) view.OnTimer();
  host::TheAlarm().Reset();
  EXPECT_EQ(beeps, 4);
}

TEST_F(GlobalStatusOfFive, ASilentServerGetsExactlyOneReportWithin31Ticks) {
  host::CGlobalStatusWnd &view = Window();
  plat::FakeClock clock;
  app->m_Clock = &clock;
  const int timeout = app->m_Settings.server_timeout;
  ASSERT_GT(timeout, 0);
  // The Log Viewer opened from the View menu.
  if (app->LogViewer() == nullptr || !app->LogViewer()->isVisible()) Choose(cmd::kLogViewer);
  host::CListOutputFrame *viewer = app->LogViewer();
  ASSERT_NE(viewer, nullptr);
  const size_t before = viewer->ListControl()->Model().Rows().size();
  auto reports = [&] {
    QApplication::processEvents();
    return viewer->ListControl()->Model().Rows().size() - before;
  };
  // An event arrived from the last server (what event arrival notes).
  sockaddr_in sender{};
  sender.sin_family = AF_INET;
  sender.sin_addr.s_addr = clienttest::Address("127.0.0.6");
  records.NoteServerEvent(4, sender);
  for (int i = 0; i < 31; ++i) view.OnTimer(); // not silent long enough
  EXPECT_EQ(reports(), 0u);
  clock.Step(uint64_t(timeout + 1) * 1000);
  for (int i = 0; i < 31; ++i) view.OnTimer();
  EXPECT_EQ(reports(), 1u);
  EXPECT_EQ(records.Record(4).value_or(host::CServerStatus{}).last_event_time, 0);
  clock.Step(uint64_t(timeout + 1) * 1000);
  for (int i = 0; i < 62; ++i) view.OnTimer(); // no new event: no new report
  EXPECT_EQ(reports(), 1u);
  // A new event arms the check again.
  records.NoteServerEvent(4, sender);
  clock.Step(uint64_t(timeout + 1) * 1000);
  for (int i = 0; i < 31; ++i) view.OnTimer();
  EXPECT_EQ(reports(), 2u);
  app->m_Clock = nullptr;
}

// Closed by its title bar, the window is opened again by View > Global
// Status View: the five tiles, the first and last green with their
// controller families, three red, the first selected.
TEST_F(GlobalStatusOfFive, TheWindowOpensAgainFromTheViewMenuWithItsTiles) {
  auto *sub = qobject_cast<QMdiSubWindow *>(Window().parentWidget());
  ASSERT_NE(sub, nullptr);
  ASSERT_TRUE(clienttest::CloseByTitleBar(*sub));
  ASSERT_TRUE(Pump([&] { return !sub->isVisible(); }));
  ASSERT_FALSE(clienttest::MenuItemChecked(Frame(), cmd::kGlobalStatusView));
  Choose(cmd::kGlobalStatusView);
  ASSERT_TRUE(Pump([&] { return Window().isVisible(); }));
  EXPECT_EQ(View(), &Window()) << "the same window, shown again";
  EXPECT_EQ(SelectedServers(), (std::vector<int>{0}));
  for (int i : {1, 2, 3}) EXPECT_EQ(records.GetServerState(size_t(i)), host::CGlobalStatus::kServerUnreachable);
  EXPECT_TRUE(clienttest::SaveOpened(Window(), "host", "CGlobalStatus-offline"));
}
