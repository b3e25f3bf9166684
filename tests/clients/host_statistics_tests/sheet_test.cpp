// The Statistics View in kiv2cl as main() builds it: Controller
// Information's "View Statistics..." opens one sheet over the controller
// view (grey while it is open), the sheet samples the simulated host's
// trace through kivserv, and the controller view's going closes it with
// the trace stopped and the temporary history deleted.
#include <QTabWidget>
#include <filesystem>

#include "tests/clients/host_statistics_tests/sheet_fixture.h"

namespace {

using namespace hostshell;
using namespace stattest;
namespace cmd = host::cmd;

TEST_F(StatisticsSheet, OpensOnceSamplesAndClosesWithTheControllerView) {
  host::CStatistSheet *sheet = OpenStatistics();
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(clienttest::SaveOpened(*sheet, "host", "CStatistSheet"));
  EXPECT_EQ(OpenStatistics(true), sheet) << "one sheet at a time";
  EXPECT_EQ(sheet->windowTitle(), "Statistics (" + QString::fromStdString(records.GetServerName(0)) + ")");
  EXPECT_EQ(sheet->parentWidget(), &Frame());
  QTabWidget *tabs = sheet->Tabs();
  ASSERT_EQ(tabs->count(), 4);
  EXPECT_EQ(tabs->tabText(0), "Settings");
  EXPECT_EQ(tabs->tabText(1), "Line Graph");
  EXPECT_EQ(tabs->tabText(2), "Pie Graph");
  EXPECT_EQ(tabs->tabText(3), "Bar Graph");
  EXPECT_EQ(tabs->currentIndex(), 0);

  // Sampling at one second into a line graph of the disks' reads.
  auto &model = sheet->Model();
  auto &t = model.timeline;
  t.items.push_back(stattest::Item(host::kOpReads, true, {{0xE0, 255, 255}}));
  t.graphKind = host::kGraphLine;
  t.samplePeriod = 100;
  t.Allocate(64);
  ASSERT_EQ(sheet->StartSampling(), 0);
  const std::string history = model.historyName;
  EXPECT_EQ(history, data + "/kiv2clhf.tmp");
  EXPECT_TRUE(sheet->Sampling());
  ASSERT_TRUE(clienttest::WaitUntil(
      [&] {
        QCoreApplication::processEvents();
        return t.sampleCount >= 2;
      },
      std::chrono::seconds(60)));
  EXPECT_TRUE(std::filesystem::exists(history));

  // The controller view goes (its menu item again): the sheet goes with it.
  Choose(cmd::kControllerView);
  ASSERT_TRUE(Pump([&] { return !app->m_StatisticsSheet; }));
  EXPECT_FALSE(std::filesystem::exists(history));
  // The trace was stopped: another client finds none.
  host::CServerConnection other{*app};
  ASSERT_EQ(other.Login(kAdmin, password), 0);
  ASSERT_EQ(other.FirstPerfTraceData(), -2);
  EXPECT_EQ(other.m_TraceStatus, 0xF23Fu);
  other.Disconnect();
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(StatisticsSheet, ANamedHistoryStaysAndIsRemembered) {
  host::CStatistSheet *sheet = OpenStatistics();
  ASSERT_NE(sheet, nullptr);
  sheet->Model().historyName = ShellTest::dir.file("saved.sdf");
  sheet->Model().timeline.samplePeriod = 100;
  ASSERT_EQ(sheet->StartSampling(), 0);
  sheet->close(); // as the window system closes it from its close box
  ASSERT_TRUE(Pump([&] { return !app->m_StatisticsSheet; }));
  EXPECT_TRUE(std::filesystem::exists(ShellTest::dir.file("saved.sdf")));
  EXPECT_EQ(app->m_RecentHistoryFiles, (std::vector<std::string>{ShellTest::dir.file("saved.sdf")}));
}

} // namespace
