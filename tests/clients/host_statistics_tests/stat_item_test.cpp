// The item record: values by operation, scaling, device matching.
#include <gtest/gtest.h>

#include "clients/host/statistics/stat_item.h"

namespace {

using host::DeviceSelector;
using host::StatItem;

// The counts are 32 bits wide but the expected value is 64, because the sum of two full counts
// needs a 33rd bit. For 7 and 3 the percentages are each count's share of 10: 70 and 30. The last
// row pairs operation 11 with nonzero counts and expects 0.
TEST(StatItem, ValueByOperation) {
  struct Case {
    uint8_t operation;
    uint32_t a, b;
    uint64_t value;
  };
  const Case cases[] = {
      {host::kOpReads, 7, 3, 7},
      {host::kOpReadCacheHit, 7, 3, 7},
      {host::kOpWritesKb, 7, 3, 3},
      {host::kOpPercentRead, 7, 3, 70},
      {host::kOpPercentWriteKb, 7, 3, 30},
      {host::kOpPercentRead, 0, 0, 0},      // no traffic: 0, not a division by zero
      {host::kOpRkbWkb, 7, 3, 10},
      {host::kOpReadWrite, 0xFFFFFFF0, 0x20, 0x100000010ULL}, // the sum does not wrap
      {host::kOpPercentRead, 0x80000000, 0x80000000, 50},     // nor A x 100 or A + B
      {11, 7, 3, 0},
  };
  for (const Case &c : cases) {
    StatItem item;
    item.operation = c.operation;
    item.countA = c.a;
    item.countB = c.b;
    // The cast makes a failure print the operation as a number; a bare uint8_t would be streamed
    // as a character.
    EXPECT_EQ(item.Value(), c.value) << int(c.operation) << " " << c.a << " " << c.b;
  }
}

TEST(StatItem, AutoscaleAndRaiseScale) {
  struct Case {
    uint32_t max;
    float unit;
  };
  // Each expected unit is a hundredth of the maximum, rounded up: 950 gives 9.5 and so 10, 123456
  // gives 1234.56 and so 1300, while 5000 gives exactly 50. A maximum of 0 still yields 1, so the
  // unit does not become zero.
  for (const Case c : {Case{950, 10}, Case{5000, 50}, Case{123456, 1300}, Case{0, 1}}) {
    StatItem item;
    item.screenMax = c.max;
    item.AutoscaleUnit(c.max);
    EXPECT_EQ(item.yUnit, c.unit) << c.max;
  }
  StatItem bar;
  bar.RaiseScale(950);
  EXPECT_EQ(bar.yUnit, 1000);
  bar.RaiseScale(120); // never shrinks
  EXPECT_EQ(bar.yUnit, 1000);
  bar.screenMax = 50000;
  bar.RaiseScale(42000);
  EXPECT_EQ(bar.yUnit, 50000);
}

TEST(StatItem, SameDevicesIgnoresLooks) {
  StatItem a, b;
  a.name = b.name = "Ctl 0: Ld 1";
  a.operation = b.operation = host::kOpWrites;
  a.colour = 3;
  b.penStyle = 2;
  EXPECT_TRUE(StatItem::SameDevices(a, b));
  // Colour and pen style already differ here and did not matter; the item kind is part of the
  // comparison, so changing it alone separates the two.
  b.itemKind = 1;
  EXPECT_FALSE(StatItem::SameDevices(a, b));
}

TEST(StatItem, CoversBySeparateWildcards) {
  StatItem wide, narrow, trial;
  // The first byte packs the controller in its low five bits and the channel in its high three. 31
  // | 0xE0 sets both parts to their wildcard, giving 255.
  wide.selectors = {{uint8_t(31 | 0xE0), 255, 255}};
  narrow.selectors = {DeviceSelector::Physical(0, 2, 3)};
  trial.selectors = {DeviceSelector::Physical(1, 2, 3)};
  // Wide takes any controller, so it covers the disk on controller 1; narrow differs from trial in
  // the controller alone, and that is enough to fail.
  EXPECT_TRUE(StatItem::Covers(wide, trial));
  EXPECT_FALSE(StatItem::Covers(narrow, trial));
}

TEST(StatItem, MatchByKindAndAddress) {
  StatItem drive;
  drive.flags = host::item_flags::kReadCount;
  drive.selectors = {DeviceSelector::Logical(1, 4)};
  EXPECT_TRUE(drive.Match(1, 0, 4, 0x0E));
  EXPECT_FALSE(drive.Match(1, 0, 5, 0x0E));  // another drive
  EXPECT_FALSE(drive.Match(2, 0, 4, 0x0E));  // another controller
  EXPECT_FALSE(drive.Match(1, 0, 4, 0x0F));  // a physical record
  StatItem disk;
  disk.flags = host::item_flags::kPhysical | host::item_flags::kWriteKb;
  disk.selectors = {DeviceSelector::Physical(0, 1, 5)};
  // A physical record carries the channel in the top three bits of the first argument: 1 << 5 is
  // channel 1 on controller 0, 2 << 5 is channel 2. The target comes second, whereas a logical
  // drive's number comes third.
  EXPECT_TRUE(disk.Match(uint8_t(1 << 5), 5, 0, 0x31));
  EXPECT_FALSE(disk.Match(uint8_t(2 << 5), 5, 0, 0x31));
}

TEST(StatItem, ScreenStatisticsSkipsPauses) {
  StatItem item;
  item.samples = {10, host::kNoValue, 30, 20, 99};
  // The range stops before index 4, so the 99 must not reach the maximum or the latest value.
  // Counting the pause as a sample would divide 60 by 4 and give 15.
  item.ScreenStatistics(0, 4);
  EXPECT_EQ(item.screenMin, 10u); // the first sample counts when it has a value
  EXPECT_EQ(item.screenMax, 30u);
  EXPECT_EQ(item.value, 20u);
  EXPECT_EQ(item.screenAvg, 20u); // (10 + 30 + 20) / 3
}

} // namespace

#include "clients/host/statistics/item_value_list.h"

namespace {

TEST(ItemValueList, ColumnsAndRowTexts) {
  ASSERT_EQ(host::kItemValueListColumns.size(), 15u);
  EXPECT_STREQ(host::kItemValueListColumns[1].title, "Device");
  EXPECT_EQ(host::kItemValueListColumns[1].widthChars, 15);
  EXPECT_STREQ(host::kItemValueListColumns[14].title, "Full max");
  StatItem item;
  item.name = "Ctl 0: Ld 1";
  item.operation = host::kOpPercentWrite;
  item.yUnit = 12.5f;
  item.yOffset = -3;
  item.yAutoscale = 0;
  item.value = 7;
  item.fullMin = 4;
  // The second argument becomes the text of the first cell; the others follow the column order, so
  // 7 lands in the ninth cell and the full minimum in the fourteenth, just before "Full max".
  const auto cells = host::ItemValueCells(item, 2);
  const std::array<std::string, 15> expected{"2", "Ctl 0: Ld 1", "%Write", "", "Yes", "12.5", "-3", "No",
                                             "7", "0", "0", "0", "0", "4", "0"};
  EXPECT_EQ(cells, expected); // the screen minimum never set shows 0
}

} // namespace
