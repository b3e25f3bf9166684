// The trace decoder and the sample timeline over pages of the daemon's
// records.
#include <gtest/gtest.h>

#include "tests/clients/host_statistics_tests/trace_pages.h"

namespace {

using namespace stattest;
using host::DeviceSelector;
using host::kNoValue;
namespace flag = host::item_flags;

TEST(TraceDecoder, CountersByRecordTypeAndItemFlags) {
  struct Case {
    const char *what;
    uint8_t flags;
    DeviceSelector device;
    PerfRecord record;
    uint32_t a, b;
  };
  const auto phys = DeviceSelector::Physical(0, 1, 2);
  const auto drive = DeviceSelector::Logical(0, 3);
  const uint8_t physAddress = 1 << 5;
  const Case cases[] = {
      {"read count", flag::kPhysical | flag::kReadCount, phys, Reads(0, 1, 2, 5, 40), 5, 0},
      {"read KB", flag::kPhysical | flag::kReadKb, phys, Reads(0, 1, 2, 5, 40), 40, 0},
      {"a disk never counts hits", flag::kPhysical | flag::kReadHits, phys, Reads(0, 1, 2, 5, 40), 40, 0},
      {"drive hits", flag::kReadHits, drive, LogReads(0, 3, 5, 40, 7), 7, 0},
      {"8-bit reads", flag::kPhysical | flag::kReadCount, phys, Raw(0x20, physAddress, 2, 0, {9, 1, 0}), 9, 0},
      {"16-bit both, write KB", flag::kPhysical | flag::kWriteKb, phys,
       Raw(0x29, physAddress, 2, 0, {1, 0, 2, 0, 3, 0, 0x10, 0x01, 0, 0}), 0, 0x110},
      {"drive both, hits and writes", flag::kReadHits | flag::kWriteCount, drive,
       Raw(0x38, 0, 0, 3, {1, 2, 3, 4, 55, 0}), 55, 3},
      {"32-bit writes", flag::kPhysical | flag::kWriteCount, phys,
       proto::perf_phys_counts(0, 1, 2, 0, {0, 0, 70000, 9, 0, 0}), 0, 70000},
      {"skipped form", flag::kPhysical | flag::kReadCount, phys, Raw(0x23, physAddress, 2, 0, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}), 0, 0},
      {"other controller", flag::kPhysical | flag::kReadCount, phys, Reads(1, 1, 2, 5), 0, 0},
      {"drive item, disk record", flag::kReadCount, drive, Reads(0, 1, 2, 5), 0, 0},
  };
  for (const Case &c : cases) {
    OfflineModel m;
    auto item = std::make_unique<host::StatItem>();
    item->flags = c.flags;
    item->selectors = {c.device};
    m.model.timeline.items.push_back(std::move(item));
    // The record twice: both are counted, and the walk keeps step.
    m.Decode(Page({c.record, c.record}));
    EXPECT_EQ(m.model.timeline.items[0]->countA, 2 * c.a) << c.what;
    EXPECT_EQ(m.model.timeline.items[0]->countB, 2 * c.b) << c.what;
  }
}

// A line graph of capacity samples, one item reading controller 0's disk
// at channel 0, target 1, periods of one second.
struct LineModel : OfflineModel {
  explicit LineModel(uint32_t capacity = 16) {
    auto &t = model.timeline;
    t.items.push_back(Item(host::kOpReads, true, {DeviceSelector::Physical(0, 0, 1)}));
    t.graphKind = host::kGraphLine;
    t.samplePeriod = 100;
    t.Allocate(capacity);
  }
  host::StatTimeline &T() { return model.timeline; }
  host::StatItem &I() { return *model.timeline.items[0]; }
  std::vector<uint32_t> Samples() { return {I().samples.begin(), I().samples.begin() + T().sampleCount}; }
};

TEST(TraceDecoder, NoIntervalRecordNoSamples) {
  LineModel m;
  m.Decode(Page({At(500), Reads(0, 0, 1, 10), Delta(100), Reads(0, 0, 1, 10), Delta(100), Delta(100)}));
  EXPECT_EQ(m.T().sampleCount, 0u);
  EXPECT_FALSE(m.T().Accumulating());
}

TEST(TraceDecoder, RatesPerSecondAfterTheFirstPeriod) {
  LineModel m;
  m.Decode(Page({Interval(1), At(500), Reads(0, 0, 1, 10), Delta(100), // starts the accumulation
                 Reads(0, 0, 1, 30), Reads(0, 0, 1, 20), Delta(100),   // 50 in 1 s
                 Reads(0, 0, 1, 90), Delta(200),                       // 90 in 2 s
                 Reads(0, 0, 1, 50000000), Delta(100)}));              // beyond 43 M: no wrap
  EXPECT_EQ(m.Samples(), (std::vector<uint32_t>{50, 45, 50000000}));
  EXPECT_EQ(m.T().times[0], 700u);
  EXPECT_EQ(m.I().fullMax, 50000000u);
  EXPECT_EQ(m.I().fullMin, 45u);
}

TEST(TraceDecoder, PauseDiscardsAPeriodAndLeavesAGap) {
  LineModel m;
  const Bytes page = Page({Interval(1), At(500), Delta(100), Reads(0, 0, 1, 10), Delta(100), // 10
                           proto::perf_pause(), Reads(0, 0, 1, 99), Delta(100),              // discarded
                           Reads(0, 0, 1, 99), Delta(100),                                   // the gap
                           Reads(0, 0, 1, 20), Delta(100)});                                 // 20
  m.Decode(page);
  EXPECT_EQ(m.Samples(), (std::vector<uint32_t>{10, kNoValue, 20}));
  ASSERT_EQ(m.T().gapCount, 1);
  EXPECT_EQ(m.T().gaps[0].pause, 700u);
  EXPECT_EQ(m.T().gaps[0].resume, 900u);
  // A pause is no sample: the averages leave the gap out.
  EXPECT_EQ(m.T().totalSamples, 2u);
  EXPECT_EQ(m.I().fullAvg, 15u);
  LineModel pie;
  pie.T().graphKind = host::kGraphPie;
  pie.T().live = 0;
  pie.Decode(page);
  EXPECT_EQ(pie.T().totalSamples, 2u);
  EXPECT_EQ(pie.I().valueSum, 30.0);
}

// A new interval: the daemon drains the counters of its first pass, so the
// first interval after the record has no measure; no sample spans it. The
// daemon marks the drain's time before the record; traces written before it
// did have the record a while before the drain and nothing at the drain:
// both read the disk's steady 10 reads a second throughout.
TEST(TraceDecoder, ANewIntervalDrawsOnlyMeasuredPeriods) {
  struct Case {
    const char *what;
    std::vector<PerfRecord> records;
    size_t samples;
  } cases[] = {
      {"5 s to 1 s",
       {Interval(5), At(500), Delta(500), Reads(0, 0, 1, 50), Delta(500), Reads(0, 0, 1, 50), Delta(500), Interval(1),
        Delta(100), Reads(0, 0, 1, 10), Delta(100), Reads(0, 0, 1, 10), Delta(100)},
       4},
      {"5 s to 1 s, the record a second after the last pass, nothing at the drain",
       {Interval(5), At(500), Delta(500), Reads(0, 0, 1, 50), Delta(500), Reads(0, 0, 1, 50), Delta(100), Interval(1),
        Delta(500), Reads(0, 0, 1, 10), Delta(100), Reads(0, 0, 1, 10), Delta(100)},
       3},
      {"1 s to 3 s",
       {Interval(1), At(500), Delta(100), Reads(0, 0, 1, 10), Delta(100), Reads(0, 0, 1, 10), Delta(100), Interval(3),
        Delta(300), Reads(0, 0, 1, 30), Delta(300), Reads(0, 0, 1, 30), Delta(300)},
       4},
      {"1 s to 3 s, the record with the last pass, nothing at the drain",
       {Interval(1), At(500), Delta(100), Reads(0, 0, 1, 10), Delta(100), Reads(0, 0, 1, 10), Interval(3), Delta(400),
        Reads(0, 0, 1, 30), Delta(300), Reads(0, 0, 1, 30), Delta(300)},
       3},
      {"1 s to 3 s, a time record inside the drained interval",
       {Interval(1), At(500), Delta(100), Reads(0, 0, 1, 10), Delta(100), Reads(0, 0, 1, 10), Delta(100), Interval(3),
        Delta(100), Delta(200), Reads(0, 0, 1, 30), Delta(300), Reads(0, 0, 1, 30), Delta(300)},
       4},
  };
  for (const Case &c : cases) {
    LineModel m;
    m.T().samplePeriod = m.T().traceInterval = 0;
    m.model.adaptSamplePeriod = [&m] { m.T().samplePeriod = m.T().traceInterval; };
    Bytes page;
    for (const PerfRecord &r : c.records) page.insert(page.end(), r.begin(), r.end());
    m.Decode(page);
    EXPECT_EQ(m.Samples(), std::vector<uint32_t>(c.samples, 10)) << c.what;
    EXPECT_EQ(m.I().fullMin, 10u) << c.what;
  }
}

// Apply scans the replayed window again once a replay by time has moved
// the period's start back to the window's: its pause stays one gap.
TEST(TraceDecoder, ASecondScanOfAWindowKeepsItsGapsOnce) {
  LineModel m;
  const Bytes page = Page({Interval(1), At(500), Delta(100), Delta(100), proto::perf_pause(), At(2000), Delta(100),
                           Delta(100), Delta(100)});
  std::copy(page.begin(), page.end(), m.model.buffer.begin());
  m.model.bufferBytes = uint32_t(page.size());
  m.T().live = 0;
  m.model.ScanTraceMarks();
  ASSERT_EQ(m.T().gapCount, 1);
  m.T().MoveWindowTo(600, 0);
  m.model.ScanTraceMarks();
  ASSERT_EQ(m.T().gapCount, 1);
  EXPECT_EQ(m.T().gaps[0].pause, 700u);
  EXPECT_EQ(m.T().gaps[0].resume, 2100u);
}

TEST(TraceDecoder, TimeGoingBackRestartsThePeriod) {
  LineModel m;
  // The 24-bit tick wraps: the period with the wrap gives no value.
  m.Decode(Page({Interval(1), At(0xFFFF00), Delta(100), Reads(0, 0, 1, 10), Delta(100), Reads(0, 0, 1, 77), At(40),
                 Reads(0, 0, 1, 30), Delta(100)}));
  EXPECT_EQ(m.Samples(), (std::vector<uint32_t>{10, 30}));
  EXPECT_EQ(m.T().times[1], 140u);
}

TEST(TraceDecoder, ZeroTickPeriodClosesNothing) {
  LineModel m;
  m.T().samplePeriod = 0;
  m.Decode(Page({Interval(1), At(500), Delta(1), Reads(0, 0, 1, 0xFFFFFF00), Delta(0), Delta(1)}));
  // The zero delta divides nothing; the one-tick period clamps below "no value".
  EXPECT_EQ(m.Samples(), (std::vector<uint32_t>{host::kLargestValue}));
}

TEST(TraceDecoder, ManyPausesKeepTheLatestGaps) {
  LineModel m(128);
  std::vector<PerfRecord> records{Interval(1), At(100), Delta(100)};
  for (int i = 0; i < 70; ++i)
    for (auto r : {proto::perf_pause(), Delta(100), Delta(100), Delta(100)}) records.push_back(r);
  Bytes page;
  for (const auto &r : records) page.insert(page.end(), r.begin(), r.end());
  m.Decode(page);
  EXPECT_EQ(m.T().gapCount, 64);
  EXPECT_EQ(m.T().gaps[63].resume, m.T().now - 100);
}

TEST(TraceDecoder, StopsWhenTheReplayGraphIsFull) {
  LineModel m(2);
  m.T().live = 0;
  m.T().decodePos = 0;
  m.Decode(Page({Interval(1), At(500), Delta(100), Delta(100), Delta(100), Delta(100), Delta(100)}));
  EXPECT_EQ(m.model.decodeMore, 0u);
  EXPECT_EQ(m.T().sampleCount, 2u);
  EXPECT_EQ(m.T().decodePos, 0u); // where this decode began
}

TEST(TraceDecoder, RecordCutAtTheEndWaitsForTheRest) {
  OfflineModel m;
  m.model.timeline.items.push_back(Item(host::kOpReads, true, {DeviceSelector::Physical(0, 0, 1)}));
  const Bytes page = Page({Reads(0, 0, 1, 4), Reads(0, 0, 1, 6)}, false);
  m.Decode(Bytes(page.begin(), page.end() - 5));
  EXPECT_EQ(m.model.timeline.items[0]->countA, 4u);
  EXPECT_EQ(m.model.timeline.decodePos, 13u);
  m.Decode(page); // the page grew: decoding goes on after the last whole record
  EXPECT_EQ(m.model.timeline.items[0]->countA, 10u);
}

TEST(TraceDecoder, BarGraphTakesValuesAndScale) {
  OfflineModel m;
  auto &t = m.model.timeline;
  t.items.push_back(Item(host::kOpPercentRead, true, {DeviceSelector::Physical(0, 0, 1)}));
  t.graphKind = host::kGraphBar;
  t.samplePeriod = 100;
  m.Decode(Page({Interval(1), At(500), Delta(100),
                 proto::perf_phys_counts(0, 0, 1, 0, {3, 0, 1, 0, 0, 0}), Delta(100)}));
  EXPECT_EQ(t.items[0]->value, 75u); // 75 % over one second
  EXPECT_EQ(t.items[0]->yUnit, 100);
}

// ---- Time window ----

TEST(StatTimeline, FitWindowShowsTheLatestSteps) {
  LineModel m(64);
  auto &t = m.T();
  t.ticksPerStep = 100;
  for (uint32_t i = 0; i < 40; ++i) {
    t.times[i] = 1000 + i * 100;
    m.I().samples[i] = i;
  }
  t.sampleCount = 40;
  t.FitWindow(m.I());
  EXPECT_EQ(t.windowEnd, 4900u);
  EXPECT_EQ(t.windowStart, 2500u); // the first sample after the end less 25 steps
  EXPECT_EQ(t.firstShown, 15);
  EXPECT_EQ(t.lastShown, 39);
  EXPECT_EQ(t.shownPoints, 24);
}

TEST(StatTimeline, ScrollRangePastTheBarsLimit) {
  host::StatTimeline t;
  t.ticksPerStep = 1;
  t.firstTime = 0;
  t.lastTime = 27 + 100000;
  t.ScrollRange();
  EXPECT_EQ(t.scrollRange, 32766);
  EXPECT_EQ(t.scrollStep, 4); // 100000 / 32766, rounded up
  EXPECT_EQ(t.scrollStepPixels, 80);
  t.lastTime = 27 + 500;
  t.gapCount = 1;
  t.gaps[0] = {100, 300};
  t.ScrollRange();
  EXPECT_EQ(t.scrollRange, 300);
  EXPECT_EQ(t.scrollStep, 1);
}

TEST(StatTimeline, TimeAtPointSkipsTheGap) {
  LineModel m;
  auto &t = m.T();
  t.ticksPerStep = 100;
  const uint32_t times[] = {100, 200, 300, 900, 1000};
  const uint32_t values[] = {1, 2, kNoValue, 4, 5};
  for (int i = 0; i < 5; ++i) {
    t.times[size_t(i)] = times[i];
    m.I().samples[size_t(i)] = values[i];
  }
  t.sampleCount = 5;
  t.windowStart = 100;
  t.windowEnd = 1000;
  t.gapCount = 1;
  t.gaps[0] = {300, 800};
  // 20 pixels a step: x = 50 is 2.5 steps in, t = 350, past the pause: 850.
  const auto p = t.TimeAtPoint(50, 0, 20, m.I());
  EXPECT_EQ(p.time, 300u);
  EXPECT_EQ(p.value, 4u);
  EXPECT_EQ(t.TimeAtPoint(-1, 0, 20, m.I()).time, 0u);
}

// A window holds 26 steps of sampled time from its start: every pause that
// begins inside it moves its end on by the pause's length, however long.
TEST(StatTimeline, AMovedWindowEndsPastItsPauses) {
  struct Case {
    const char *what;
    std::vector<host::TraceGap> gaps;
    uint32_t start, wantEnd;
  };
  // 100 ticks a step: 2600 ticks from the start, the trace ends at 20000.
  const Case cases[] = {
      {"no pause", {}, 1000, 3600},
      {"a short pause", {{2000, 2500}}, 1000, 4100},
      {"a pause past the window's own end", {{3000, 9000}}, 1000, 9600},
      {"a second pause in the moved part", {{3000, 9000}, {9200, 9700}}, 1000, 10100},
      {"a pause after the end", {{3000, 9000}, {9700, 9900}}, 1000, 9600},
      {"a window that starts in a pause", {{500, 1500}}, 1000, 4100},
      {"the trace's end", {{3000, 19500}}, 1000, 20000},
  };
  for (const Case &c : cases) {
    host::StatTimeline t;
    t.ticksPerStep = 100;
    t.lastTime = 20000;
    t.gapCount = int32_t(c.gaps.size());
    std::copy(c.gaps.begin(), c.gaps.end(), t.gaps.begin());
    t.MoveWindowTo(c.start, 4096 + 8);
    EXPECT_EQ(t.windowEnd, c.wantEnd) << c.what;
    EXPECT_EQ(t.pageIndex, 1u) << c.what;
  }
}

// New slots for the samples keep the newest that fit, the items' figures
// and the gaps.
TEST(StatTimeline, ResizedSlotsKeepTheNewestSamples) {
  LineModel m;
  auto &t = m.T();
  const uint32_t n = uint32_t(t.times.size());
  for (uint32_t i = 0; i < n; ++i) {
    t.times[i] = 100 * (i + 1);
    m.I().samples[i] = i;
  }
  t.sampleCount = n;
  m.I().fullMax = 77;
  t.gapCount = 1;
  t.Resize(3);
  EXPECT_EQ(t.capacity, 3u);
  EXPECT_EQ(t.sampleCount, 3u);
  EXPECT_EQ(t.times, (std::vector<uint32_t>{100 * (n - 2), 100 * (n - 1), 100 * n}));
  EXPECT_EQ(m.I().samples, (std::vector<uint32_t>{n - 3, n - 2, n - 1}));
  t.Resize(5);
  EXPECT_EQ(t.sampleCount, 3u);
  EXPECT_EQ(m.I().samples, (std::vector<uint32_t>{n - 3, n - 2, n - 1, 0, 0}));
  EXPECT_EQ(m.I().fullMax, 77u);
  EXPECT_EQ(t.gapCount, 1);
}

TEST(StatTimeline, FormatTimeFromTheTimeBase) {
  host::StatTimeline t;
  const PerfRecord r = proto::perf_abs_time(3600 * 5 + 60 * 7 + 9, 1000);
  t.SetTimeBase(std::span<const uint8_t, 8>(r.data(), 8));
  EXPECT_EQ(t.FormatTime(1000 + 100 * 61), " 5:8:10");
}

} // namespace
