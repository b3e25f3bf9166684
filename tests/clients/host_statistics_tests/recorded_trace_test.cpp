// Traces recorded through the Statistics View on the simulated host, with
// a pause pressed and resumed on the Line Graph: the first samples of the
// trace and after the resume read the disks' real rate, and the past (of
// the server's trace and of the history saved from it) shows the pause as
// a mark, with the line going on from the same x after it.
#include <QComboBox>
#include <QScrollBar>
#include <algorithm>
#include <ctime>

#include "clients/host/statistics/graph_pages.h"
#include "clients/host/statistics/line_graph_page.h"
#include "tests/clients/host_statistics_tests/sheet_fixture.h"

namespace {

using namespace stattest;

// Reads a second from each online disk of the simulated host (its rate
// when the scenario names none).
constexpr uint32_t kDiskReads = 100;

class RecordedTrace : public SettingsPage {
protected:
  // Reads of disk 0:0 at a sample period of 1 second, then the Line Graph.
  host::CSHistory *RecordDiskReads(bool atMonitorTick = false) {
    host::CSSettings &page = Open();
    PickDisk(page, 1);
    EXPECT_TRUE(clienttest::Press(*Idc<QPushButton>(page, 641)));
    SetPeriod(page, "1");
    // The daemon's monitor reads the controllers' counters on its own
    // ticks, 7 seconds apart until the trace sets it to the period: a trace
    // started just after a tick waits longest for its first statistics.
    if (atMonitorTick) {
      EXPECT_TRUE(WaitForMonitorTick());
    }
    EXPECT_TRUE(Leave());
    return dynamic_cast<host::CSHistory *>(sheet->Tabs()->widget(1));
  }
  // Waits for the monitor's next health request to a controller.
  bool WaitForMonitorTick() {
    const size_t mark = JournalMark();
    return PumpTrace([&] {
      for (const std::string &line : JournalSince(mark))
        if (line.rfind("mailbox ", 0) == 0 && line.size() >= 8 + 3 * 21 + 2 &&
            line.compare(8 + 3 * 21, 2, "11") == 0) // sub-opcode 17, the health status
          return true;
      return false;
    });
  }
  host::StatTimeline &T() { return sheet->Model().timeline; }
  // The index of the stored sample that stands for the pause (no value), or -1.
  int32_t GapSample() {
    for (uint32_t i = 0; i < T().sampleCount; ++i)
      if (T().items[0]->samples[i] == host::kNoValue) return int32_t(i);
    return -1;
  }
  void PressPause(host::CSHistory &line, const char *now) {
    auto *pause = Idc<QPushButton>(line, 282);
    EXPECT_TRUE(clienttest::Press(*pause));
    EXPECT_EQ(pause->text(), now);
  }
  // The values of the stored samples, the pauses' gaps left out.
  std::vector<uint32_t> Values() {
    std::vector<uint32_t> values;
    for (uint32_t i = 0; i < T().sampleCount; ++i)
      if (T().items[0]->samples[i] != host::kNoValue) values.push_back(T().items[0]->samples[i]);
    return values;
  }
  // Row 0's cell of column (of the value list's) as the page shows it.
  static std::string Cell(QTreeWidget &list, int column) { return list.topLevelItem(0)->text(column).toStdString(); }
  static constexpr int kScrMin = 10, kFullAvg = 12, kFullMin = 13; // columns of the Line Graph's value list
};

TEST_F(RecordedTrace, TheFirstSamplesReadTheRealRate) {
  host::CSHistory *line = RecordDiskReads(true);
  ASSERT_NE(line, nullptr);
  host::StatTimeline &t = T();
  ASSERT_TRUE(PumpTrace([&] { return t.sampleCount >= 2; }));
  const uint32_t first = t.items[0]->samples[0];
  EXPECT_GE(first, kDiskReads / 2) << "the first sample of the trace";
  EXPECT_LE(first, kDiskReads * 3 / 2) << "the first sample of the trace";

  // Paused for two of the monitor's ticks: the disks go on reading.
  PressPause(*line, "Resume");
  EXPECT_TRUE(WaitForMonitorTick());
  EXPECT_TRUE(WaitForMonitorTick());
  PressPause(*line, "Pause");
  int32_t gap = -1;
  ASSERT_TRUE(PumpTrace([&] { return (gap = GapSample()) >= 0 && t.sampleCount >= uint32_t(gap) + 2; }));
  const uint32_t resumed = t.items[0]->samples[size_t(gap) + 1];
  EXPECT_GE(resumed, kDiskReads / 2) << "the first sample after the resume";
  EXPECT_LE(resumed, kDiskReads * 3 / 2) << "the first sample after the resume";
}

// The pause shown in the window at 1 second a division: its mark at the x
// where the line stands when it pauses, the sample of the resume at the
// same x, and the samples after the resume in the window too.
void ExpectPauseShown(host::CSHistory &line, host::StatTimeline &t, const std::string &where) {
  QCoreApplication::processEvents(); // the scroll bar's coming resizes the graph
  line.Graph()->repaint();
  ASSERT_EQ(t.gapCount, 1) << where;
  int32_t gap = -1;
  for (int32_t i = t.firstShown; i <= t.lastShown && gap < 0; ++i)
    if (t.items[0]->samples[size_t(i)] == host::kNoValue) gap = i;
  ASSERT_GT(gap, t.firstShown) << where << ": the window holds the pause";
  EXPECT_GE(t.lastShown - gap, 10) << where << ": samples after the resume are shown";
  const std::vector<int> xs = line.Geometry().PointXs(t);
  ASSERT_EQ(xs.size(), size_t(t.lastShown - t.firstShown + 1)) << where;
  const int paused_at = xs[size_t(gap - 1 - t.firstShown)];
  EXPECT_EQ(xs[size_t(gap - t.firstShown)], paused_at) << where << ": the line goes on from the same x";
  EXPECT_EQ(line.Graph()->PauseMarks(), std::vector<int>{paused_at}) << where;
}

TEST_F(RecordedTrace, ThePastAndASavedHistoryShowThePause) {
  host::CSHistory *line = RecordDiskReads();
  ASSERT_NE(line, nullptr);
  host::StatTimeline &t = T();
  // 16 samples, then a pause that lasts past the end of a window of 27
  // seconds from the first sample, then 14 samples: at 1 second a
  // division the trace is longer than the window and the window's own 27
  // seconds end inside the pause.
  ASSERT_TRUE(PumpTrace([&] { return t.sampleCount >= 1; }));
  const std::time_t first = std::time(nullptr);
  ASSERT_TRUE(PumpTrace([&] { return t.sampleCount >= 16; }));
  PressPause(*line, "Resume");
  ASSERT_TRUE(PumpTrace([&] { return std::time(nullptr) >= first + 30; }));
  PressPause(*line, "Pause");
  int32_t gap = -1;
  ASSERT_TRUE(PumpTrace([&] { return (gap = GapSample()) >= 0 && t.sampleCount >= uint32_t(gap) + 15; }));

  // The past of the server's trace.
  EXPECT_TRUE(clienttest::Press(*Idc<QRadioButton>(*line, 2041)));
  EXPECT_TRUE(clienttest::TypeInto(*Idc<QLineEdit>(*line, 2052), "1"));
  EXPECT_TRUE(clienttest::Press(*Idc<QPushButton>(*line, 1823)));
  ExpectPauseShown(*line, t, "the past");
  EXPECT_TRUE(Idc<QScrollBar>(*line, 169)->isVisible()) << "the trace is longer than the window";

  // The history saved as a file and shown by Display Data.
  EXPECT_TRUE(clienttest::ClickTab(*sheet->Tabs(), 0));
  host::CSSettings &page = *sheet->Settings();
  boxes.ExpectDialog("CCaptureDataDlg", [&](QDialog &d) {
    EXPECT_TRUE(clienttest::TypeInto(*Idc<QLineEdit>(d, 695), QString::fromStdString(ShellTest::dir.file("paused"))));
    EXPECT_TRUE(clienttest::Press(*Idc<QRadioButton>(d, 699))); // Save Buffer
    EXPECT_TRUE(clienttest::PressId(d, 1));
    return d.result();
  });
  EXPECT_TRUE(clienttest::Press(*Idc<QPushButton>(page, 653)));
  boxes.ExpectDialog("CDisplayDataDlg", [&](QDialog &d) {
    EXPECT_TRUE(clienttest::ChooseComboItem(*Idc<QComboBox>(d, 706), 1));
    EXPECT_TRUE(clienttest::PressId(d, 1));
    return d.result();
  });
  EXPECT_TRUE(clienttest::Press(*Idc<QPushButton>(page, 692)));
  EXPECT_TRUE(boxes.AllExpectedShown());
  ASSERT_EQ(sheet->Model().historyName, ShellTest::dir.file("paused.sdf"));
  ASSERT_TRUE(Leave());
  ASSERT_EQ(t.live, 0) << "a saved history is shown in the past";
  ExpectPauseShown(*line, t, "the saved history");
}

// The sample period changed on the Settings page while the trace runs, 2
// to 1 second and then 1 to 3: the daemon reads nothing into the trace
// for the first interval of a new one, and no sample is drawn from it.
// Every sample reads the disk's rate, and the value list's minimums never
// show a period that was not measured.
TEST_F(RecordedTrace, APeriodChangeDrawsNoFalseSample) {
  host::CSSettings &page = Open();
  PickDisk(page, 1);
  EXPECT_TRUE(clienttest::Press(*Idc<QPushButton>(page, 641)));
  SetPeriod(page, "2");
  ASSERT_TRUE(Leave());
  ASSERT_TRUE(PumpTrace([&] { return T().sampleCount >= 2; }));
  for (const char *period : {"1", "3"}) {
    SCOPED_TRACE(std::string("a period of ") + period);
    ASSERT_TRUE(Turn(0));
    SetPeriod(page, period);
    ASSERT_TRUE(Leave()); // the line starts over with what the buffer holds
    auto *line = dynamic_cast<host::CSHistory *>(sheet->Tabs()->widget(1));
    ASSERT_NE(line, nullptr);
    // The samples of the buffer's older records first, then three of the
    // new period's.
    ASSERT_TRUE(PumpTrace([&] { return T().sampleCount > 0; }));
    const uint32_t held = T().sampleCount;
    ASSERT_TRUE(PumpTrace([&] { return T().sampleCount >= held + 3; }));
    for (const uint32_t value : Values()) {
      EXPECT_GE(value, kDiskReads / 2);
      EXPECT_LE(value, kDiskReads * 3 / 2);
    }
    line->Graph()->repaint(); // the value list takes the figures the graph shows
    EXPECT_GE(std::stoul(Cell(*line->Values(), kFullMin)), kDiskReads / 2);
    EXPECT_GE(std::stoul(Cell(*line->Values(), kScrMin)), kDiskReads / 2);
  }
}

// Two pauses pressed on the Line Graph, each over two of the monitor's
// ticks: a pause is no sample. Full avg is the mean of the samples read,
// and the pie of the history (every period of the trace) averages the same
// reads, not zeros for the pauses.
TEST_F(RecordedTrace, AveragesLeaveThePausesOut) {
  host::CSHistory *line = RecordDiskReads();
  ASSERT_NE(line, nullptr);
  host::StatTimeline &t = T();
  ASSERT_TRUE(PumpTrace([&] { return t.sampleCount >= 2; }));
  for (int pause = 1; pause <= 2; ++pause) {
    PressPause(*line, "Resume");
    EXPECT_TRUE(WaitForMonitorTick());
    EXPECT_TRUE(WaitForMonitorTick());
    PressPause(*line, "Pause");
    // The pause's gap, then two samples.
    ASSERT_TRUE(PumpTrace([&] {
      int32_t last = -1;
      for (uint32_t i = 0; i < t.sampleCount; ++i)
        if (t.items[0]->samples[i] == host::kNoValue) last = int32_t(i);
      return t.gapCount == pause && last >= 0 && t.sampleCount >= uint32_t(last) + 3;
    }));
  }
  // The figures of the samples held: the graph paints, the list follows.
  const auto mean = [&] {
    const std::vector<uint32_t> values = Values();
    uint64_t sum = 0;
    for (uint32_t v : values) sum += v;
    return values.empty() ? 0u : uint32_t(sum / values.size());
  };
  uint32_t expected = 0;
  ASSERT_TRUE(PumpTrace([&] {
    line->Graph()->repaint();
    expected = mean();
    return Cell(*line->Values(), kFullAvg) == std::to_string(expected);
  })) << "Full avg " << Cell(*line->Values(), kFullAvg) << ", the samples' mean " << mean();
  EXPECT_GE(expected, kDiskReads * 3 / 4);

  ASSERT_TRUE(Turn(2));
  auto *pie = dynamic_cast<host::CPieChart *>(sheet->Tabs()->widget(2));
  ASSERT_NE(pie, nullptr);
  const uint32_t pie_value = uint32_t(std::stoul(Cell(*pie->Values(), 4)));
  EXPECT_NEAR(double(pie_value), double(expected), expected * 0.1) << "the pie's Value";
}

} // namespace
