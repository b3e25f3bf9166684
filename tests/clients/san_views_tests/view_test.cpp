// The Global Status view: its grid and keys, selection by mouse, the
// double click, the retry of an offline server, the outcome popups and the
// Bad Data Block Warning, the silence event, state boxes, and pictures of
// the view, the controller combo and the popups.
#include <QPainter>
#include <QTreeWidget>
#include <algorithm>
#include <deque>
#include <optional>
#include <gtest/gtest.h>

#include "clients/san/client_messages.h"
#include "clients/san/shell/command_ids.h"
#include "clients/san/shell/controller_combo.h"
#include "clients/san/shell/list_output_frame.h"
#include "clients/san/shell/main_frame.h"
#include "clients/san/state_box.h"
#include "clients/san/shell/status_popups.h"
#include "tests/clients/support/text_fit_check.h"
#include "tests/clients/san_views_tests/program_fixture.h"
#include "tests/clients/san_views_tests/views_fixture.h"
#include "tests/clients/support/silent_server.h"
#include "tests/clients/support/user_path.h"

using namespace viewtest;
using namespace std::chrono_literals;
using san::CGlobalStatus;

namespace {

// A group of n servers from 127.0.0.first on, nobody listening, all probed.
class Grid : public ViewsTest {
protected:
  void TearDown() override {
    Stop(); // the client's connections close first
    for (ServerStack &s : stacks_) s.Stop();
  }
  void Load(int n, int first = 20) {
    port_ = PortFreeOnAllAddresses();
    std::string group = "Lab=";
    for (int i = 0; i < n; ++i) group += "127.0.0." + std::to_string(first + i) + ";";
    SeedGroups(port_, {group}, "Lab");
    StartUp();
    ASSERT_TRUE(WaitProbed());
  }
  // Server stacks on 127.0.0.first .. first+n-1 of the data port, one
  // simulated host (the default scenario) behind them all.
  void StartStacks(int n, int first = 1) {
    if (ServerStack::Scenario().empty()) GTEST_SKIP() << "no simulated host in this tree";
    if (port_ == 0) port_ = PortFreeOnAllAddresses();
    for (int i = 0; i < n; ++i) {
      ServerStack::Stack stack;
      if (!stacks_.empty()) {
        stack.scenario = "";
        stack.daemon_port = stacks_.front().ipc_port();
      }
      stack.address = "127.0.0." + std::to_string(first + i);
      stack.port = port_;
      stacks_.emplace_back().Start(stack);
      ASSERT_FALSE(HasFatalFailure());
    }
  }
  // rukcl on the group's entries (the data port's), probed until only the
  // servers of silent are still pending.
  void StartOn(const std::vector<std::string> &entries, const std::vector<int> &silent = {}) {
    if (port_ == 0) port_ = PortFreeOnAllAddresses();
    std::string group = "Lab=";
    for (const std::string &e : entries) group += e + ";";
    SeedGroups(port_, {group}, "Lab");
    StartUp();
    ASSERT_TRUE(PumpFor(
        [&] {
          for (int i = 0; i < View().ServerCount(); ++i)
            if (Record(i).probeState == san::kProbePending && std::count(silent.begin(), silent.end(), i) == 0)
              return false;
          return true;
        },
        30s));
  }
  std::vector<int> Selected() {
    std::vector<int> ids;
    for (uint32_t id : View().Selection()) ids.push_back(int(id >> 16));
    return ids;
  }
  void Post(uint32_t message, uintptr_t wparam, intptr_t lparam) {
    plat::PostWindowMessage(&View(), message, wparam, lparam);
    QCoreApplication::processEvents();
  }
  uint16_t port_ = 0;
  std::deque<ServerStack> stacks_;
};

} // namespace

TEST(StatusGridLayout, ColumnsRowsAndKeys) {
  const san::StatusGrid g = san::StatusGrid::Compute(320, 300, 7);
  EXPECT_EQ(g.columns, 2);
  EXPECT_EQ(g.columnWidth, 160);
  EXPECT_EQ(g.rows, 4);
  EXPECT_EQ(g.contentHeight, 484);
  EXPECT_EQ(g.scrollRange, (484 - 300) / 15 + 1);
  EXPECT_EQ(san::StatusGrid::Compute(100, 600, 3).columns, 1);
  EXPECT_EQ(san::StatusGrid::Compute(320, 600, 7).scrollRange, 0);
  EXPECT_EQ(g.BoxOrigin(3), QPoint(160, 121));
  struct Move {
    int key, from, to;
  };
  const Move moves[] = {{Qt::Key_Right, 6, 0}, {Qt::Key_Right, 2, 3}, {Qt::Key_Left, 0, 6}, {Qt::Key_Left, 4, 3},
                        {Qt::Key_Up, 1, 6},    {Qt::Key_Up, 0, 6},    {Qt::Key_Up, 5, 3},   {Qt::Key_Down, 4, 6},
                        {Qt::Key_Down, 5, 6},  {Qt::Key_Down, 6, 0},  {Qt::Key_Space, 1, -1}};
  for (const Move &m : moves) EXPECT_EQ(san::KeyMove(m.key, m.from, 7, 2), m.to) << m.key << " from " << m.from;
}

// Six servers that answer; the view maximized by a double click on its
// title bar, so that all show.
TEST_F(Grid, ClicksAndKeysSelect) {
  StartStacks(6);
  ASSERT_FALSE(HasFatalFailure());
  StartOn({"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6"});
  ASSERT_FALSE(HasFatalFailure());
  for (int i = 0; i < 6; ++i) ASSERT_EQ(Record(i).probeState, san::kProbeOnline) << i;
  QWidget &sub = *View().parentWidget(); // the MDI sub-window
  clienttest::DoubleClick(sub, QPoint(sub.width() / 2, (sub.height() - sub.contentsRect().height()) / 2));
  ASSERT_TRUE(Pump([&] { return sub.isMaximized(); }));
  for (int i = 0; i < 6; ++i)
    ASSERT_TRUE(View().viewport()->rect().contains(View().Grid().BoxOrigin(i) + QPoint(20, 10)))
        << "server " << i << " is hidden in " << View().viewport()->width() << "x" << View().viewport()->height();
  Click(2);
  EXPECT_EQ(Selected(), (std::vector<int>{2}));
  EXPECT_EQ(app->m_nServer, 2);
  EXPECT_EQ(app->Context().current_server_address, Address("127.0.0.3"));
  Click(5, Qt::ShiftModifier);
  EXPECT_EQ(Selected(), (std::vector<int>{2, 3, 4, 5}));
  Click(5); // the anchor itself: nothing changes
  EXPECT_EQ(Selected(), (std::vector<int>{2, 3, 4, 5}));
  Click(1);
  Click(5);
  Click(2, Qt::ShiftModifier);
  EXPECT_EQ(Selected(), (std::vector<int>{5, 2, 3, 4}));
  Click(0, Qt::ControlModifier);
  EXPECT_EQ(Selected(), (std::vector<int>{5, 2, 3, 4, 0}));
  EXPECT_EQ(Record(1).selected, 0u);
  EXPECT_EQ(Record(0).selected, 1u);

  // Keys move from the last selected, whatever the columns: Left from the
  // first wraps to the last, Right from the last to the first, Up from the
  // first row to the last server.
  clienttest::PressKey(View(), Qt::Key_Left);
  EXPECT_EQ(Selected(), (std::vector<int>{5}));
  EXPECT_EQ(Record(0).selected, 0u);
  clienttest::PressKey(View(), Qt::Key_Right);
  EXPECT_EQ(Selected(), (std::vector<int>{0}));
  clienttest::PressKey(View(), Qt::Key_Up);
  EXPECT_EQ(Selected(), (std::vector<int>{5}));
}

// The double click opens the server's controller window by its command;
// while the window is open the mouse selects nothing, and a double click
// on the focused server signs on (no second window).
TEST_F(ProgramTest, WithTheControllerWindowOpenTheMouseSelectsNothingAndADoubleClickSignsOn) {
  group = "Lab=127.0.0.1;127.0.0.63;"; // the second server is offline
  StartProgram(kivtest::source_dir() + "/etc/scenarios/units.json");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(View().ServerCount(), 2);
  OpenControllerWindow();
  const QPointer<QObject> window = app->m_pControllerWnd;
  auto selected = [&] {
    std::vector<int> servers;
    for (uint32_t id : View().Selection()) servers.push_back(int(id >> 16));
    return servers;
  };
  const std::vector<int> before = selected();
  Click(1);
  EXPECT_EQ(selected(), before);
  boxes.ExpectDialog("dialog170", Cancel());
  DoubleClick(0);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(boxes.Dialogs());
  QCoreApplication::processEvents();
  EXPECT_EQ(app->m_pControllerWnd, window) << "the same window, no second one";
}

// localhost has no server when rukcl probes it, 127.0.0.30 takes the
// connection and never answers, and "lab host 8" names no host; then
// localhost's server starts.
TEST_F(Grid, AnOfflineServerCanBeRetriedAndAPendingOneAsksToWait) {
  if (ServerStack::Scenario().empty()) GTEST_SKIP() << "no simulated host in this tree";
  port_ = PortFreeOnAllAddresses();
  clienttest::SilentServer silent(Address("127.0.0.30"), port_);
  StartOn({"localhost", "127.0.0.30", "lab host 8"}, {1});
  ASSERT_FALSE(HasFatalFailure());
  // Each probe's outcome reaches the view by a message from its thread:
  // wait for localhost's, not only for the silent server's accept.
  ASSERT_TRUE(PumpFor([&] { return silent.Accepted() == 1 && Record(0).probeState == san::kProbeOffline; }, 30s))
      << Record(0).probeState << " accepted " << silent.Accepted();
  ASSERT_EQ(Record(1).probeState, san::kProbePending);
  const std::string offline = "Server: localhost\n\nThis server is offline.\nDo you want to retry for connection?";
  boxes.ExpectBox(offline, plat::IDCANCEL);
  Click(0);
  EXPECT_EQ(View().CurrentSelection(), -1);
  // A retry the server does not answer says so.
  boxes.ExpectBox(offline, plat::IDRETRY);
  boxes.ExpectBox("Server: localhost\n\nThis server still does not answer.", plat::IDOK);
  Click(0);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(boxes.Boxes().size());
  EXPECT_EQ(Record(0).probeState, san::kProbeOffline);
  EXPECT_EQ(View().CurrentSelection(), -1);
  // An entry that names no host is shown, and asked about, by its own text.
  EXPECT_EQ(View().GetServerName(2), "lab host 8");
  boxes.ExpectBox("Server: lab host 8\n\nThis server is offline.\nDo you want to retry for connection?",
                  plat::IDCANCEL);
  Click(2);
  EXPECT_TRUE(boxes.AllExpectedShown());
  StartStacks(1);
  ASSERT_FALSE(HasFatalFailure());
  boxes.ExpectBox(offline, plat::IDRETRY);
  Click(0);
  EXPECT_EQ(Record(0).probeState, san::kProbeOnline);
  EXPECT_EQ(View().CurrentSelection(), 0);
  EXPECT_EQ(Selected(), (std::vector<int>{0}));
  EXPECT_EQ(Record(0).classSummary[0].number, 2) << "the default host's QRCs";

  boxes.ExpectBox("Server: 127.0.0.30\n\nStill trying to connect the server.\nPlease wait until yellow light changes.",
                  plat::IDOK);
  Click(1);
  EXPECT_TRUE(boxes.AllExpectedShown());
}

// With a server in the group that never answers, the frame shows the view
// (the server pending) before the first probes are waited on: the view's
// first picture comes before the load's wait sleeps at all.
TEST_F(Grid, TheViewIsPaintedBeforeTheFirstProbesAreAwaited) {
  port_ = PortFreeOnAllAddresses();
  clienttest::SilentServer silent(Address("127.0.0.31"), port_);
  class FirstPicture : public QObject {
  public:
    explicit FirstPicture(plat::FakeClock &clock) : clock_(clock) {}
    std::optional<size_t> sleeps; // the clock's sleeps when the view was first painted
  protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
      if (event->type() == QEvent::Paint && !sleeps && dynamic_cast<CGlobalStatus *>(watched->parent()))
        sleeps = clock_.Sleeps().size();
      return false;
    }
  private:
    plat::FakeClock &clock_;
  } first(clock);
  QCoreApplication::instance()->installEventFilter(&first);
  StartOn({"127.0.0.31"}, {0});
  const bool painted = PumpFor([&] { return first.sleeps.has_value(); }, 10s);
  QCoreApplication::instance()->removeEventFilter(&first);
  ASSERT_TRUE(painted);
  EXPECT_EQ(*first.sleeps, 0u) << "the load waited before the view was painted";
  EXPECT_EQ(Record(0).probeState, san::kProbePending);
}

TEST_F(Grid, OutcomesShowInCountedPopupsAndBadBlocksListNewestFirst) {
  Load(2);
  app->RecordServerName(Address("127.0.0.20"), "alpha");
  Post(san::WM_CC_FAILED_WITH_ERRORS, 2, 0);
  san::CMessagePopupDlg *check = View().CheckPopup();
  ASSERT_TRUE(check);
  EXPECT_EQ(check->messageText,
            "alpha [Controller-0]:\n\nConsistency check has failed due to errors on Logical Drive 2.  See error table.");
  EXPECT_EQ(check->windowTitle().toStdString(), "Consistency Check Message");
  Post(san::WM_CC_COMPLETED, 1, 1 << 16 | 3);
  Post(san::WM_CC_CANCELLED, 4, 99 << 16 | 1); // no such server: no name
  EXPECT_EQ(View().CheckPopup(), check);
  EXPECT_EQ(check->windowTitle().toStdString(), "Consistency Check Message # 3");
  EXPECT_EQ(check->messageText, " [Controller-1]:\n\nConsistency check was cancelled on Logical Drive 4.");
  EXPECT_TRUE(clienttest::SaveOpened(*check, "san", "CMessagePopupDlg"));

  Post(san::WM_REBUILD_SOURCE_FAILED, 0x0102, 0);
  ASSERT_TRUE(View().RebuildPopup());
  EXPECT_EQ(View().RebuildPopup()->messageText,
            "alpha [Controller-0]:\n\nRebuild has failed on Channel:1 / Target:2  due to errors on source drive.  "
            "See error table.");
  Post(san::WM_REBUILD_COMPLETED, 0x0003, 0);
  EXPECT_EQ(View().RebuildPopup()->windowTitle().toStdString(), "Rebuild Message # 2");
  View().RebuildPopup()->close(); // its close box: the next message starts afresh
  ASSERT_TRUE(PumpFor([&] { return View().RebuildPopup() == nullptr; }, 5s));
  Post(san::WM_REBUILD_CANCELLED, 0x0004, 0);
  ASSERT_TRUE(View().RebuildPopup());
  EXPECT_TRUE(View().RebuildPopup()->isVisible());
  EXPECT_EQ(View().RebuildPopup()->windowTitle().toStdString(), "Rebuild Message");
  EXPECT_EQ(View().RebuildPopup()->messageText,
            "alpha [Controller-0]:\n\nRebuild was cancelled on Channel:0 / Target:4.");

  for (int drive : {1, 2, 3}) Post(san::WM_BAD_DATA_BLOCKS, uintptr_t(drive), 0 << 16 | 5);
  san::CBadDataBlockDlg *bad = View().BadDataDialog();
  ASSERT_TRUE(bad);
  ASSERT_EQ(bad->List()->topLevelItemCount(), 3);
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(bad->List()->topLevelItem(row)->text(0).toStdString(), "alpha");
    EXPECT_EQ(bad->List()->topLevelItem(row)->text(1).toStdString(), "5");
    EXPECT_EQ(bad->List()->topLevelItem(row)->text(2).toStdString(), std::to_string(3 - row));
  }
  // As it opens: every column whole ("Logical Drive" too), side by side.
  EXPECT_TRUE(clienttest::SaveOpened(*bad, "san", "CBadDataBlockDlg"));
  QTreeWidget *list = bad->List();
  EXPECT_LE(list->columnWidth(0) + list->columnWidth(1) + list->columnWidth(2), list->viewport()->width());

  // A re-probe of a server past the list is ignored.
  Post(san::WM_REPROBE_SERVER, 12, 7 << 16);
  EXPECT_EQ(View().ServerCount(), 2);
}

TEST_F(Grid, ASilentServerGetsOneLostConnectionEvent) {
  Load(1);
  san::CServerStatus &s = Record(0);
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_addr.s_addr = Address("127.0.0.20");
  View().NoteEventArrival(0, peer);
  ASSERT_EQ(s.lastEventTime, uint32_t(clock.WallSeconds()));
  clock.Step(601 * 1000);
  // The made-up event names no controller type: it goes to the log file.
  auto lost = [&] {
    const std::string log = kivtest::read_file(app->LogSettings().file_name);
    int n = 0;
    for (size_t at = 0; (at = log.find("Lost connection to server, or server is down.", at)) != std::string::npos; ++at)
      ++n;
    return n;
  };
  for (int tick = 0; tick < 31; ++tick) View().OnTimer();
  QCoreApplication::processEvents();
  EXPECT_EQ(lost(), 1);
  EXPECT_EQ(s.lastEventTime, 0u);
  clock.Step(1000 * 1000);
  for (int tick = 0; tick < 62; ++tick) View().OnTimer();
  QCoreApplication::processEvents();
  EXPECT_EQ(lost(), 1);
}

TEST(StateBox, ColoursOfEachState) {
  auto centre = [](int state) {
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    san::DrawStateBox(p, QRect(2, 2, 30, 13), state);
    p.end();
    return std::pair{image.pixelColor(8, 8), image.pixelColor(3, 3)};
  };
  EXPECT_EQ(centre(0).first, QColor(0, 255, 0));
  EXPECT_EQ(centre(1).first, QColor(255, 255, 0));
  EXPECT_EQ(centre(1).second, QColor(192, 192, 192)); // outside the disc
  EXPECT_EQ(centre(3).first, QColor(255, 0, 0));      // the cross
  EXPECT_EQ(centre(4).first, QColor(192, 192, 192));  // empty
}

TEST_F(Grid, TheSystemNameStaysOnTheServerPictureSelectedOrNot) {
  StartStacks(2);
  ASSERT_FALSE(HasFatalFailure());
  StartOn({"127.0.0.1", "127.0.0.2"});
  ASSERT_FALSE(HasFatalFailure());
  san::CServerStatus &server = Record(0);
  ASSERT_EQ(server.probeState, san::kProbeOnline);
  ASSERT_EQ(server.osName, "Linux");
  const QPoint origin = View().Grid().BoxOrigin(0);
  // The name plate's inside right of the state light, left of the class
  // plate's tab at x = 50.
  const QRect area = QRect(16, 20, 33, 13).translated(origin);
  // A click selects the first server (the one found online first starts
  // selected, whichever answered first); a click on the second takes it
  // out of the selection.
  for (int selected : {1, 0}) {
    Click(selected ? 0 : 1);
    ASSERT_EQ(server.selected, uint32_t(selected));
    // The picture without the name, to find what the name draws.
    server.osName = "";
    const QImage without = View().viewport()->grab().toImage();
    server.osName = "Linux";
    const QImage with = View().viewport()->grab().toImage();
    int changed = 0;
    QRect drawn;
    for (int y = 0; y < with.height(); ++y)
      for (int x = 0; x < with.width(); ++x)
        if (with.pixel(x, y) != without.pixel(x, y)) {
          ++changed;
          drawn |= QRect(x, y, 1, 1);
        }
    EXPECT_GT(changed, 20) << "selected " << selected << ": the name is drawn";
    // On the plate, readable, and whole: a name cut at the area's edge would touch it.
    EXPECT_GE(clienttest::ContrastRatio(with, drawn, without.pixelColor(drawn.center())), 4.5) << selected;
    EXPECT_TRUE(area.adjusted(1, 0, -1, 0).contains(drawn))
        << "selected " << selected << ": drawn in (" << drawn.left() << ", " << drawn.top() << ") to ("
        << drawn.right() << ", " << drawn.bottom() << ") of (" << area.left() << ", " << area.top() << ") to ("
        << area.right() << ", " << area.bottom() << ")";
  }
}

// An online server with a healthy pair (localhost), one that never
// answers, and one with nobody listening; the online one clicked.
TEST_F(Grid, PicturesOfTheViewAndTheCombo) {
  StartStacks(1);
  ASSERT_FALSE(HasFatalFailure());
  clienttest::SilentServer silent(Address("127.0.0.2"), port_);
  StartOn({"localhost", "127.0.0.2", "127.0.0.3"}, {1});
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(Record(0).probeState, san::kProbeOnline);
  ASSERT_EQ(Record(0).displayCount, 2u);
  ASSERT_EQ(Record(1).probeState, san::kProbePending);
  ASSERT_EQ(Record(2).probeState, san::kProbeOffline);
  Click(0);
  ASSERT_EQ(app->m_nServer, 0);
  EXPECT_TRUE(clienttest::SaveOpened(*View().parentWidget(), "san", "CGlobalStatus"));
  san::CControllerCombo &combo = *Frame().GetControllerCombo();
  EXPECT_EQ(combo.entryCount, 2);
  EXPECT_EQ(combo.count(), 2);
  ASSERT_TRUE(Pump([&] {
    clienttest::Idle();
    return combo.isEnabled();
  })) << "the controller combo stays grey";
  ASSERT_TRUE(clienttest::ChooseComboItem(combo, 1));
  EXPECT_TRUE(clienttest::SaveOpened(combo, "san", "CControllerCombo"));
  QImage item(240, 16, QImage::Format_RGB32);
  QPainter p(&item);
  combo.DrawItem(p, item.rect(), 1, true, false);
  p.end();
  EXPECT_EQ(item.pixelColor(30, 14), QColor(230, 170, 30)); // the second of a pair: its band below
  EXPECT_EQ(item.pixelColor(30, 1), QColor(30, 50, 110));
}
