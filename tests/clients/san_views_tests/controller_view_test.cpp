// The client as its main() builds it (no connection, engine or hook set
// by the test) over two simulated servers on 127.0.0.1 and .2: a double
// click on a server opens its controller window; a drive failed on the
// simulated host reaches the window through kivevent and reloads it; the
// controller combo's other controller reloads it too; Controller View
// closes it. The retry of an offline server, the wait box, a server
// without controllers of the family, and the View toggles.
#include <QComboBox>
#include <QMdiSubWindow>
#include <QMdiArea>
#include <QScrollBar>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "clients/san/card/card_window.h"
#include "clients/san/link/controller_description.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/shell/command_ids.h"
#include "clients/san/shell/controller_combo.h"
#include "clients/san/shell/list_output_frame.h"
#include "clients/san/shell/main_frame.h"
#include "tests/clients/san_views_tests/views_fixture.h"
#include "tests/clients/support/user_path.h"
#include "tests/events/daemon_process.h"
#include "tests/events/sim_rig.h"

using namespace viewtest;
using namespace std::chrono_literals;
namespace cmd = san::cmd;

namespace {

// The default scenario without its external controllers.
std::string InternalOnly(const kivtest::TempDir &dir) {
  nlohmann::json scenario = nlohmann::json::parse(std::ifstream(ServerStack::Scenario()));
  nlohmann::json internal = nlohmann::json::array();
  for (const auto &c : scenario["controllers"])
    if (c.value("interface", "") == "internal") internal.push_back(c);
  scenario["controllers"] = internal;
  scenario.erase("pairs");
  scenario.erase("sg_disks");
  const std::string path = dir.file("internal.json");
  std::ofstream(path) << scenario.dump(2);
  return path;
}

class ControllerView : public ViewsTest {
protected:
  // Two default hosts, and a third with the internal controller only.
  void SetUp() override {
    if (ServerStack::Scenario().empty()) GTEST_SKIP() << "no simulated host in this tree";
    port_ = PortFreeOnAllAddresses();
    const std::string scenarios[] = {ServerStack::Scenario(), ServerStack::Scenario(), InternalOnly(dir)};
    for (int i = 0; i < 3; ++i) {
      ServerStack::Stack stack;
      stack.scenario = scenarios[i];
      stack.address = "127.0.0." + std::to_string(i + 1);
      stack.port = port_;
      stacks_[i].Start(stack);
      ASSERT_FALSE(HasFatalFailure());
    }
  }
  void TearDown() override {
    if (kivevent_) kivevent_->stop();
    Stop(); // the client's connections close first
    for (ServerStack &s : stacks_) s.Stop();
  }
  // The client on the group, the administrator's pair from its command line.
  void Open(const std::string &hosts) {
    SeedGroups(port_, {"Lab=" + hosts}, "Lab");
    StartUp(std::string("-u ") + ServerStack::kAdmin + " " + stacks_[0].password);
    ASSERT_TRUE(WaitProbed());
  }
  san::CCardSplitter *Window() { return dynamic_cast<san::CCardSplitter *>(app->m_pControllerWnd.data()); }
  std::string Title() { return Window() ? Window()->windowTitle().toStdString() : ""; }
  // The user chooses command id from the frame's menu.
  bool Run(uint32_t id) { return clienttest::ChooseMenuItem(Frame(), id); }

  uint16_t port_ = 0;
  ServerStack stacks_[3];
  std::unique_ptr<evtest::ProgramGroup> kivevent_;
};

} // namespace

TEST_F(ControllerView, ADoubleClickOpensTheServersWindowWhichEventsAndTheComboReload) {
  Open("127.0.0.1;127.0.0.2;");
  ASSERT_EQ(View().ServerCount(), 2);
  // .2 has passwords of its own: the command line's pair is refused there.
  boxes.ExpectDialog("dialog170", [sign_on = SignOnScript(ServerStack::kAdmin, stacks_[1].password)](QDialog &d) {
    EXPECT_TRUE(clienttest::SaveOpened(d, "san", "CSignOnDlg"));
    return sign_on(d);
  });
  DoubleClick(1);
  ASSERT_TRUE(PumpFor([&] { return Window() != nullptr; }, 20s)) << testing::PrintToString(boxes.Dialogs());
  EXPECT_TRUE(Window()->isVisible());
  // The window opens at the size its content needs within the frame: the
  // whole cage, no scroll bars; its picture is the window as it opened.
  {
    san::CCardSplitter &w = *Window();
    san::CCardView &view = *w.cardView;
    EXPECT_FALSE(view.horizontalScrollBar()->isVisible());
    EXPECT_FALSE(view.verticalScrollBar()->isVisible());
    EXPECT_GE(view.viewport()->width(), view.Model().contentWidth);
    EXPECT_GE(view.viewport()->height(), view.Model().contentHeight);
    EXPECT_TRUE(Frame().MdiArea()->rect().contains(w.geometry())) << "inside the MDI area";
    EXPECT_TRUE(clienttest::SaveOpened(w, "san", "CCardSplitter"));
  }
  EXPECT_EQ(app->m_nServer, 1);
  const uint8_t first = Record(1).display[0].number;
  EXPECT_EQ(app->m_nController, first);
  EXPECT_NE(Title().find("127.0.0.2, Controller-" + std::to_string(first)), std::string::npos) << Title();
  EXPECT_NE(Title().find(ServerStack::kAdmin), std::string::npos) << Title();
  EXPECT_GT(san::TheControllerDescription().ReloadedDeviceCount, 0);
  // Open, the check mark shows it; Sign On and the groups wait for its end.
  EXPECT_TRUE(clienttest::MenuItemChecked(Frame(), cmd::kControllerView));
  EXPECT_FALSE(clienttest::MenuItemEnabled(Frame(), cmd::kSignOn));
  clienttest::Idle();
  EXPECT_FALSE(Frame().GetGroupCombo()->isEnabled());

  // The combo's other controller: the window shows it.
  QComboBox &combo = *Frame().GetControllerCombo();
  ASSERT_EQ(combo.count(), 2);
  const uint8_t second = Record(1).display[1].number;
  ASSERT_TRUE(clienttest::ChooseComboItem(combo, 1));
  EXPECT_EQ(app->m_nController, second);
  EXPECT_NE(Title().find("Controller-" + std::to_string(second)), std::string::npos) << Title();

  // Controller View closes a visible window, and opens it again.
  ASSERT_TRUE(Run(cmd::kControllerView));
  ASSERT_TRUE(PumpFor([&] { return Window() == nullptr; }, 10s));
  ASSERT_TRUE(Run(cmd::kControllerView));
  ASSERT_TRUE(PumpFor([&] { return Window() != nullptr; }, 20s));
  EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes()[0].text;
}

TEST_F(ControllerView, AFailedDriveReachesTheOpenWindowThroughKivevent) {
  ASSERT_TRUE(evtest::built("kivevent"));
  Open("127.0.0.1;");
  DoubleClick(0);
  ASSERT_TRUE(PumpFor([&] { return Window() != nullptr; }, 20s));
  const uint32_t before = san::DeviceCell(0, 1).display_kind;
  kivevent_ = std::make_unique<evtest::ProgramGroup>(
      "kivevent",
      std::vector<std::string>{"-g", std::to_string(stacks_[0].ipc_port()), "-s", "1", "-k", "1", "-e",
                               std::to_string(app->Listener()->ListeningPort()), "-i", "1", "-h", "127.0.0.1"},
      dir.path());
  ASSERT_EQ(stacks_[0].SimCtl({"fail", "san0a", "0", "1"}), 0);
  // The event's redraw reloads the window: the drive is drawn dead.
  EXPECT_TRUE(PumpFor([&] { return san::DeviceCell(0, 1).display_kind != before; }, 60s))
      << kivevent_->err() << " kind " << before;
}

TEST_F(ControllerView, OfflinePendingAndControllerlessServers) {
  Open("127.0.0.3;127.0.0.1;");
  ASSERT_EQ(View().ServerCount(), 2);
  // Offline (as the probe found it a moment ago): Cancel leaves it; a
  // Retry that finds it answering keeps it current (the second server, so
  // a fall back to the first shows).
  Click(1);
  Record(1).probeState = san::kProbeOffline;
  const std::string offline = "Server: 127.0.0.1\n\nThis server is offline.\nDo you want to retry for connection?";
  boxes.ExpectBox(offline, plat::IDCANCEL);
  ASSERT_TRUE(Run(cmd::kControllerView));
  EXPECT_EQ(Record(1).probeState, san::kProbeOffline);
  EXPECT_EQ(app->m_nServer, 1);
  boxes.ExpectBox(offline, plat::IDRETRY);
  ASSERT_TRUE(Run(cmd::kControllerView));
  EXPECT_EQ(Record(1).probeState, san::kProbeOnline);
  EXPECT_EQ(app->m_nServer, 1);
  EXPECT_EQ(app->Context().current_server_address, Address("127.0.0.1"));
  EXPECT_EQ(Window(), nullptr);
  // Pending: the wait box, nothing opens.
  Record(1).probeState = san::kProbePending;
  boxes.ExpectBox("Server: 127.0.0.1\n\nStill trying to connect the server.\nPlease wait until yellow light changes.",
                  plat::IDOK);
  ASSERT_TRUE(Run(cmd::kControllerView));
  EXPECT_EQ(Window(), nullptr);
  EXPECT_TRUE(boxes.AllExpectedShown());

  // The internal controller only: No disconnects; Yes rescans, finds
  // none of the family and disconnects too.
  Click(0);
  ASSERT_EQ(app->m_nServer, 0);
  boxes.ExpectDialog("dialog170", SignOnScript(ServerStack::kAdmin, stacks_[2].password));
  const std::string rescan = "Cannot find any controller on this server. Do you want to Rescan the server?";
  boxes.ExpectBox(rescan, plat::IDNO);
  ASSERT_TRUE(Run(cmd::kControllerView));
  EXPECT_EQ(app->Connection().Socket(), -1);
  auto scans = [&] {
    const std::string log = stacks_[2].ServerLog();
    size_t n = 0;
    for (size_t at = log.find("cmd 0xc "); at != std::string::npos; at = log.find("cmd 0xc ", at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(scans(), 0u) << "No sends nothing more";
  boxes.ExpectBox(rescan, plat::IDYES);
  ASSERT_TRUE(Run(cmd::kControllerView));
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(app->Connection().Socket(), -1);
  EXPECT_EQ(Window(), nullptr);
  // The rescan (12), then the controller list (1), as kivserv logs them.
  EXPECT_TRUE(PumpFor([&] { return scans() == 1; }, 10s)) << stacks_[2].ServerLog();
  const std::string log = stacks_[2].ServerLog();
  EXPECT_NE(log.find("cmd 0x1 ", log.find("cmd 0xc ")), std::string::npos);
}

TEST_F(ControllerView, TheViewItemsHideShowAndRemakeTheirViews) {
  Open("127.0.0.1;");
  QWidget *status = View().parentWidget();
  ASSERT_TRUE(status->isVisible());
  ASSERT_TRUE(Run(cmd::kGlobalStatusView));
  EXPECT_FALSE(status->isVisible());
  EXPECT_FALSE(clienttest::MenuItemChecked(Frame(), cmd::kGlobalStatusView));
  ASSERT_TRUE(Run(cmd::kGlobalStatusView));
  EXPECT_TRUE(status->isVisible());
  // The title bar's close only hides the Global Status view.
  status->close();
  EXPECT_FALSE(status->isVisible());
  ASSERT_TRUE(Run(cmd::kGlobalStatusView));
  EXPECT_TRUE(status->isVisible());

  // The viewer's close hides it; its item shows it again.
  san::CListOutputFrame *viewer = app->LogViewer();
  ASSERT_NE(viewer, nullptr);
  viewer->parentWidget()->close();
  QCoreApplication::processEvents();
  EXPECT_FALSE(viewer->isVisible());
  ASSERT_TRUE(Run(cmd::kLogViewer));
  ASSERT_EQ(app->LogViewer(), viewer);
  EXPECT_TRUE(viewer->isVisible());
  EXPECT_TRUE(viewer->parentWidget()->isVisible());
  EXPECT_TRUE(clienttest::MenuItemChecked(Frame(), cmd::kLogViewer));
  ASSERT_TRUE(Run(cmd::kLogViewer));
  EXPECT_FALSE(app->LogViewer()->isVisible());
}
