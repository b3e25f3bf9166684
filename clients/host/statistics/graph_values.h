// What the Bar Graph and Pie Graph pages show, apart from drawing: the
// extent of an item's bars, Reset Max, the operation names of the value
// list, and the pie's averages and shares over a whole history.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "clients/host/statistics/settings_file.h"

namespace host {

inline constexpr char kMixedPieText[] =
    "More than one operation has been selected for Pie Graph. Graph may not be meaningful.";

// The right ends of an item's two bars in a bar area x0..x1: the highest
// value so far (light grey) and the latest value (its colour), each
// capped at the item's scale (taken as a whole number, at least 1).
struct BarExtent {
  int maxEnd = 0;
  int valueEnd = 0;
};
BarExtent BarRowExtent(int x0, int x1, const StatItem &item);

// Reset Max: the maximum becomes the latest value, the scale starts again at 1.
void ResetMaximum(StatItem &item);

// The rows the pie takes: the selected rows that name items.
bool SameOperation(const StatItemList &items, const std::vector<int> &rows);

// After a replay of the whole history (valueSum of each item, totalSamples
// periods): each selected item's average and its share of their total.
// Returns the total; a total of 0 clears the selected items' values.
// Nothing changes when there were no samples (returns 0).
uint64_t ComputePieShares(StatItemList &items, const std::vector<int> &rows, uint32_t totalSamples);

} // namespace host
