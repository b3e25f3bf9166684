// The Target ID view over the units scenario's controller (firmware 7.40:
// LUNs 0, 1 and 5 on target 0:0, a tape at 0:1): the daemon's walk reaches
// every LUN, the view loads them up to the next target; and in the frame
// main() builds, the controller view opens it for a multi-LUN device, its
// cells and double-clicks.
#include <QCoreApplication>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPointer>
#include <fstream>

#include "clients/host/card/card_view.h"
#include "clients/host/engine/client_messages.h"
#include "clients/host/card/lun_view.h"
#include "tests/clients/host_view_tests/view_fixture.h"
#include "tests/clients/host_windows_tests/windows_program.h"
#include "tests/clients/support/user_path.h"
#include "tests/clients/support/real_server.h"
#include "tests/support/process.h"

namespace hostwindows {
namespace {

using namespace host;

std::string UnitsScenario() { return kivtest::source_dir() + "/etc/scenarios/units.json"; }

std::vector<int> Present(const LunViewModel &m) {
  std::vector<int> luns;
  for (size_t i = 0; i < m.items.size(); ++i)
    if (m.items[i].present) luns.push_back(int(i));
  return luns;
}

class TargetIdView : public hostview::ViewTest {
protected:
  std::string ScenarioFile() override { return UnitsScenario(); }
  void SetUp() override {
    ViewTest::SetUp();
    if (HasFatalFailure()) return;
    DescribeController(connection, 0, 0x728);
  }
};

TEST_F(TargetIdView, TheDaemonsWalkReachesEveryLunOfATarget) {
  CardViewModel model(app, connection);
  ASSERT_EQ(model.Create({13, 6}), 0) << ::testing::PrintToString(BoxTexts());
  EXPECT_EQ(model.data.highest_lun[0], 5) << "0:0 answers LUNs 0, 1 and 5";
  EXPECT_EQ(model.data.highest_lun[1], 0) << "the tape";
}

TEST_F(TargetIdView, LoadStopsAtTheHighestLunAndAtTheNextTarget) {
  struct Case {
    int highest;
    std::vector<int> luns;
  } cases[] = {{15, {0, 1, 5}}, {20, {0, 1, 5}}, {1, {0, 1}}, {0, {0}}};
  for (const Case &c : cases) {
    LunViewModel m;
    m.highest_lun = c.highest;
    EXPECT_EQ(m.LoadLuns(connection, true), int(c.luns.size())) << "highest " << c.highest;
    EXPECT_EQ(Present(m), c.luns) << "highest " << c.highest;
    EXPECT_LE(m.CellsShown(), 16);
  }
  LunViewModel m;
  m.highest_lun = 15;
  m.LoadLuns(connection, true);
  EXPECT_EQ(m.items[5].channel, 0) << "the target";
  EXPECT_EQ(m.items[5].target, 5) << "the LUN";
  EXPECT_EQ(m.items[5].size, 4194304u >> 11);
  EXPECT_EQ(m.items[5].state, 1) << "an unconfigured disk";
  // A failing first request leaves every cell empty.
  connection.Disconnect();
  boxes.on_unexpected = [](const std::string &) {};
  EXPECT_EQ(m.LoadLuns(connection, true), 0);
  EXPECT_TRUE(Present(m).empty());
}

// The frame main() builds over the units scenario's controller: a double
// click on the multi-LUN device opens its Target ID view, on the tape its
// summary.
class TargetIdWindow : public WindowsProgram {
protected:
  // The units scenario's first controller as a host controller: the
  // host client lists only those.
  std::string Scenario() override {
    nlohmann::json c = nlohmann::json::parse(std::ifstream(UnitsScenario()))["controllers"][0];
    c["type"] = 20;
    return WriteControllers(nlohmann::json::array({c}));
  }
  void BeforeView() override { NoAssistantOffer(); }
  CLunView *Luns() { return dynamic_cast<CLunView *>(app->m_TargetIdView.data()); }
  // The Target ID view of 0:0, opened by a double click on its cell.
  CLunView *OpenTargetIdView() {
    DoubleClickDevice(0, 0);
    EXPECT_TRUE(Pump([&] { return Luns() && Luns()->isVisible(); })) << ::testing::PrintToString(BoxTexts());
    return Luns();
  }
};

TEST_F(TargetIdWindow, TheTapeOpensItsSummaryAndTheMultiLunDeviceItsView) {
  std::string caption;
  boxes.ExpectDialog("CDeviceSummaryDlg", [&](QDialog &d) {
    caption = d.windowTitle().toStdString();
    EXPECT_TRUE(clienttest::Press(d, "Close"));
    return d.result();
  });
  DoubleClickDevice(0, 1);
  EXPECT_TRUE(boxes.AllExpectedShown()) << ::testing::PrintToString(boxes.Dialogs());
  EXPECT_EQ(caption, "Tape Device Information (Channel:0 Target:1 Lun:0)");

  CLunView *luns = OpenTargetIdView();
  ASSERT_NE(luns, nullptr);
  EXPECT_TRUE(clienttest::SaveOpened(*luns->parentWidget(), "host", "CLunView"));
  EXPECT_EQ(luns->Model().highest_lun, 5);
  EXPECT_EQ(luns->windowTitle(), "Target ID View (Channel-0)") << "not the frame's name for it";
  EXPECT_EQ(luns->parentWidget()->pos(), QPoint(0, 0));
  EXPECT_EQ(Present(luns->Model()), (std::vector<int>{0, 1, 5}));
  const ViewRect &area = luns->Model().lun_area;
  const int x0 = area.left + 16, y0 = area.top + 19;
  struct Case {
    int dx, dy, lun;
  } cases[] = {{5, 2, 0}, {5, 16 + 2, 1}, {5, 32 + 2, -1}, {5, 5 * 16 + 8, 5}, {52, 2, -1}, {5, 16 * 16 + 2, -1}};
  for (const Case &c : cases) EXPECT_EQ(luns->Model().HitTestLun(x0 + c.dx, y0 + c.dy), c.lun) << c.dx << "," << c.dy;

  // A double click on LUN 1 opens its Device Information.
  boxes.ExpectDialog("CDeviceInfoDlg", [&](QDialog &d) {
    caption = d.windowTitle().toStdString();
    EXPECT_TRUE(clienttest::Press(d, "Close"));
    return d.result();
  });
  clienttest::DoubleClick(*luns, QPoint(x0 + 5, y0 + 16 + 2));
  EXPECT_TRUE(boxes.AllExpectedShown()) << ::testing::PrintToString(boxes.Dialogs());
  EXPECT_EQ(caption, "Disk Device Information (Channel:0 Target:0 Lun:1)");

  // Closing the controller view closes the Target ID view.
  QPointer<CLunView> watch(luns);
  Card().parentWidget()->close();
  ASSERT_TRUE(PumpGone([&] { return watch.isNull(); }));
}

// The reload the program posts after a change: one that cannot run closes
// the view.
TEST_F(TargetIdWindow, AReloadThatCannotRunClosesTheView) {
  QPointer<CLunView> watch(OpenTargetIdView());
  ASSERT_FALSE(watch.isNull());
  link.Disconnect();
  boxes.on_unexpected = [](const std::string &) {};
  plat::PostWindowMessage(watch.data(), WM_RELOAD_TARGET_VIEW);
  EXPECT_TRUE(PumpGone([&] { return watch.isNull(); }));
}

} // namespace
} // namespace hostwindows
