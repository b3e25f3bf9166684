// The Line Graph's arithmetic: layout, the sample period it adapts to its
// divisions, the scroll of the past near the start and end of the trace,
// and the points' x with a pause.
#include <gtest/gtest.h>

#include "clients/host/statistics/line_graph.h"

namespace {

using host::LineGraphGeometry;
using Code = LineGraphGeometry::ScrollCode;

// Characters 8 x 16 and 500 pixels of plot: 20-pixel divisions.
LineGraphGeometry Graph(host::StatTimeline &t) {
  LineGraphGeometry g;
  g.Init(8, 16, 32 + 500, 216, t);
  return g;
}

TEST(LineGraph, LayoutAndTheSamplePeriodOfAScale) {
  host::StatTimeline t;
  t.items.push_back(std::make_unique<host::StatItem>());
  LineGraphGeometry g = Graph(t);
  EXPECT_EQ(std::make_tuple(g.xOrigin, g.plotWidth, g.xStep, g.yOrigin, g.plotHeight, g.yStep),
            std::make_tuple(32, 500, 20, 200, 183, 18))
      << "a whole text line and a pixel above the plot";
  EXPECT_EQ(t.capacity, 500u);
  EXPECT_EQ(t.ticksPerStep, 500u);
  EXPECT_EQ(t.items[0]->samples.size(), 500u);

  struct Case {
    const char *what;
    uint32_t scaleTicks;
    uint16_t interval, period, wantPeriod;
    uint32_t wantStep;
  };
  const Case cases[] = {
      {"60 s: four intervals a sample", 6000, 100, 100, 400, 6000},
      {"5 s: every interval", 500, 100, 300, 100, 500},
      {"no interval yet: the period stays", 6000, 0, 100, 100, 6000},
      {"no period: it stays", 6000, 100, 0, 0, 6000},
  };
  for (const Case &c : cases) {
    t.ticksPerStep = c.scaleTicks;
    g.AllocateSamples(t);
    t.traceInterval = c.interval;
    t.samplePeriod = c.period;
    g.AdaptSamplePeriod(t);
    EXPECT_EQ(t.samplePeriod, c.wantPeriod) << c.what;
    EXPECT_EQ(t.ticksPerStep, c.wantStep) << c.what;
  }
  // 60 s a division at 400 ticks a sample: 15 samples in its 20 pixels.
  EXPECT_LE(6000 / 400, g.xStep);

  // Labels 15 pixels high on lines 20, 15, 10 and 5 pixels apart: every
  // line, every line, every second and every third one.
  for (const auto &[step, every] : {std::pair{20, 1}, {15, 1}, {10, 2}, {5, 3}, {0, 1}})
    EXPECT_EQ(LineGraphGeometry::LabelEvery(step, 15), every) << step;
}

TEST(LineGraph, ScrollingStaysInsideTheTrace) {
  struct Case {
    const char *what;
    uint32_t first, last, start;
    Code code;
    int thumb, position, range;
    int mode;
    uint32_t wantStart, wantEnd;
  };
  // Divisions of 100 ticks: a window spans 2700.
  const Case cases[] = {
      {"one division back", 50, 10000, 1000, Code::LineLeft, 0, 9, 70, 3, 900, 3600},
      {"a page back near the start", 50, 10000, 200, Code::PageLeft, 0, 30, 70, 3, 50, 2750},
      {"forward past the end", 50, 10000, 7000, Code::PageRight, 0, 30, 70, 2, 7200, 9900},
      {"thumb forty divisions back", 50, 10000, 5000, Code::Thumb, 0, 40, 70, 3, 1000, 3700},
      {"thumb past the start", 50, 10000, 1000, Code::Thumb, 0, 40, 70, 3, 50, 2750},
      {"a trace shorter than a window", 50, 1500, 50, Code::LineRight, 0, 0, 1, 2, 50, 1400},
      {"no move at the start", 50, 10000, 50, Code::Other, 0, 0, 70, 0, 50, 0},
  };
  for (const Case &c : cases) {
    host::StatTimeline t;
    t.ticksPerStep = 100;
    t.firstTime = c.first;
    t.lastTime = c.last;
    t.windowStart = c.start;
    t.scrollRange = c.range;
    LineGraphGeometry g;
    EXPECT_EQ(g.Scroll(t, c.code, c.thumb, c.position), c.mode) << c.what;
    EXPECT_EQ(t.windowStart, c.wantStart) << c.what;
    if (c.mode) {
      EXPECT_EQ(t.windowEnd, c.wantEnd) << c.what;
    }
    EXPECT_LE(t.windowStart, t.lastTime) << c.what;
  }
}

TEST(LineGraph, APauseTakesNoWidth) {
  host::StatTimeline t;
  t.items.push_back(std::make_unique<host::StatItem>());
  LineGraphGeometry g = Graph(t);
  t.ticksPerStep = 500; // 25 ticks a pixel
  // Samples at 1000, 1100, a pause from 1150 to 5000, then 5100, 5200.
  const uint32_t times[] = {1000, 1100, 5000, 5100, 5200};
  const uint32_t values[] = {5, 6, host::kNoValue, 7, 8};
  for (size_t i = 0; i < 5; ++i) {
    t.times[i] = times[i];
    t.items[0]->samples[i] = values[i];
  }
  t.gaps[0] = {1150, 5000};
  t.gapCount = 1;
  t.firstShown = 0;
  t.lastShown = 4;
  EXPECT_EQ(g.PointXs(t), (std::vector<int>{32, 36, 36, 40, 44}));

  // A sample without a value that no gap of the list belongs to (a replay
  // starts its window with its own) takes no later gap's resume: the line
  // never runs back in time.
  const uint32_t times2[] = {1000, 1100, 1200, 1300, 5000, 5100};
  const uint32_t values2[] = {5, 6, host::kNoValue, 7, host::kNoValue, 8};
  for (size_t i = 0; i < 6; ++i) {
    t.times[i] = times2[i];
    t.items[0]->samples[i] = values2[i];
  }
  t.gaps[0] = {1350, 5000};
  t.lastShown = 5;
  EXPECT_EQ(g.PointXs(t), (std::vector<int>{32, 36, 36, 40, 40, 44}));
  EXPECT_EQ(g.PointY(0, 1, 0), 200);
  EXPECT_EQ(g.PointY(100, 1, 0), 200 - 180);
  EXPECT_EQ(g.PointY(150, 2, 50), 200 - 90);
}

} // namespace
