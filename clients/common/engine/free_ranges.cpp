/*
 * Keeps one drive's free space as a packed, ascending list in a fixed array. WholeDriveFree starts
 * it, CarveRange and ConsumeFront take space out, and DropShortRanges prunes it. Removals close
 * the gap at once, because an empty slot in the middle would hide the ranges after it.
 */
#include "clients/common/engine/free_ranges.h"

#include <algorithm>

#include "clients/common/engine/raid_arithmetic.h"

namespace common {
namespace {

// Removes range i; the later ranges move down and the last becomes empty.
void EraseRange(FreeRangeList &ranges, int i) {
  std::copy(ranges.begin() + i + 1, ranges.end(), ranges.begin() + i);
  ranges.back() = FreeRange{};
}

} // namespace

FreeRangeList WholeDriveFree(uint32_t size) {
  FreeRangeList ranges{};
  ranges[0] = FreeRange{0, size};
  return ranges;
}

int CarveRange(FreeRangeList &ranges, uint32_t start, uint32_t size) {
  // The sum is formed in 64 bits, since a 32-bit one could wrap before it is saturated.
  const uint32_t end = SaturateBlocks(uint64_t{start} + size);
  for (int i = 0; i < kFreeRangeCount; ++i) {
    FreeRange &range = ranges[i];
    if (range.empty())
      break;
    if (range.start == start && range.end == end) {
      EraseRange(ranges, i);
      return 0;
    }
    if (range.start < start && range.end == end) {
      range.end = start;
      return 0;
    }
    if (range.start == start && range.end > end) {
      range.start = end;
      return 0;
    }
    if (range.start < start && range.end > end) {
      // Saved before range.end changes. Carving [40, 60) from [0, 100) leaves [0, 40) and puts
      // [60, 100) in the next slot.
      const FreeRange tail{end, range.end};
      range.end = start;
      if (i + 1 < kFreeRangeCount) {
        std::copy_backward(ranges.begin() + i + 1, ranges.end() - 1, ranges.end());
        ranges[i + 1] = tail;
      }
      return 0;
    }
  }
  return 1;
}

void DropShortRanges(FreeRangeList &ranges, uint32_t min_length) {
  int i = 0;
  while (i < kFreeRangeCount && !ranges[i].empty()) {
    // i stays put after a removal, because the next range has moved into slot i.
    if (ranges[i].end - ranges[i].start < min_length)
      EraseRange(ranges, i);
    else
      ++i;
  }
}

int ConsumeFront(FreeRangeList &ranges, uint32_t size, uint32_t min_rest) {
  FreeRange &range = ranges[0];
  const uint32_t length = range.end - range.start;
  if (length < size)
    return 1;
  // From [0, 100), taking 90 with min_rest 20 would leave 10, so the whole range goes.
  if (length - size < min_rest)
    EraseRange(ranges, 0);
  else
    range.start += size;
  return 0;
}

} // namespace common
