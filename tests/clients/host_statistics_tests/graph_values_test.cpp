// The bar extents, Reset Max, and the pie's averages and shares.
#include <gtest/gtest.h>

#include "clients/host/statistics/graph_values.h"

namespace {

using host::StatItem;

TEST(GraphValues, BarsAreCappedAtTheScale) {
  struct Case {
    const char *what;
    uint32_t value, fullMax;
    float scale;
    int maxEnd, valueEnd;
  };
  // Area 10..112: 100 pixels of bar after the frame's two.
  const Case cases[] = {
      {"half and full", 50, 100, 100, 111, 61},
      {"above the scale", 250, 400, 100, 111, 111},
      {"nothing yet", 0, 0, 100, 11, 11},
      {"a scale below 1 counts as 1", 1, 1, 0.2f, 111, 111},
  };
  for (const Case &c : cases) {
    StatItem item;
    item.value = c.value;
    item.fullMax = c.fullMax;
    item.yUnit = c.scale;
    const host::BarExtent e = host::BarRowExtent(10, 112, item);
    EXPECT_EQ(e.maxEnd, c.maxEnd) << c.what;
    EXPECT_EQ(e.valueEnd, c.valueEnd) << c.what;
  }
  StatItem item;
  item.value = 7;
  item.fullMax = 90;
  item.yUnit = 100;
  host::ResetMaximum(item);
  EXPECT_EQ(item.fullMax, 7u);
  EXPECT_EQ(item.yUnit, 1.0f);
}

TEST(GraphValues, PieSharesOfFortySelectedItems) {
  host::StatItemList items;
  std::vector<int> rows;
  for (int i = 0; i < 40; ++i) {
    items.push_back(std::make_unique<StatItem>());
    items.back()->valueSum = (i + 1) * 10.9; // truncated before the division
    rows.push_back(i);
  }
  EXPECT_TRUE(host::SameOperation(items, rows));
  const uint64_t total = host::ComputePieShares(items, rows, 10);
  EXPECT_EQ(items[0]->value, 1u);   // 10 / 10
  EXPECT_EQ(items[39]->value, 43u); // 436 / 10
  uint64_t sum = 0;
  double percent = 0;
  for (const auto &item : items) {
    sum += item->value;
    percent += item->percentValue;
  }
  EXPECT_EQ(total, sum);
  EXPECT_NEAR(percent, 100.0, 1e-9);

  // Rows past the list are left out; no samples changes nothing; a zero
  // total clears the selected items.
  items[1]->operation = host::kOpWrites;
  EXPECT_FALSE(host::SameOperation(items, {0, 1, 99}));
  EXPECT_TRUE(host::SameOperation(items, {0, 99}));
  EXPECT_EQ(host::ComputePieShares(items, {0, 99}, 0), 0u);
  EXPECT_EQ(items[0]->value, 1u);
  items[0]->valueSum = 0.5;
  EXPECT_EQ(host::ComputePieShares(items, {0}, 10), 0u);
  EXPECT_EQ(std::make_tuple(items[0]->value, items[0]->valueSum, items[0]->percentValue), std::make_tuple(0u, 0.0, 0.0));
}

} // namespace
