// The graph pages in the real sheet over the simulated host: bars follow
// the live trace, Reset Max, and the pie averages the history with its box
// for mixed operations; the Line Graph follows the present, pauses, and
// shows the past with the value list's figures of the window shown.
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QPieSeries>
#include <QPieSlice>
#include <QScrollBar>
#include <algorithm>
#include <functional>

#include "clients/host/statistics/graph_pages.h"
#include "clients/host/statistics/line_graph_page.h"
#include "tests/clients/host_statistics_tests/sheet_fixture.h"
#include "tests/clients/support/user_path.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace stattest;

TEST_F(SettingsPage, BarsFollowTheTraceAndThePieAveragesTheHistory) {
  host::CSSettings &page = Open();
  PickDisk(page, 1); // controller 0, channel 0, target 0: a member of logical drive 0
  EXPECT_TRUE(clienttest::Press(*Idc<QPushButton>(page, 641)));
  EXPECT_TRUE(clienttest::Press(*Idc<QRadioButton>(page, 671)));
  SelectRows(Idc<QListWidget>(page, 632), {1});
  SelectRows(Idc<QListWidget>(page, 609), {1});
  EXPECT_TRUE(clienttest::Press(*Idc<QPushButton>(page, 641)));
  ASSERT_EQ(sheet->Model().timeline.items.size(), 2u);
  SetPeriod(page, "1");

  // The bars: leaving Settings starts the trace, each tick sets the values.
  EXPECT_TRUE(clienttest::ClickTab(*sheet->Tabs(), 3));
  ASSERT_EQ(sheet->Tabs()->currentIndex(), 3);
  auto *bars = dynamic_cast<host::CBarChart *>(sheet->Tabs()->widget(3));
  ASSERT_NE(bars, nullptr);
  auto &items = sheet->Model().timeline.items;
  ASSERT_TRUE(PumpTrace([&] { return sheet->Model().timeline.totalSamples >= 3 && items[0]->fullMax > 0; }));
  QTreeWidget *values = bars->Values();
  ASSERT_EQ(values->topLevelItemCount(), 2);
  EXPECT_EQ(values->topLevelItem(0)->text(1), "Ctl0.Chn0.Tgt0");
  EXPECT_EQ(values->topLevelItem(1)->text(1), "Ctl0.LD0");
  EXPECT_EQ(values->topLevelItem(0)->text(6), QString::number(items[0]->fullMax));
  EXPECT_GE(items[0]->yUnit, float(items[0]->fullMax));
  EXPECT_EQ(bars->Bars()->count(), 2);
  EXPECT_TRUE(clienttest::SaveOpened(*sheet, "host", "CBarChart"));
  items[0]->value = 1;
  EXPECT_TRUE(clienttest::Press(*Idc<QPushButton>(*bars, 345)));
  EXPECT_EQ(items[0]->fullMax, 1u);
  EXPECT_EQ(items[0]->yUnit, 1.0f);

  // The pie: the whole history, every row selected, shares of 100 %.
  EXPECT_TRUE(clienttest::ClickTab(*sheet->Tabs(), 2));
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
  // The first share starts at three o'clock and the shares run
  // anticlockwise.
  ASSERT_FALSE(pie->Pie()->slices().isEmpty());
  EXPECT_DOUBLE_EQ(pie->Pie()->slices().front()->startAngle(), 90.0);
  EXPECT_LT(pie->Pie()->slices().front()->angleSpan(), 0.0);
  EXPECT_TRUE(clienttest::SaveOpened(*sheet, "host", "CPieChart"));

  // Mixed operations: the box, the pie still drawn.
  items[1]->operation = host::kOpWrites;
  boxes.ExpectBox(host::kMixedPieText, plat::IDOK);
  EXPECT_TRUE(clienttest::Press(*Idc<QPushButton>(*pie, 709)));
  EXPECT_TRUE(boxes.AllExpectedShown());
  // One row selected: nothing to compare.
  ClickRow(*pie->Values(), 0);
  EXPECT_FALSE(Idc<QPushButton>(*pie, 709)->isEnabled());
}

// Whether the daemon's newest trace page, read by another client, holds a
// record of this type.
bool NewestPageHolds(host::CServerConnection &c, uint8_t type) {
  if (c.FirstPerfTraceData() != 0 || c.GetPerfTraceData(c.TraceLastPageNo()) != 0) return false;
  bool found = false;
  host::WalkTraceRecords(c.TracePage().first(std::min<size_t>(c.TraceDataLength(), 4096)), {}, host::TracePages::One,
                         [&](const host::TraceRecord &r) { return !(found = r.type == type); });
  return found;
}

TEST_F(SettingsPage, TheLineGraphFollowsPausesAndScrollsThePast) {
  host::CSSettings &page = Open();
  EXPECT_TRUE(clienttest::Press(*Idc<QPushButton>(page, 641))); // every logical drive of every controller
  SetPeriod(page, "1");
  ASSERT_TRUE(Leave());
  auto *line = dynamic_cast<host::CSHistory *>(sheet->Tabs()->widget(1));
  ASSERT_NE(line, nullptr);
  auto &t = sheet->Model().timeline;
  EXPECT_EQ(t.graphKind, host::kGraphLine);
  EXPECT_EQ(t.capacity, uint32_t(line->Geometry().plotWidth));
  ASSERT_TRUE(PumpTrace([&] { return t.sampleCount >= 3 && t.Accumulating(); }));
  EXPECT_TRUE(line->Present());

  // 60 s a division: never more samples a division than its pixels.
  EXPECT_TRUE(clienttest::TypeInto(*Idc<QLineEdit>(*line, 2052), "60"));
  EXPECT_TRUE(clienttest::Press(*Idc<QPushButton>(*line, 1823)));
  EXPECT_EQ(t.ticksPerStep, 6000u);
  EXPECT_LE(t.ticksPerStep / t.samplePeriod, uint32_t(line->Geometry().xStep));
  EXPECT_TRUE(clienttest::TypeInto(*Idc<QLineEdit>(*line, 2052), "601"));
  boxes.ExpectBox("Please enter an integer between 1 and 600.", plat::IDOK);
  EXPECT_TRUE(clienttest::Press(*Idc<QPushButton>(*line, 1823)));
  EXPECT_EQ(t.ticksPerStep, 6000u);
  EXPECT_TRUE(clienttest::TypeInto(*Idc<QLineEdit>(*line, 2052), "5"));
  EXPECT_TRUE(clienttest::Press(*Idc<QPushButton>(*line, 1823)));

  // Pause and Resume go to the daemon: its trace shows the pause.
  auto *pause = Idc<QPushButton>(*line, 282);
  EXPECT_TRUE(clienttest::Press(*pause));
  EXPECT_EQ(pause->text(), "Resume");
  host::CServerConnection other{*app};
  ASSERT_EQ(other.Login(kAdmin, password), 0);
  EXPECT_TRUE(NewestPageHolds(other, proto::perf::kPause));
  EXPECT_TRUE(clienttest::Press(*pause));
  EXPECT_EQ(pause->text(), "Pause");
  other.Disconnect();
  ASSERT_TRUE(PumpTrace([&] { return t.sampleCount >= 5; }));
  sheet->Model().Tick();
  line->Graph()->repaint();
  EXPECT_TRUE(clienttest::SaveOpened(*sheet, "host", "CSHistory"));

  // The sheet resized: the graph lays itself out again, its axis labels
  // inside it.
  const QSize opened = sheet->size();
  const int char_height = QFontMetrics(line->Graph()->font()).height();
  for (const QSize size : {opened + QSize(60, 120), opened}) {
    sheet->resize(size);
    QCoreApplication::processEvents();
    EXPECT_EQ(line->Geometry().yOrigin, line->Graph()->height() - char_height) << size.height();
    clienttest::ExpectWhole(*line->Graph(), "CLineGraphCtrl at " + std::to_string(size.height()));
  }
  // The sample slots follow the plot's new width.
  EXPECT_EQ(t.capacity, uint32_t(line->Geometry().plotWidth));
  ASSERT_TRUE(PumpTrace([&] { return t.sampleCount >= 3 && t.Accumulating(); }));
  sheet->Model().Tick();
  line->Graph()->repaint();

  // A click on a point of the graph: its popup holds its two lines whole;
  // the next click takes it away; none left of the axis.
  const auto &g = line->Geometry();
  clienttest::Click(*line->Graph(), QPoint(g.xOrigin + 2, g.yOrigin - 5));
  ASSERT_NE(line->Popup(), nullptr);
  EXPECT_TRUE(line->Popup()->TimeLine().startsWith("Time: "));
  EXPECT_TRUE(line->Popup()->DataLine().startsWith("Data: "));
  EXPECT_TRUE(clienttest::SaveOpened(*line->Popup(), "host", "CDataPointPopup"));
  clienttest::Click(*line->Graph(), QPoint(g.xOrigin + 2, g.yOrigin - 5));
  EXPECT_EQ(line->Popup(), nullptr);
  clienttest::Click(*line->Graph(), QPoint(g.xOrigin - 3, g.yOrigin - 5));
  EXPECT_EQ(line->Popup(), nullptr);

  // Graph Options of the selected row: a unit out of range stays in the
  // dialog; the chosen unit and offset apply without autoscaling.
  ClickRow(*line->Values(), 0);
  auto *options = Idc<QPushButton>(*line, 587);
  ASSERT_TRUE(options->isEnabled());
  boxes.ExpectBox("Please enter a number between 0.1 and 10000.", plat::IDOK);
  boxes.ExpectDialog("CGraphOptionsDlg", [&](QDialog &d) {
    EXPECT_FALSE(Idc<QLineEdit>(d, 2048)->isEnabled()) << "autoscaling";
    EXPECT_FALSE(Idc<QCheckBox>(d, 2051)->isEnabled()) << "the row is the highlighted one";
    EXPECT_TRUE(clienttest::Press(*Idc<QCheckBox>(d, 2046)));
    EXPECT_FALSE(Idc<QCheckBox>(d, 2046)->isChecked());
    EXPECT_TRUE(Idc<QLineEdit>(d, 2048)->isEnabled());
    EXPECT_TRUE(clienttest::TypeInto(*Idc<QLineEdit>(d, 2048), "0.05"));
    EXPECT_TRUE(clienttest::PressId(d, 1));
    EXPECT_FALSE(d.result() == QDialog::Accepted);
    EXPECT_TRUE(clienttest::TypeInto(*Idc<QLineEdit>(d, 2048), "2.5"));
    EXPECT_TRUE(clienttest::TypeInto(*Idc<QLineEdit>(d, 2050), "10"));
    EXPECT_TRUE(clienttest::SaveOpened(d, "host", "CGraphOptionsDlg"));
    EXPECT_TRUE(clienttest::PressId(d, 1));
    return d.result();
  });
  EXPECT_TRUE(clienttest::Press(*options));
  EXPECT_EQ(t.items[0]->yUnit, 2.5f);
  EXPECT_EQ(t.items[0]->yOffset, 10);
  EXPECT_EQ(t.items[0]->yAutoscale, 0);

  // The past: the history replayed, the present mark gone.
  sheet->Model().FlushHistoryTail();
  EXPECT_TRUE(clienttest::Press(*Idc<QRadioButton>(*line, 2041)));
  EXPECT_EQ(t.live, 0);
  EXPECT_GT(t.sampleCount, 0u);
  EXPECT_TRUE(clienttest::Press(*Idc<QRadioButton>(*line, 2042)));
  EXPECT_EQ(t.live, 1);
  EXPECT_TRUE(boxes.AllExpectedShown());
}

// The value list's screen figures are those of the samples the graph
// shows: the minimum, maximum and average of their values, the average
// never above the maximum; in the past the points never run back in time.
TEST_F(SettingsPage, TheScreenFiguresAreThoseOfTheShownSamples) {
  host::CSSettings &page = Open();
  EXPECT_TRUE(clienttest::Press(*Idc<QPushButton>(page, 641))); // every logical drive of every controller
  SetPeriod(page, "1");
  ASSERT_TRUE(Leave());
  auto *line = dynamic_cast<host::CSHistory *>(sheet->Tabs()->widget(1));
  ASSERT_NE(line, nullptr);
  auto &t = sheet->Model().timeline;
  ASSERT_TRUE(PumpTrace([&] { return t.sampleCount >= 6 && t.Accumulating(); }));
  sheet->Model().Tick();
  line->Graph()->repaint();
  ASSERT_FALSE(t.items.empty());
  for (const auto &item : t.items) {
    uint32_t low = host::kNoMinimum, high = 0, count = 0;
    double sum = 0;
    for (int32_t i = t.firstShown; i <= t.lastShown; ++i) {
      const uint32_t v = item->samples[size_t(i)];
      if (v == host::kNoValue) continue;
      low = std::min(low, v);
      high = std::max(high, v);
      sum += v;
      ++count;
    }
    ASSERT_GT(count, 0u);
    EXPECT_EQ(item->screenMin, low) << item->name;
    EXPECT_EQ(item->screenMax, high) << item->name;
    EXPECT_EQ(item->screenAvg, uint32_t(sum / count)) << item->name;
    EXPECT_LE(item->screenAvg, item->screenMax) << item->name;
    EXPECT_GE(item->screenMin, item->fullMin) << item->name << ": the screen shows some of all samples";
  }

  // The past, replayed from the history: x grows with time.
  sheet->Model().FlushHistoryTail();
  EXPECT_TRUE(clienttest::Press(*Idc<QRadioButton>(*line, 2041)));
  ASSERT_EQ(t.live, 0);
  line->Graph()->repaint();
  const std::vector<int> xs = line->Geometry().PointXs(t);
  ASSERT_FALSE(xs.empty());
  EXPECT_TRUE(std::is_sorted(xs.begin(), xs.end())) << ::testing::PrintToString(xs);
}

// A saved history of seconds samples, one a second: logical drive 0 of
// controller 0 reads value(k) times in second k.
std::string RampHistory(int seconds, const std::function<uint32_t(int)> &value) {
  Bytes all;
  Bytes page;
  const auto close = [&] {
    page.push_back(proto::perf::kEndOfPage);
    page.resize(proto::kPerfPageSize, 0);
    all.insert(all.end(), page.begin(), page.end());
    page.clear();
  };
  const auto put = [&](const PerfRecord &r) {
    if (page.size() + r.size() + 1 > proto::kPerfPageSize) close();
    page.insert(page.end(), r.begin(), r.end());
  };
  put(proto::perf_header());
  put(At(0));
  put(Interval(1));
  for (int k = 1; k <= seconds; ++k) {
    put(LogReads(0, 0, value(k)));
    put(Delta(100));
  }
  close();
  return {all.begin(), all.end()};
}

// An item's screen figures over the samples the graph shows.
struct Figures {
  uint32_t avg = 0, min = host::kNoMinimum, max = 0;
};
Figures ShownFigures(const host::StatTimeline &t, const host::StatItem &item) {
  Figures f;
  double sum = 0;
  uint32_t count = 0;
  for (int32_t i = t.firstShown; i <= t.lastShown; ++i) {
    const uint32_t v = item.samples[size_t(i)];
    if (v == host::kNoValue) continue;
    f.min = std::min(f.min, v);
    f.max = std::max(f.max, v);
    sum += v;
    ++count;
  }
  if (count) f.avg = uint32_t(sum / count);
  return f;
}

// In the past the value list shows the figures of the window on the
// screen: after a scroll and after a new time scale, not the window
// before.
TEST_F(SettingsPage, InThePastTheValueListShowsTheShownWindowsFigures) {
  host::CSSettings &page = Open();
  EXPECT_TRUE(clienttest::Press(*Idc<QPushButton>(page, 641))); // every logical drive of every controller
  const std::string file = ShellTest::dir.file("ramp.sdf");
  ASSERT_TRUE(kivtest::write_file(file, RampHistory(400, [](int k) { return uint32_t(10 * k); })));
  boxes.ExpectDialog("CDisplayDataDlg", [&](QDialog &d) {
    boxes.ExpectFile(file);
    EXPECT_TRUE(clienttest::Press(*Idc<QPushButton>(d, 599)));
    EXPECT_TRUE(clienttest::PressId(d, 1));
    return d.result();
  });
  EXPECT_TRUE(clienttest::Press(*Idc<QPushButton>(page, 692)));
  EXPECT_TRUE(boxes.AllExpectedShown());
  ASSERT_TRUE(Leave());
  auto *line = dynamic_cast<host::CSHistory *>(sheet->Tabs()->widget(1));
  ASSERT_NE(line, nullptr);
  auto &t = sheet->Model().timeline;
  ASSERT_EQ(t.live, 0) << "a saved history is shown in the past";
  EXPECT_TRUE(clienttest::TypeInto(*Idc<QLineEdit>(*line, 2052), "1"));
  EXPECT_TRUE(clienttest::Press(*Idc<QPushButton>(*line, 1823)));
  ASSERT_FALSE(t.items.empty());
  const host::StatItem &item = *t.items[0];
  QTreeWidgetItem *row = line->Values()->topLevelItem(0);
  ASSERT_NE(row, nullptr);
  // Columns 9 to 11: the screen's average, minimum and maximum.
  const auto expect_listed = [&](const std::string &step) {
    const Figures f = ShownFigures(t, item);
    EXPECT_EQ(row->text(9), QString::number(f.avg)) << step;
    EXPECT_EQ(row->text(10), QString::number(f.min)) << step;
    EXPECT_EQ(row->text(11), QString::number(f.max)) << step;
    return f.max;
  };
  const uint32_t first = expect_listed("the first window");

  auto *bar = Idc<QScrollBar>(*line, 169);
  ASSERT_TRUE(bar->isVisible()) << "the history is longer than the window";
  clienttest::Click(*bar, clienttest::ScrollBarPart(*bar, QStyle::SC_ScrollBarAddPage).center());
  const uint32_t scrolled = expect_listed("after a scroll");
  EXPECT_GT(scrolled, first) << "the window moved on";

  EXPECT_TRUE(clienttest::TypeInto(*Idc<QLineEdit>(*line, 2052), "2"));
  EXPECT_TRUE(clienttest::Press(*Idc<QPushButton>(*line, 1823)));
  expect_listed("after a new scale");
}

} // namespace

namespace {

using namespace stattest;

// Pause stops the server's trace: the button is there for the server's
// trace only, and a trace started again runs whatever the button read.
TEST_F(SettingsPage, PauseIsOfferedForTheServersTraceOnly) {
  host::CSSettings &page = Open();
  EXPECT_TRUE(clienttest::Press(*Idc<QPushButton>(page, 641))); // every logical drive of every controller
  ASSERT_TRUE(Leave());
  auto *line = dynamic_cast<host::CSHistory *>(sheet->Tabs()->widget(1));
  ASSERT_NE(line, nullptr);
  auto *pause = Idc<QPushButton>(*line, 282);
  EXPECT_TRUE(clienttest::Press(*pause));
  EXPECT_EQ(pause->text(), "Resume");

  const std::string file = ShellTest::dir.file("ramp.sdf");
  ASSERT_TRUE(kivtest::write_file(file, RampHistory(60, [](int k) { return uint32_t(k); })));
  const auto display = [&](int source, const std::string &name) {
    EXPECT_TRUE(clienttest::ClickTab(*sheet->Tabs(), 0));
    boxes.ExpectDialog("CDisplayDataDlg", [&](QDialog &d) {
      if (!name.empty()) {
        boxes.ExpectFile(name);
        EXPECT_TRUE(clienttest::Press(*Idc<QPushButton>(d, 599)));
      }
      EXPECT_TRUE(clienttest::ChooseComboItem(*Idc<QComboBox>(d, 706), source));
      EXPECT_TRUE(clienttest::PressId(d, 1));
      return d.result();
    });
    EXPECT_TRUE(clienttest::Press(*Idc<QPushButton>(page, 692)));
    EXPECT_TRUE(Leave());
  };
  display(1, file);
  EXPECT_EQ(sheet->Model().timeline.live, 0);
  EXPECT_TRUE(clienttest::IsGrey(*line, "Pause")) << "a saved history has no trace to pause";

  display(0, "");
  ASSERT_TRUE(sheet->Model().timeline.flags & host::timeline_flags::kTracing);
  EXPECT_TRUE(pause->isEnabled());
  EXPECT_EQ(pause->text(), "Pause") << "the trace started again runs";
  EXPECT_TRUE(clienttest::Press(*pause));
  EXPECT_EQ(pause->text(), "Resume");
  EXPECT_TRUE(boxes.AllExpectedShown()) << "no box of a refused pause";
}

// A resized sheet lays the graph out again and keeps what it shows: the
// samples (as many of the newest as the new width holds), the items'
// figures over the whole trace and their Y scaling.
TEST_F(SettingsPage, AResizedLineGraphKeepsItsSamplesAndFigures) {
  host::CSSettings &page = Open();
  PickDisk(page, 1);
  EXPECT_TRUE(clienttest::Press(*Idc<QPushButton>(page, 641)));
  SetPeriod(page, "1");
  ASSERT_TRUE(Leave());
  auto *line = dynamic_cast<host::CSHistory *>(sheet->Tabs()->widget(1));
  ASSERT_NE(line, nullptr);
  auto &t = sheet->Model().timeline;
  ASSERT_TRUE(PumpTrace([&] { return t.sampleCount >= 4; }));
  host::StatItem &item = *t.items[0];
  item.yAutoscale = 0; // as Graph Options leaves it
  item.yUnit = 2.5f;
  QTreeWidgetItem *row = line->Values()->topLevelItem(0);
  ASSERT_NE(row, nullptr);
  const QSize opened = sheet->size();
  for (const QSize size : {opened + QSize(120, 60), opened - QSize(120, 0)}) {
    const std::string what = std::to_string(size.width()) + " wide";
    const uint32_t count = t.sampleCount;
    const std::vector<uint32_t> times(t.times.begin(), t.times.begin() + count);
    const std::vector<uint32_t> samples(item.samples.begin(), item.samples.begin() + count);
    const auto figures = std::make_tuple(t.totalSamples, item.fullMin, item.fullMax, item.fullAvg);
    const int capacity = line->Geometry().plotWidth;
    sheet->resize(size);
    QCoreApplication::sendPostedEvents(); // the layout, and no tick of the trace between
    ASSERT_NE(line->Geometry().plotWidth, capacity) << what;
    EXPECT_EQ(t.capacity, uint32_t(line->Geometry().plotWidth)) << what;
    ASSERT_EQ(t.sampleCount, count) << what;
    EXPECT_EQ(std::vector<uint32_t>(t.times.begin(), t.times.begin() + count), times) << what;
    EXPECT_EQ(std::vector<uint32_t>(item.samples.begin(), item.samples.begin() + count), samples) << what;
    EXPECT_EQ(std::make_tuple(t.totalSamples, item.fullMin, item.fullMax, item.fullAvg), figures) << what;
    EXPECT_TRUE(t.Accumulating()) << what;
    EXPECT_EQ(item.yUnit, 2.5f) << what;
    line->Graph()->repaint();
    EXPECT_EQ(row->text(13), QString::number(item.fullMin)) << what;
    EXPECT_EQ(row->text(14), QString::number(item.fullMax)) << what;
  }
  // The trace goes on into the kept samples.
  const uint32_t count = t.sampleCount;
  ASSERT_TRUE(PumpTrace([&] { return t.sampleCount > count; }));
}

} // namespace
