// The free-range list of one drive of a disk array, as both clients'
// configuration engines keep it: up to 16 free ranges [start, end) in
// ascending order; the first empty range (start == end) ends the list.
#pragma once

#include <array>
#include <cstdint>

namespace common {

inline constexpr int kFreeRangeCount = 16;

struct FreeRange {
  uint32_t start = 0;
  uint32_t end = 0;
  bool empty() const { return start == end; }
  bool operator==(const FreeRange &) const = default;
};
using FreeRangeList = std::array<FreeRange, kFreeRangeCount>;

// A list holding the one range [0, size).
FreeRangeList WholeDriveFree(uint32_t size);

// Removes [start, start + size) from the list: a range equal to it goes,
// one that it starts or ends moves its edge, one that holds it inside
// splits in two (later ranges move up; a 16th range falls off the end).
// 0 when removed, 1 when no range holds it (nothing changes).
int CarveRange(FreeRangeList &ranges, uint32_t start, uint32_t size);

// Drops every range shorter than min_length; later ranges move down.
void DropShortRanges(FreeRangeList &ranges, uint32_t min_length);

// Takes size blocks from the front of the first range; the range goes
// whole when what would be left is below min_rest. 0, or 1 when the first
// range is shorter than size (nothing changes).
int ConsumeFront(FreeRangeList &ranges, uint32_t size, uint32_t min_rest);

} // namespace common
