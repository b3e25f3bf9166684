// The Target ID view over the units scenario's controller (firmware 7.40:
// LUNs 0, 1 and 5 on target 0:0, a tape at 0:1): the daemon's walk reaches
// every LUN, the view loads them up to the next target, its cells and
// double-clicks; and the controller view opens it for a multi-LUN device.
#include <QCoreApplication>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPointer>

#include "clients/host/card/card_view.h"
#include "clients/host/engine/client_messages.h"
#include "clients/host/card/lun_view.h"
#include "tests/clients/host_shell_tests/shell_fixture.h"
#include "tests/clients/host_view_tests/view_fixture.h"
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
  void Mouse(QWidget &w, QEvent::Type type, QPoint at) {
    QMouseEvent event(type, at, w.mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &event);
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

TEST_F(TargetIdView, TheViewDrawsItsCellsAndOpensALunsDialog) {
  std::vector<int> opened;
  app.m_WindowMakers.run_device_info = [&](int c, int t, int l) { opened.insert(opened.end(), {c, t, l}); };
  app.m_CurrentChannel = 0;
  app.m_CurrentTarget = 0;
  auto *view = new CLunView(5, app);
  QPointer<CLunView> watch(view);
  view->show();
  EXPECT_EQ(view->windowTitle(), "Target ID View (Channel-0)");
  EXPECT_EQ(Present(view->Model()), (std::vector<int>{0, 1, 5}));
  const ViewRect &area = view->Model().lun_area;
  const int x0 = area.left + 16, y0 = area.top + 19;
  struct Case {
    int dx, dy, lun;
  } cases[] = {{5, 2, 0}, {5, 16 + 2, 1}, {5, 32 + 2, -1}, {5, 5 * 16 + 8, 5}, {52, 2, -1}, {5, 16 * 16 + 2, -1}};
  for (const Case &c : cases) EXPECT_EQ(view->Model().HitTestLun(x0 + c.dx, y0 + c.dy), c.lun) << c.dx << "," << c.dy;
  const QPoint lun1(x0 + 5, y0 + 16 + 2);
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                            QEvent::MouseButtonRelease})
    Mouse(*view, type, lun1);
  EXPECT_EQ(opened, (std::vector<int>{0, 0, 1}));
  EXPECT_TRUE(clienttest::SaveScreen(*view, "host", "CLunView", view->Layout().content_width,
                                     view->Layout().content_height));
  // A reload that cannot run closes the view.
  connection.Disconnect();
  plat::PostWindowMessage(view, WM_RELOAD_TARGET_VIEW);
  EXPECT_TRUE(clienttest::WaitUntil([&] {
    QCoreApplication::processEvents();
    return watch.isNull();
  }));
}

// In the frame: a double-click on the multi-LUN device opens the view, on
// the tape the summary dialog with kind 12.
class TargetIdInFrame : public hostshell::ShellTest, protected clienttest::RealServer {
protected:
  void SetUp() override {
    StartRealServer(UnitsScenario());
    if (HasFatalFailure()) return;
    Seed("DATA_PORT=" + std::to_string(data_port()) + "\n");
    AddLoopbackServer("simhost");
    StartUp();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    app->m_Connection = &link;
    app->m_UserNames = {kAdmin};
    app->m_Passwords = {password};
    app->m_Settings.user_name = kAdmin;
    ASSERT_EQ(link.Login(kAdmin, password), 0);
    app->m_Administrator = link.m_Buffer[10] & 1;
    // The units have unconfigured disks: no configuration assistant offer.
    AlertSettings alerts = app->Alerts();
    alerts.auto_config_on = 0;
    app->SetAlerts(alerts);
  }
  void TearDown() override {
    if (app && app->m_ControllerViewWnd) delete app->m_ControllerViewWnd.data();
    link.Disconnect();
    Stop();
    StopRealServer();
  }
  void DoubleClick(QWidget &w, QPoint at) {
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, at, w.mapToGlobal(at), Qt::LeftButton,
                        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(&w, &event);
    }
  }
  CServerConnection link{*app};
};

TEST_F(TargetIdInFrame, AMultiLunDeviceOpensItsTargetIdView) {
  std::vector<int> summaries;
  app->m_WindowMakers.run_device_summary = [&](int c, int t, int l, int k) { summaries.insert(summaries.end(), {c, t, l, k}); };
  ASSERT_EQ(app->CreateControllerView(), 1) << ::testing::PrintToString(boxes.Boxes().size());
  auto *view = dynamic_cast<CCardView *>(app->m_ControllerViewWnd.data());
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(Pump([&] { return view->isVisible(); }));
  const CardViewData &d = view->Data();
  const QPoint tape(d.devices_rect.left + 16, d.devices_rect.top + 21 + 16 + 4);
  DoubleClick(*view, view->mapFrom(view, tape));
  EXPECT_EQ(summaries, (std::vector<int>{0, 1, 0, 12}));
  DoubleClick(*view, QPoint(d.devices_rect.left + 16, d.devices_rect.top + 21 + 4));
  auto *luns = dynamic_cast<CLunView *>(app->m_TargetIdView.data());
  ASSERT_NE(luns, nullptr);
  EXPECT_EQ(luns->Model().highest_lun, 5);
  EXPECT_EQ(luns->Model().items[5].present, 1);
  ASSERT_TRUE(Pump([&] { return luns->isVisible(); }));
  EXPECT_EQ(luns->windowTitle(), "Target ID View (Channel-0)") << "not the frame's name for it";
  EXPECT_EQ(luns->parentWidget()->pos(), QPoint(0, 0));
  // Closing the controller view closes the Target ID view.
  QPointer<CLunView> watch(luns);
  delete view;
  ASSERT_TRUE(Pump([&] { return watch.isNull(); }));
}

} // namespace
} // namespace hostwindows
