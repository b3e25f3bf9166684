// The battery dialogs' plain rules as kiv2cl uses them: the time texts,
// the typed threshold (a negative or too large one refused), and where
// the gauge dial's labels and needle go at 0, 50 and 100 %.
#include <gtest/gtest.h>

#include "clients/common/bbu_status.h"
#include "clients/host/maintenance/bbu_gauge.h"

namespace hostwindows {
namespace {

using namespace common;

TEST(BatteryTexts, TimesAndThresholds) {
  EXPECT_EQ(FormatBbuTime(90, true), "1.50");
  EXPECT_EQ(FormatBbuTime(90, false), "90");
  EXPECT_EQ(host::HoursMinutesText(605), "10:5");
  struct Case {
    const char *typed;
    bool hours;
    ThresholdInput kind;
    uint16_t minutes;
  };
  const Case cases[] = {
      {"3.5", true, ThresholdInput::kValue, 210},     {"1.99", true, ThresholdInput::kValue, 119},
      {"400", false, ThresholdInput::kValue, 400},    {"-1", true, ThresholdInput::kIllegal, 0},
      {"-30", false, ThresholdInput::kIllegal, 0},    {"1093", true, ThresholdInput::kOutOfRange, 0},
      {"65536", false, ThresholdInput::kOutOfRange, 0}, {"abc", false, ThresholdInput::kIllegal, 0},
      {"1.5", false, ThresholdInput::kIllegal, 0},
  };
  for (const Case &c : cases) {
    const ParsedThreshold p = ParseThreshold(c.typed, c.hours);
    EXPECT_EQ(p.kind, c.kind) << c.typed;
    if (c.kind == ThresholdInput::kValue) {
      EXPECT_EQ(p.minutes, c.minutes) << c.typed;
    }
  }
}

TEST(BatteryGauge, NeedleAndLabels) {
  constexpr int kWidth = 200, kHeight = 110;
  struct Case {
    int value;
    host::GaugeNeedle needle;
  };
  // Centre (100, 102), length 66: left, up, right.
  const Case cases[] = {{0, {100, 102, 34, 102}}, {50, {100, 102, 100, 36}}, {100, {100, 102, 166, 102}}};
  for (const Case &c : cases) {
    const host::GaugeNeedle n = host::GaugeNeedleFor(kWidth, kHeight, c.value);
    EXPECT_EQ(n.x0, c.needle.x0) << c.value;
    EXPECT_EQ(n.y0, c.needle.y0) << c.value;
    EXPECT_EQ(n.x1, c.needle.x1) << c.value;
    EXPECT_EQ(n.y1, c.needle.y1) << c.value;
  }
  const auto labels = host::GaugeLabels(kHeight);
  EXPECT_EQ(labels[0].top, 90);
  EXPECT_EQ(labels[2].left, 95);
  EXPECT_EQ(labels[4].left, 177);
  EXPECT_EQ(host::PowerGaugeValue(600), 10);
  EXPECT_EQ(host::PowerGaugeValue(601), 11) << "hours rounded up";
}

} // namespace
} // namespace hostwindows
