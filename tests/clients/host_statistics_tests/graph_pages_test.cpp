// The Bar Graph and Pie Graph pages in the real sheet over the simulated
// host: bars follow the live trace, Reset Max, and the pie averages the
// history with its box for mixed operations.
#include <QChartView>
#include <QPieSeries>

#include "clients/host/statistics/graph_pages.h"
#include "tests/clients/host_statistics_tests/sheet_fixture.h"

namespace {

using namespace stattest;

TEST_F(SettingsPage, BarsFollowTheTraceAndThePieAveragesTheHistory) {
  host::CSSettings &page = Open();
  PickDisk(page, 1); // controller 0, channel 0, target 0: a member of logical drive 0
  Idc<QPushButton>(page, 641)->click();
  Idc<QRadioButton>(page, 671)->click();
  SelectRows(Idc<QListWidget>(page, 632), {1});
  SelectRows(Idc<QListWidget>(page, 609), {1});
  Idc<QPushButton>(page, 641)->click();
  ASSERT_EQ(sheet->Model().timeline.items.size(), 2u);
  SetPeriod(page, "1");

  // The bars: leaving Settings starts the trace, each tick sets the values.
  sheet->Tabs()->setCurrentIndex(3);
  ASSERT_EQ(sheet->Tabs()->currentIndex(), 3);
  auto *bars = dynamic_cast<host::CBarChart *>(sheet->Tabs()->widget(3));
  ASSERT_NE(bars, nullptr);
  auto &items = sheet->Model().timeline.items;
  ASSERT_TRUE(Pump([&] { return sheet->Model().timeline.totalSamples >= 3 && items[0]->fullMax > 0; }));
  QTreeWidget *values = bars->Values();
  ASSERT_EQ(values->topLevelItemCount(), 2);
  EXPECT_EQ(values->topLevelItem(0)->text(1), "Ctl0.Chn0.Tgt0");
  EXPECT_EQ(values->topLevelItem(1)->text(1), "Ctl0.LD0");
  EXPECT_EQ(values->topLevelItem(0)->text(6), QString::number(items[0]->fullMax));
  EXPECT_GE(items[0]->yUnit, float(items[0]->fullMax));
  EXPECT_EQ(bars->Bars()->count(), 2);
  EXPECT_TRUE(clienttest::SaveScreen(*sheet, "host", "CBarChart", sheet->width(), sheet->height()));
  items[0]->value = 1;
  Idc<QPushButton>(*bars, 345)->click();
  EXPECT_EQ(items[0]->fullMax, 1u);
  EXPECT_EQ(items[0]->yUnit, 1.0f);

  // The pie: the whole history, every row selected, shares of 100 %.
  sheet->Tabs()->setCurrentIndex(2);
  auto *pie = dynamic_cast<host::CPieChart *>(sheet->Tabs()->widget(2));
  ASSERT_NE(pie, nullptr);
  EXPECT_EQ(pie->Selection(), (std::vector<int>{0, 1}));
  EXPECT_TRUE(Idc<QPushButton>(*pie, 709)->isEnabled());
  EXPECT_GT(sheet->Model().timeline.totalSamples, 0u);
  const double shares = items[0]->percentValue + items[1]->percentValue;
  EXPECT_NEAR(shares, 100.0, 1e-6);
  int slices = 0;
  for (const auto &item : items) slices += item->value ? 1 : 0;
  EXPECT_EQ(pie->Pie()->count(), slices);
  EXPECT_EQ(pie->Values()->topLevelItem(0)->text(5), QString::asprintf("%.1f", items[0]->percentValue));
  EXPECT_TRUE(clienttest::SaveScreen(*sheet, "host", "CPieChart", sheet->width(), sheet->height()));

  // Mixed operations: the box, the pie still drawn.
  items[1]->operation = host::kOpWrites;
  boxes.ExpectBox(host::kMixedPieText, plat::IDOK);
  Idc<QPushButton>(*pie, 709)->click();
  EXPECT_TRUE(boxes.AllExpectedShown());
  // One row selected: nothing to compare.
  pie->Values()->clearSelection();
  pie->Values()->topLevelItem(0)->setSelected(true);
  EXPECT_FALSE(Idc<QPushButton>(*pie, 709)->isEnabled());
}

} // namespace
