// The Global Status window in kiv2cl's frame over real servers: kivserv
// and kivdrvd on the simulated host on 127.0.0.2, nothing on 127.0.0.4.
// Selecting fills the frame's controller box; a red tile offers a retry, a
// yellow one asks to wait, a double click asks for the controller view,
// and nothing answers the mouse while that view is open; a re-probe
// message probes the server again and refreshes the open controller view.
#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include "clients/host/engine/client_messages.h"
#include "clients/host/shell/bitmaps.h"
#include "clients/host/shell/controller_combo_box.h"
#include "clients/host/shell/global_status_wnd.h"
#include "clients/host/shell/main_menu.h"
#include "clients/host/shell/view_seams.h"
#include "tests/clients/host_shell_tests/shell_fixture.h"
#include "tests/clients/support/probe_peer.h"
#include "tests/clients/host_status_tests/status_fixture.h"
#include "tests/clients/support/user_path.h"

namespace {

using hoststatus::Stack;

constexpr const char *kOffline = "Server: 127.0.0.4\n\nThis server is offline.\nDo you want to retry for connection?";
constexpr const char *kWait =
    "Server: 127.0.0.2\n\nStill trying to connect the server.\nPlease wait until yellow light changes.";

class WindowE2e : public hostshell::ShellTest {
protected:
  void SetUp() override {
    if (Stack::Scenario().empty()) GTEST_SKIP() << "no simulated host in this tree";
    const uint16_t port = clienttest::PortFreeOnAllAddresses();
    stack_.Start({Stack::Scenario(), 0, "127.0.0.2", port});
    ASSERT_FALSE(HasFatalFailure());
    Seed("DATA_PORT=" + std::to_string(port) + "\n[IPSERVERGROUP]\nLab=127.0.0.2;127.0.0.4;\n[IPSERVER]\nLab=\n");
    records.resolve = nullptr; // the real resolver for dotted texts
    app->m_GlobalStatusViewFactory = [this] {
      view_ = new host::CGlobalStatusWnd(*app, records);
      view_->Create();
      return view_;
    };
    StartUp();
    // The frame's command table is made at its creation.
    app->m_Commands.Register(host::cmd::kControllerView, [this] { ++controller_view_commands_; });
  }
  void TearDown() override {
    Stop();
    records.WaitForProbeThreads(10000);
    stack_.Stop();
  }
  QPoint HeaderOf(int i) const { return view_->Grid().BoxOrigin(i) + QPoint(40, 10); }
  void Mouse(QEvent::Type type, QPoint at) {
    QMouseEvent event(type, at, view_->viewport()->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view_->viewport(), &event);
  }
  void Click(QPoint at) {
    Mouse(QEvent::MouseButtonPress, at);
    Mouse(QEvent::MouseButtonRelease, at);
  }

  Stack stack_;
  host::CGlobalStatusWnd *view_ = nullptr;
  int controller_view_commands_ = 0;
};

} // namespace

TEST_F(WindowE2e, TheTilesAnswerByTheirState) {
  ASSERT_EQ(records.GetServerCount(), 2u);
  EXPECT_EQ(records.GetServerState(0), host::CGlobalStatus::kServerOnline);
  EXPECT_EQ(records.GetServerState(1), host::CGlobalStatus::kServerUnreachable);
  // The first online server was selected and filled the frame's box.
  EXPECT_EQ(Frame().GetControllerCombo()->entryCount, records.GetControllers(0).size());
  ASSERT_EQ(Frame().GetControllerCombo()->entryCount, 1u);
  EXPECT_EQ(Frame().GetControllerCombo()->currentIndex(), 0);
  // The window as the frame opened it: a green tile selected, a red one,
  // room for three columns of tiles.
  EXPECT_TRUE(clienttest::SaveOpened(*view_, "host", "CGlobalStatus"));
  EXPECT_EQ(view_->Grid().columns, 3);

  // Red: Retry probes at once (still nobody there, which a box says).
  boxes.ExpectBox(kOffline, plat::IDRETRY);
  boxes.ExpectBox("Server: 127.0.0.4\n\nThis server still does not answer.", plat::IDOK);
  Click(HeaderOf(1));
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(records.GetServerState(1), host::CGlobalStatus::kServerUnreachable);
  EXPECT_EQ(records.Focus(), host::kNoTile);

  // Yellow: the box, and nothing changes.
  records.SetServerState(0, host::CGlobalStatus::kServerConnecting);
  boxes.ExpectBox(kWait, plat::IDOK);
  Click(HeaderOf(0));
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(records.Focus(), host::kNoTile);
  records.SetServerState(0, host::CGlobalStatus::kServerOnline);

  // A double click on the pressed tile asks for the controller view.
  Mouse(QEvent::MouseButtonPress, HeaderOf(0));
  Mouse(QEvent::MouseButtonRelease, HeaderOf(0));
  Mouse(QEvent::MouseButtonDblClick, HeaderOf(0));
  Mouse(QEvent::MouseButtonRelease, HeaderOf(0));
  ASSERT_TRUE(Pump([&] { return controller_view_commands_ == 1; }));

  // While the controller view is open the buttons do nothing.
  auto *placeholder = new host::ControllerViewPlaceholder;
  app->m_ControllerViewWnd = placeholder;
  const std::vector<int32_t> before = records.Selection();
  Click(HeaderOf(1)); // a red tile: no box either
  Mouse(QEvent::MouseButtonDblClick, HeaderOf(0));
  QApplication::processEvents();
  EXPECT_EQ(records.Selection(), before);
  EXPECT_EQ(controller_view_commands_, 1);
  EXPECT_TRUE(boxes.AllExpectedShown());
  delete placeholder;
}

TEST_F(WindowE2e, AReprobeMessageProbesAgainAndRefreshesTheOpenControllerView) {
  auto reprobe = [&](uint32_t server) {
    plat::WindowMessageEvent message(host::WM_REPROBE_SERVER, 0, intptr_t(server << 16));
    QApplication::sendEvent(view_, &message);
  };
  host::ControllerViewPlaceholder placeholder;
  app->m_ControllerViewWnd = &placeholder;
  app->m_CurrentServer = 0;
  reprobe(0);
  EXPECT_EQ(placeholder.refreshes, 1);
  EXPECT_EQ(records.GetServerState(0), host::CGlobalStatus::kServerOnline);
  // Not after a failed load, nor for another server, nor past the end.
  app->m_ControllerLoadFailed = 1;
  reprobe(0);
  app->m_ControllerLoadFailed = 0;
  reprobe(1);
  reprobe(7);
  EXPECT_EQ(placeholder.refreshes, 1);
  EXPECT_EQ(records.GetServerCount(), 2u);

  // The server goes away: the next re-probe shows it offline.
  stack_.Stop();
  reprobe(0);
  EXPECT_EQ(records.GetServerState(0), host::CGlobalStatus::kServerUnreachable);
  EXPECT_EQ(records.GetServerOsName(0), "");
  app->m_ControllerViewWnd = nullptr;
}

// The probed server's tile draws its family's summary item (the tab and
// the plate pictures) on the view's light grey.
TEST_F(WindowE2e, TheTileDrawsTheSummaryItemOnLightGrey) {
  ASSERT_EQ(records.GetServerState(0), host::CGlobalStatus::kServerOnline);
  // Three columns as it opens: room for a third tile.
  ASSERT_EQ(view_->Grid().columns, 3);
  const std::optional<host::CServerStatus> record = records.Record(0);
  ASSERT_TRUE(record);
  ASSERT_EQ(record->summaries[0].controller, 1) << "one array controller";
  const QImage shown = view_->viewport()->grab().toImage();
  const QPoint item = view_->Grid().BoxOrigin(0) + QPoint(50, 23);
  // The tab right of the operating system's name (which may reach two
  // pixels into it), and the plate left of its state box.
  auto same = [&](const QImage &picture, QPoint at, int width, int height) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (shown.pixelColor(at + QPoint(x, y)) != picture.pixelColor(x, y)) return false;
    return true;
  };
  const QImage tab = host::HostBitmap(275), plate = host::HostBitmap(274);
  ASSERT_FALSE(tab.isNull() || plate.isNull());
  EXPECT_TRUE(same(tab.copy(2, 0, tab.width() - 2, tab.height()), item + QPoint(2, 0), tab.width() - 2, tab.height()));
  EXPECT_TRUE(same(plate, item + QPoint(8, 0), 7, plate.height()));
  // No third tile: the background.
  EXPECT_EQ(shown.pixelColor(view_->Grid().BoxOrigin(2) + QPoint(20, 20)), QColor(192, 192, 192));
}
