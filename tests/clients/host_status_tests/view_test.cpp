// The Global Status window without a server behind it: the grid, hit
// tests, keys and clicks on five tiles in three columns, the timer's
// blinking, beeps and silence report, and the picture of its tiles.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <gtest/gtest.h>

#include "clients/host/shell/list_output_frame.h"
#include "clients/host/shell/global_status_wnd.h"
#include "tests/clients/host_status_tests/status_fixture.h"

using namespace hoststatus;

namespace {

class ViewTest : public StatusTest {
protected:
  ViewTest() {
    for (int i = 0; i < 5; ++i) {
      const std::string address = "127.0.0." + std::to_string(20 + i);
      app.m_ServerNames.Record(Address(address), "server" + std::to_string(i));
      Add(address);
    }
    // Three columns, two rows shown of the content's one row more.
    view.resize(3 * 155 + view.verticalScrollBar()->sizeHint().width() + 2 * view.frameWidth() + 10, 180);
    view.show();
    QApplication::processEvents();
  }
  int32_t LastSelected() const { return list.Selection().empty() ? -1 : list.Selection().back(); }
  // The centre of tile i's header, in viewport coordinates.
  QPoint HeaderOf(int i) const {
    return view.Grid().BoxOrigin(i) + QPoint(60, 10) -
           QPoint(0, view.verticalScrollBar()->value() * common::StatusGrid::kScrollStep);
  }
  void Click(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent press(QEvent::MouseButtonPress, at, view.viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      modifiers);
    QApplication::sendEvent(view.viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, view.viewport()->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, modifiers);
    QApplication::sendEvent(view.viewport(), &release);
  }
  void Key(int key) {
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(&view, &release);
  }
  std::vector<int> SelectedServers() const {
    std::vector<int> out;
    for (int32_t code : list.Selection()) out.push_back(int(host::ServerOfTile(code)));
    return out;
  }

  host::CGlobalStatusWnd view{app, list};
};

} // namespace

TEST_F(ViewTest, ArrowKeysMoveTheSelectionByTheKeyTable) {
  ASSERT_EQ(view.Grid().columns, 3);
  struct Case {
    int from, key, to;
  } cases[] = {
      {1, Qt::Key_Up, 4},   {2, Qt::Key_Up, 4},    {4, Qt::Key_Down, 1}, {2, Qt::Key_Down, 4},
      {0, Qt::Key_Left, 4}, {4, Qt::Key_Right, 0}, {3, Qt::Key_Up, 0},   {1, Qt::Key_Right, 2},
  };
  for (const Case &c : cases) {
    list.ClearSelection();
    list.SelectTile(host::TileOf(size_t(c.from)));
    Key(c.key);
    EXPECT_EQ(SelectedServers(), (std::vector<int>{c.to})) << c.from << " key " << c.key;
    EXPECT_EQ(app.m_CurrentServer, c.to);
  }
  // Other keys, or no selection, change nothing.
  Key(Qt::Key_A);
  EXPECT_EQ(SelectedServers().size(), 1u);
  list.ClearSelection();
  Key(Qt::Key_Up);
  EXPECT_TRUE(list.Selection().empty());
}

TEST_F(ViewTest, ShiftAndCtrlClicksExtendTheSelection) {
  Click(HeaderOf(1));
  EXPECT_EQ(SelectedServers(), (std::vector<int>{1}));
  Click(HeaderOf(4), Qt::ShiftModifier);
  EXPECT_EQ(SelectedServers(), (std::vector<int>{1, 2, 3, 4}));
  Click(HeaderOf(0)); // a plain click starts again
  EXPECT_EQ(SelectedServers(), (std::vector<int>{0}));
  Click(HeaderOf(3), Qt::ControlModifier);
  EXPECT_EQ(SelectedServers(), (std::vector<int>{0, 3}));
  Click(HeaderOf(1), Qt::ShiftModifier); // before the last: from the hit up to before it
  EXPECT_EQ(SelectedServers(), (std::vector<int>{0, 3, 1, 2}));
  EXPECT_EQ(Record(2).selected, 1);
  EXPECT_EQ(Record(4).selected, 0);
}

TEST_F(ViewTest, HitTestsFollowTheScrollAndTheTileParts) {
  EXPECT_EQ(view.HitTest(QPoint(10, 5)), host::TileOf(0));     // header
  EXPECT_EQ(view.HitTest(QPoint(20, 100)), host::TileOf(0));   // picture
  EXPECT_EQ(view.HitTest(QPoint(100, 60)), host::kNoTile);     // no family box drawn there
  EXPECT_EQ(view.HitTest(QPoint(160, 125)), host::TileOf(4));  // second row, second column
  EXPECT_EQ(view.HitTest(QPoint(330, 125)), host::kNoTile);    // past the last server
  ASSERT_GT(view.Grid().scrollRange, 0);
  view.verticalScrollBar()->setValue(2); // 30 pixels down
  EXPECT_EQ(view.HitTest(QPoint(10, 121 - 30 + 2)), host::TileOf(3));
  EXPECT_EQ(view.HitTest(QPoint(10, 0)), host::TileOf(0)); // picture of tile 0 at 30
}

TEST_F(ViewTest, TimerTicksBlinkBeepAndReportSilenceOnce) {
  int beeps = 0;
  view.SetBeep([&] { ++beeps; });
  // Blinking: the offline bar every tick, the connecting bar once in four.
  std::vector<bool> fast, slow;
  for (int i = 0; i < 8; ++i) {
    view.OnTimer();
    fast.push_back(view.BarColour(host::CGlobalStatus::kServerUnreachable) != 0xFFFFFF);
    slow.push_back(view.BarColour(host::CGlobalStatus::kServerConnecting) != 0xFFFFFF);
    EXPECT_EQ(view.BarColour(host::CGlobalStatus::kServerOnline), 0x00FF00u);
  }
  EXPECT_EQ(fast, (std::vector<bool>{false, true, false, true, false, true, false, true}));
  EXPECT_EQ(slow, (std::vector<bool>{true, true, false, false, false, true, true, true}));
  EXPECT_EQ(beeps, 0); // the alarm is off

  // One beep in five ticks while the alarm is on.
  host::TheAlarm().Raise({1, "server0", "", "alarm"});
  for (int i = 0; i < 20; ++i) view.OnTimer();
  host::TheAlarm().Reset();
  EXPECT_EQ(beeps, 4);
}

TEST_F(ViewTest, ASilentServerGetsExactlyOneReportWithin31Ticks) {
  plat::FakeClock clock;
  app.m_Clock = &clock;
  app.m_Settings.server_timeout = 65;
  app.m_LogSettings = {false, false, ""};
  app.m_PlatformFlag = 0; // senders by their address
  std::unique_ptr<host::CListOutputFrame> viewer(app.CreateLogViewer());
  auto rows = [&] {
    QApplication::processEvents();
    return viewer->ListControl()->Model().Rows().size();
  };
  sockaddr_in sender{};
  sender.sin_family = AF_INET;
  sender.sin_addr.s_addr = Address("127.0.0.21");
  list.NoteServerEvent(1, sender);
  for (int i = 0; i < 31; ++i) view.OnTimer(); // not silent long enough
  EXPECT_EQ(rows(), 0u);
  clock.Step(66 * 1000);
  for (int i = 0; i < 31; ++i) view.OnTimer();
  EXPECT_EQ(rows(), 1u);
  EXPECT_EQ(Record(1).last_event_time, 0);
  clock.Step(66 * 1000);
  for (int i = 0; i < 62; ++i) view.OnTimer(); // no new event: no new report
  EXPECT_EQ(rows(), 1u);
  // A new event arms the check again.
  list.NoteServerEvent(1, sender);
  clock.Step(66 * 1000);
  for (int i = 0; i < 31; ++i) view.OnTimer();
  EXPECT_EQ(rows(), 2u);
  app.m_Clock = nullptr;
}

TEST_F(ViewTest, TheTilesInThreeStatesOneSelected) {
  list.SetServerState(0, host::CGlobalStatus::kServerOnline);
  list.SetServerState(1, host::CGlobalStatus::kServerConnecting);
  list.SetServerState(2, host::CGlobalStatus::kServerUnreachable);
  // The first server's probe found two controller families.
  auto result = std::make_unique<host::CServerStatus>(Record(0));
  result->os_name = "Linux";
  result->count = 3;
  result->summaries[0].controller = 2;
  result->summaries[0].kind = 1;
  result->summaries[1].controller = 1;
  result->summaries[1].type_code = 1;
  result->summaries[1].kind = 2;
  {
    std::lock_guard<std::mutex> hold(host::ProbeResults().lock);
    host::ProbeResults().records.push_back(std::move(result));
    list.MergeProbeResults();
  }
  list.SetServerSystemName(3, "Linux");
  list.SelectTile(host::TileOf(3));
  EXPECT_EQ(view.HitTest(QPoint(60, 23 + 25 + 5)), host::TileOf(0)); // the second family box
}
