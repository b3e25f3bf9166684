/*
 * Computes bar lengths and pie shares from the items, without drawing. The functions keep no state
 * of their own; ResetMaximum() and ComputePieShares() write their results into the items passed
 * in.
 */
#include "clients/host/statistics/graph_values.h"

#include <algorithm>

namespace host {

BarExtent BarRowExtent(int x0, int x1, const StatItem &item) {
  const uint64_t scale = std::max<uint64_t>(1, uint64_t(item.yUnit));
  const int64_t span = std::max(0, x1 - x0 - 2);
  const uint64_t most = std::min<uint64_t>(item.fullMax, scale);
  const uint64_t value = std::min<uint64_t>(item.value, scale);
  // With x0 10, x1 112 and scale 200, span is 100: fullMax 300 is capped and ends at 111, value 50
  // ends at 36.
  return {int(x0 + span * int64_t(most) / int64_t(scale) + 1), int(x0 + span * int64_t(value) / int64_t(scale) + 1)};
}

void ResetMaximum(StatItem &item) {
  item.fullMax = item.value;
  item.yUnit = 1.0f;
}

// Rows outside the list are skipped; having no usable row counts as the same operation.
bool SameOperation(const StatItemList &items, const std::vector<int> &rows) {
  int first = -1;
  for (int r : rows) {
    if (r < 0 || size_t(r) >= items.size()) continue;
    if (first < 0) first = items[size_t(r)]->operation;
    else if (items[size_t(r)]->operation != first) return false;
  }
  return true;
}

uint64_t ComputePieShares(StatItemList &items, const std::vector<int> &rows, uint32_t totalSamples) {
  if (totalSamples == 0) return 0;
  uint64_t total = 0;
  for (int r : rows) {
    if (r < 0 || size_t(r) >= items.size()) continue;
    StatItem &item = *items[size_t(r)];
    // Sums of 1000 and 500 over 3 samples give 333 and 166, total 499, so the first share is about
    // 66.7.
    item.value = uint32_t(uint64_t(std::clamp(item.valueSum, 0.0, double(kLargestValue))) / totalSamples);
    total += item.value;
  }
  for (int r : rows) {
    if (r < 0 || size_t(r) >= items.size()) continue;
    StatItem &item = *items[size_t(r)];
    if (total) {
      item.percentValue = double(item.value) * 100.0 / double(total);
    } else {
      item.valueSum = item.percentValue = 0;
      item.value = 0;
    }
  }
  return total;
}

} // namespace host
