// Free lists of array slots and duplicate arrays.
#include <gtest/gtest.h>

#include <vector>

#include "clients/san/engine/array_slots.h"

namespace {

using namespace san;

std::vector<FreePair> PairsOf(const ArraySlot &slot) {
  std::vector<FreePair> pairs;
  for (const FreePair &pair : slot.free) {
    if (pair.empty())
      break;
    pairs.push_back(pair);
  }
  return pairs;
}

ArraySlot SlotWith(std::vector<FreePair> pairs) {
  ArraySlot slot;
  std::copy(pairs.begin(), pairs.end(), slot.free.begin());
  return slot;
}

TEST(FreeExtents, RemoveCutsTheHoldingPair) {
  struct Case {
    const char *name;
    uint32_t start, size;
    int result;
    std::vector<FreePair> left;
  } cases[] = {
      {"whole pair", 0, 1000, 0, {}},
      {"middle splits", 100, 100, 0, {{0, 100}, {200, 1000}}},
      {"front", 0, 100, 0, {{100, 1000}}},
      {"end", 900, 100, 0, {{0, 900}}},
      {"outside every pair", 900, 200, 1, {{0, 1000}}},
  };
  for (const Case &c : cases) {
    ArraySlot slot = NewArraySlot(3, 0, 3, 1, 1000);
    EXPECT_EQ(RemoveFreeExtent(slot, c.start, c.size), c.result) << c.name;
    EXPECT_EQ(PairsOf(slot), c.left) << c.name;
  }
}

TEST(FreeExtents, SplitOfAFullListDropsTheSixteenthPair) {
  std::vector<FreePair> full;
  for (uint32_t i = 0; i < 16; ++i)
    full.push_back({i * 1000, i * 1000 + 500});
  ArraySlot slot = SlotWith(full);
  ASSERT_EQ(RemoveFreeExtent(slot, 100, 100), 0);
  std::vector<FreePair> pairs = PairsOf(slot);
  ASSERT_EQ(pairs.size(), 16u);
  EXPECT_EQ(pairs[0], (FreePair{0, 100}));
  EXPECT_EQ(pairs[1], (FreePair{200, 500}));
  EXPECT_EQ(pairs[15], (FreePair{14000, 14500}));
}

TEST(FreeExtents, CompactDropsPairsBelow8192Blocks) {
  ArraySlot slot = SlotWith({{0, 8191}, {10000, 18192}, {20000, 20001}, {30000, 40000}});
  CompactFreeExtents(slot);
  EXPECT_EQ(PairsOf(slot), (std::vector<FreePair>{{10000, 18192}, {30000, 40000}}));
}

TEST(FreeExtents, ConsumeFreeFront) {
  // 10,000 blocks more than taken: the rest goes with them.
  ArraySlot slot = SlotWith({{0, 30000}, {50000, 90000}});
  EXPECT_EQ(ConsumeFreeFront(slot, 20000), 0);
  EXPECT_EQ(PairsOf(slot), (std::vector<FreePair>{{50000, 90000}}));
  // 16,384 blocks more: the pair is shortened.
  slot = SlotWith({{0, 36384}});
  EXPECT_EQ(ConsumeFreeFront(slot, 20000), 0);
  EXPECT_EQ(PairsOf(slot), (std::vector<FreePair>{{20000, 36384}}));
  // Too small: nothing changes.
  EXPECT_EQ(ConsumeFreeFront(slot, 20000), 1);
  EXPECT_EQ(PairsOf(slot), (std::vector<FreePair>{{20000, 36384}}));
}

TEST(FreeExtents, UntouchedArrays) {
  ArrayRecord array;
  array.slot_count = 2;
  array.drive_slots[0] = NewArraySlot(0, 0, 0, 1, 1000);
  array.drive_slots[1] = NewArraySlot(1, 0, 1, 1, 1000);
  EXPECT_EQ(IsArrayUntouched(array), 1);
  array.drive_slots[1].free[0].start = 10;
  EXPECT_EQ(IsArrayUntouched(array), 0);
  array.drive_slots[1].free[0] = FreePair{};
  EXPECT_EQ(IsArrayUntouched(array), 0);
}

TEST(FreeExtents, DropDuplicateArraysKeepsTheFirst) {
  ArrayState table;
  auto add = [&](std::vector<std::pair<uint8_t, uint8_t>> drives) {
    ArrayRecord &array = table.arrays[table.count++];
    for (auto [channel, target] : drives)
      array.drive_slots[array.slot_count++] = NewArraySlot(0, channel, target, 0, 100);
  };
  add({{0, 0}, {0, 1}});
  add({{1, 0}});
  add({{1, 1}, {0, 1}});
  add({{1, 0}, {1, 2}});
  add({{1, 3}});
  DropDuplicateArrays(table);
  ASSERT_EQ(table.count, 3);
  EXPECT_EQ(table.arrays[1].drive_slots[0].channel, 1);
  EXPECT_EQ(table.arrays[2].drive_slots[0].target, 3);
  EXPECT_EQ(table.arrays[3], ArrayRecord{});
}

} // namespace
