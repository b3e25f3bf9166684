// The array extent map: building, placing and removing logical drives,
// span groups, entries, and storing back into a model.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "clients/san/engine/array_extent_map.h"
#include "tests/clients/san_engine_tests/engine_fixture.h"

namespace {

using namespace san;
using enginetest::AddDrive;
using enginetest::Piece;

// Blocks per allocation unit: with the 2048 blocks per MB used further down, one unit is 2 MB.
// Most expected starts and sizes are whole multiples of it, so rounding changes them only where a
// test wants it to.
constexpr uint32_t kUnit = 4096;

// Each drive's target is its index in the list, so two lists built for the same channel name the
// same drives. Tests that ask whether arrays share drives depend on that.
std::vector<ExtentDrive> Drives(std::vector<uint32_t> sizes, uint8_t channel = 0) {
  std::vector<ExtentDrive> drives;
  for (size_t i = 0; i < sizes.size(); ++i)
    drives.push_back(ExtentDrive{channel, static_cast<uint8_t>(i), 0, sizes[i]});
  return drives;
}

// A function that returns a value cannot use ASSERT_EQ, so a failed lookup is recorded here and
// the caller goes on with whatever the array holds.
ExtentArray ArrayOf(const CArrayExtentMap &map, uint32_t a) {
  ExtentArray array;
  EXPECT_EQ(map.GetArray(a, array), 1);
  return array;
}

// The part of an extent that the tests compare; span index, span count and RAID level are left
// out.
struct Span {
  uint32_t kind, start, size, number;
};

// A number is copied only for an extent of nonzero kind. Free extents get 0, so expectations do
// not depend on what the map leaves in that field.
std::vector<Span> SpansOf(const CArrayExtentMap &map, uint32_t a) {
  std::vector<Span> spans;
  const ExtentArray array = ArrayOf(map, a);
  for (uint32_t e = 0; e < array.extent_count; ++e)
    spans.push_back({array.extents[e].kind, array.extents[e].start, array.extents[e].size,
                     array.extents[e].kind ? array.extents[e].number : 0});
  return spans;
}

// EXPECT_EQ on vectors of Span needs this; it is found through the argument type, so it must stay
// in the same namespace as Span.
bool operator==(const Span &a, const Span &b) {
  return a.kind == b.kind && a.start == b.start && a.size == b.size && a.number == b.number;
}

// Lets a failed comparison print the four numbers instead of raw bytes.
std::ostream &operator<<(std::ostream &out, const Span &s) {
  return out << "{" << s.kind << "," << s.start << "," << s.size << "," << s.number << "}";
}

// The smallest drive limits the array: of 1000000, 1200000 and 1000000 blocks, the extra 200000 on
// the second drive are not part of the capacity.
TEST(ExtentMap, AnArrayStartsAsOneFreeExtentOverItsSmallestDrive) {
  CArrayExtentMap map;
  map.Init(false);
  const auto drives = Drives({1000000, 1200000, 1000000});
  // The first argument is the index that the extent calls use, the second the tag that the group
  // and logical drive calls use. They differ here: index 0, tag 7.
  ASSERT_EQ(map.AddArray(0, 7, drives), 1);
  EXPECT_EQ(ArrayOf(map, 0).capacity, 1000000u);
  EXPECT_EQ(SpansOf(map, 0), (std::vector<Span>{{kExtentFree, 0, 1000000, 0}}));

  // A placement inside a free extent splits it in three: 100000 free before it, 200000 used, and
  // 1000000 - 300000 = 700000 free after it.
  ASSERT_EQ(map.InsertExtent(0, 3, 0, 1, kRaid5, 100000, 200000, kExtentNew, false), 1);
  EXPECT_EQ(SpansOf(map, 0), (std::vector<Span>{{kExtentFree, 0, 100000, 0},
                                                {kExtentNew, 100000, 200000, 3},
                                                {kExtentFree, 300000, 700000, 0}}));
  // Used space and pieces running past the free extent are refused.
  EXPECT_EQ(map.InsertExtent(0, 4, 0, 1, kRaid5, 150000, 10, kExtentNew, false), 0);
  // 900000 + 100001 ends one block past the capacity.
  EXPECT_EQ(map.InsertExtent(0, 4, 0, 1, kRaid5, 900000, 100001, kExtentNew, false), 0);
  // With the last argument true the placement is only tried. It would end exactly at 1000000, so
  // the answer is 1, yet the total below is still three extents.
  EXPECT_EQ(map.InsertExtent(0, 4, 0, 1, kRaid5, 900000, 100000, kExtentNew, true), 1);
  EXPECT_EQ(map.GetTotalExtentCount(), 3u);
}

// Covers the limit on extents per array. What counts is the number after the split, so the same
// array can refuse one placement and accept another.
TEST(ExtentMap, SixtyFiveExtentsAtMost) {
  CArrayExtentMap map;
  map.Init(false);
  map.AddArray(0, 0, Drives({1000000}));
  // Each placement starts where the free extent starts, so it adds one extent, not two. Numbers
  // repeat from i = 32 on, which InsertExtent accepts.
  for (uint32_t i = 0; i < 63; ++i)
    ASSERT_EQ(map.InsertExtent(0, i % 32, 0, 1, kRaidJbod, i * 10, 10, kExtentNew, false), 1);
  // 63 used extents and the free rest from block 630. A piece at 1000 would leave free space on
  // both sides and make 66; one that takes the whole rest replaces the free extent and stays at
  // 64.
  ASSERT_EQ(ArrayOf(map, 0).extent_count, 64u);
  // Inside the last free extent: two more extents do not fit.
  EXPECT_EQ(map.InsertExtent(0, 40, 0, 1, kRaidJbod, 1000, 10, kExtentNew, false), 0);
  // Filling it exactly does.
  EXPECT_EQ(map.InsertExtent(0, 40, 0, 1, kRaidJbod, 630, 1000000 - 630, kExtentNew, false), 1);
  EXPECT_EQ(ArrayOf(map, 0).extent_count, 64u);
}

// The constructor's 4 is the most arrays one group may span, so of five equal arrays the first
// four form group 0 and the fifth starts group 1.
TEST(ExtentMap, SpanningGroupsHoldMaxSpanArrays) {
  CArrayExtentMap map(4);
  map.Init(true);
  for (uint8_t a = 0; a < 5; ++a)
    map.AddArray(a, a, Drives({100 * kUnit, 100 * kUnit}));
  map.AssignSpanGroups();
  for (uint8_t a = 0; a < 5; ++a)
    EXPECT_EQ(map.GetGroupOfTag(a), a < 4 ? 0 : 1) << int{a};
  uint32_t first = 0, count = 0;
  // Any tag of a group gives the whole group's range: tag 2 yields first array 0 and count 4. An
  // unknown tag such as 9 returns 0.
  ASSERT_EQ(map.GetGroupRange(2, first, count), 1);
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(count, 4u);
  // The four arrays of the group are all free, and together they count as one entry, since a
  // logical drive can span them.
  EXPECT_EQ(map.CountFreeEntries(1), 1);
  EXPECT_EQ(map.GetGroupRange(9, first, count), 0);

  // Without spanning only arrays continued by one drive share a group.
  map.SetSpanningAllowed(false);
  map.AssignSpanGroups();
  // With spanning on, tag 1 was in group 0; now it has a group apart from tag 0.
  EXPECT_EQ(map.GetGroupOfTag(1), 1);
  // All five arrays were built on the same drives, channel 0 targets 0 and 1. Arrays without a
  // common drive give 0, as the state table test below expects.
  EXPECT_EQ(map.AreTagsChained(0, 4), 1);
}

TEST(ExtentMap, SizesRoundUpToTheUnit) {
  CArrayExtentMap map;
  map.Init(false);
  map.AddArray(0, 0, Drives({100 * kUnit, 100 * kUnit}));
  map.AssignSpanGroups();
  // The arguments are tag, index among the tag's free entries, drive number, RAID level, size,
  // kind, unit and test flag. 3000 blocks round up to one unit of 4096.
  ASSERT_EQ(map.AddLogicalDrive(0, 0, 5, kRaid1, 3000, kExtentNew, kUnit, false), 1);
  EXPECT_EQ(SpansOf(map, 0)[0], (Span{kExtentNew, 0, kUnit, 5}));
  ExtentList free_entry;
  ASSERT_EQ(map.GetFreeExtents(0, 0, free_entry), 1);
  // One of 100 units is used, so 99 remain on each drive. The capacity counts both drives, 2 x 99
  // units; the sum below counts the extent once.
  EXPECT_EQ(GetSpanCapacity(SpanList{&map, free_entry, kUnit}), 2 * 99 * kUnit);
  EXPECT_EQ(SumSpanSizes(SpanList{&map, free_entry, kUnit}), 99 * kUnit);
  // A test placement leaves the map as it was.
  ASSERT_EQ(map.AddLogicalDrive(0, 0, 6, kRaid1, 10 * kUnit, kExtentNew, kUnit, true), 1);
  // -1 means that no array holds the drive, although the trial itself returned 1.
  EXPECT_EQ(map.FindArrayOfLogicalDrive(6), -1);
  // The array has a single free entry, index 0, so index 1 is refused even though there is room.
  EXPECT_EQ(map.AddLogicalDrive(0, 1, 6, kRaid1, kUnit, kExtentNew, kUnit, false), 0);
}

// Removal closes the gap by placing later new drives again, so a caller must not keep a drive's
// start across a removal.
TEST(ExtentMap, RemovingADriveReplacesTheLaterNewOnes) {
  CArrayExtentMap map;
  map.Init(false);
  map.AddArray(0, 0, Drives({100 * kUnit, 100 * kUnit}));
  map.AssignSpanGroups();
  for (auto [drive, units] : {std::pair{1u, 10u}, {2u, 20u}, {3u, 5u}})
    ASSERT_EQ(map.AddLogicalDrive(0, 0, drive, kRaid0, units * kUnit, kExtentNew, kUnit, false), 1);
  // Drive 2 moves from unit 10 to 0 and drive 3 from 30 to 20, in their old order. The free rest
  // grows from 65 to 75 units.
  map.RemoveLogicalDrive(1, kUnit);
  EXPECT_EQ(SpansOf(map, 0), (std::vector<Span>{{kExtentNew, 0, 20 * kUnit, 2},
                                                {kExtentNew, 20 * kUnit, 5 * kUnit, 3},
                                                {kExtentFree, 25 * kUnit, 75 * kUnit, 0}}));

  // A drive the controller has stops the re-placing.
  CArrayExtentMap existing;
  existing.Init(false);
  existing.AddArray(0, 0, Drives({100 * kUnit}));
  // InsertExtent takes explicit starts, which lets an existing drive sit between two new ones.
  existing.InsertExtent(0, 1, 0, 1, kRaidJbod, 0, 10 * kUnit, kExtentNew, false);
  existing.InsertExtent(0, 7, 0, 1, kRaidJbod, 10 * kUnit, 10 * kUnit, kExtentExisting, false);
  existing.InsertExtent(0, 2, 0, 1, kRaidJbod, 20 * kUnit, 10 * kUnit, kExtentNew, false);
  existing.AssignSpanGroups();
  // Drive 2 would fit exactly into the ten units freed at the front, but it lies behind existing
  // drive 7 and so keeps its start.
  existing.RemoveLogicalDrive(1, kUnit);
  EXPECT_EQ(SpansOf(existing, 0), (std::vector<Span>{{kExtentFree, 0, 10 * kUnit, 0},
                                                     {kExtentExisting, 10 * kUnit, 10 * kUnit, 7},
                                                     {kExtentNew, 20 * kUnit, 10 * kUnit, 2},
                                                     {kExtentFree, 30 * kUnit, 70 * kUnit, 0}}));
}

// Pieces inserted as free are not merged, which makes it possible to offer one logical drive more
// pieces than it may hold.
TEST(ExtentMap, ALogicalDriveHoldsAtMost16Pieces) {
  CArrayExtentMap map;
  map.Init(false);
  map.AddArray(0, 0, Drives({20 * kUnit}));
  for (uint32_t i = 0; i < 20; ++i) // twenty free pieces in one run
    map.InsertExtent(0, 0, 0, 0, 0, i * kUnit, kUnit, kExtentFree, false);
  map.AssignSpanGroups();
  ExtentList run;
  ASSERT_EQ(map.GetFreeExtents(0, 0, run), 1);
  // Twenty, not twenty-one: the last insert covers exactly what was left of the original free
  // extent.
  ASSERT_EQ(run.size(), 20u);
  // Twenty units are asked for and the call returns 1, but placement ends after sixteen pieces of
  // one unit each.
  EXPECT_EQ(map.AddLogicalDrive(0, 0, 9, kRaidJbod, 20 * kUnit, kExtentNew, kUnit, false), 1);
  EXPECT_EQ(map.CountExtentsOfKind(kExtentNew), 16u);
  ArrayExtent last;
  ASSERT_EQ(map.GetExtent(0, 15, last), 1);
  // Span indexes count from 0, so the last of sixteen pieces has index 15.
  EXPECT_EQ(last.span_index, 15u);
  EXPECT_EQ(last.span_count, 16u);
  ConfigModel model;
  map.StoreIntoConfiguration(model);
  // On this one-drive array the pieces become extents of a single arm, in span order, so extent 15
  // starts at unit 15.
  EXPECT_EQ(model.logical_drives[0].arms[0].extent_count, 16);
  EXPECT_EQ(model.logical_drives[0].arms[0].extents[15], (ModelExtent{0, 0, {}, 15 * kUnit, kUnit}));
}

// The map takes 33 drives but the model has room for 32, so the drive numbered 32 is left out and
// the count stops at 32.
TEST(ExtentMap, StoreKeepsWithinTheModel) {
  CArrayExtentMap map;
  map.Init(false);
  map.AddArray(0, 0, Drives({100 * kUnit}));
  for (uint32_t d = 0; d < 33; ++d)
    map.InsertExtent(0, d, 0, 1, kRaidJbod, d * kUnit, kUnit, kExtentNew, false);
  ConfigModel model;
  map.StoreIntoConfiguration(model);
  EXPECT_EQ(model.logical_drive_count, 32);
  EXPECT_EQ(model.logical_drives[31].number, 31);
}

class ExtentMapBuild : public enginetest::EngineTest {
protected:
  // Sizes here are in MB; the map multiplies them by 2048 to get blocks.
  static CDiskItem Member(uint8_t channel, uint8_t target, uint32_t size_mb) {
    CDiskItem item;
    item.channel = channel;
    item.target = target;
    item.size = size_mb;
    return item;
  }
};

// With 1 as the fourth argument of the build, the model's first drive comes out as existing and
// the second as new.
TEST_F(ExtentMapBuild, FromThePagesArraysAndAModel) {
  ArrayItemList arrays(2);
  arrays[0].array_number = 4;
  arrays[0].member_count = 2;
  arrays[0].members[0] = Member(0, 0, 500);
  arrays[0].members[1] = Member(0, 1, 501);
  arrays[1].array_number = 6;
  arrays[1].member_count = 1;
  arrays[1].members[0] = Member(1, 0, 300);
  ConfigModel model;
  AddDrive(model, 3, kRaid1, {{{0, 0, 0, 100 * 2048}, {0, 1, 0, 100 * 2048}}});
  // Starting at 300 x 2048 = 614400, this drive leaves a gap of 409600 blocks behind drive 3,
  // which ends at 204800.
  AddDrive(model, 8, kRaid1, {{{0, 0, 300 * 2048, 50 * 2048}, {0, 1, 300 * 2048, 50 * 2048}}});
  AddDrive(model, 9, kRaidJbod, {{{1, 5, 0, 100 * 2048}}}); // on no listed array: skipped

  CArrayExtentMap map;
  map.Init(false);
  ASSERT_EQ(map.BuildFromConfiguration(model, arrays, 8, 1, false), 1);
  ASSERT_EQ(map.GetArrayCount(), 2u);
  EXPECT_EQ(ArrayOf(map, 0).capacity, 500u * 2048);
  EXPECT_EQ(ArrayOf(map, 0).tag, 4);
  EXPECT_EQ(ArrayOf(map, 1).capacity, 300u * 2048);
  EXPECT_EQ(ArrayOf(map, 0).drives[1].size, 501u * 2048); // whole MB, as the engine's arrays
  EXPECT_EQ(SpansOf(map, 0), (std::vector<Span>{{kExtentExisting, 0, 204800, 3},
                                                {kExtentFree, 204800, 409600, 0},
                                                {kExtentNew, 614400, 102400, 8},
                                                {kExtentFree, 716800, 307200, 0}}));
  EXPECT_EQ(map.FindArrayOfLogicalDrive(9), -1);
  EXPECT_EQ(map.GetTagOfLogicalDrive(8), 4);
  EXPECT_EQ(map.IsLogicalDriveInGroup(8, 4), 1);
  EXPECT_EQ(map.IsLogicalDriveInGroup(8, 6), 0);

  // Entries: four on the first array, one on the second.
  EXPECT_EQ(map.GetEntryCount(), 5);
  EXPECT_EQ(map.FindEntryByKind(0, kExtentNew), 2);
  EXPECT_EQ(map.FindLastEntryByKind(kExtentFree), 4);
  uint8_t tag = 0;
  int free_index = -1;
  // Entry 3 is the second free extent of tag 4, hence free index 1. Entry 2 is a used extent, so
  // the call below returns 0.
  ASSERT_EQ(map.LocateEntry(3, tag, free_index), 1);
  EXPECT_EQ(tag, 4);
  EXPECT_EQ(free_index, 1);
  EXPECT_EQ(map.LocateEntry(2, tag, free_index), 0);
  int largest = -1;
  // Of tag 4's two free extents, 409600 and 307200 blocks, the first wins. The index set is the
  // one among free entries.
  EXPECT_EQ(map.LargestFreeEntry(4, largest), 409600u);
  EXPECT_EQ(largest, 0);
  EXPECT_EQ(map.FindExtentIndexOfKind(1, kExtentFree), 1);
  EXPECT_EQ(map.FindLastExtentIndexOfKind(kExtentFree), 4);
  uint32_t a = 0, e = 0;
  ASSERT_EQ(map.LocateExtentByRunningIndex(4, a, e), 1);
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(e, 0u);

  // At each array's first free extent instead of the model's starts.
  map.BuildFromConfiguration(model, arrays, 8, 1, true);
  // Drive 8 now follows drive 3 directly at 204800 instead of 614400.
  EXPECT_EQ(SpansOf(map, 0)[1], (Span{kExtentNew, 204800, 102400, 8}));

  // Stored back, the model's drives come out as they went in.
  map.BuildFromConfiguration(model, arrays, 8, 1, false);
  ConfigModel stored;
  map.StoreIntoConfiguration(stored);
  // Each build replaces the earlier contents. Drive 9 never entered the map, so two drives come
  // back.
  ASSERT_EQ(stored.logical_drive_count, 2);
  EXPECT_EQ(stored.logical_drives[0].arms, model.logical_drives[0].arms);
  EXPECT_EQ(stored.logical_drives[1].arms, model.logical_drives[1].arms);
}

TEST_F(ExtentMapBuild, FromAnArrayStateTable) {
  ArrayState table;
  table.count = 2;
  table.arrays[0].slot_count = 2;
  // The slot's first number agrees with channel x 8 + target, as in 8 for channel 1, target 0
  // below.
  table.arrays[0].drive_slots[0] = ArraySlot{3, 0, 3, 0, 1000000, {}};
  table.arrays[0].drive_slots[1] = ArraySlot{4, 0, 4, 0, 1100000, {}};
  table.arrays[1].slot_count = 1;
  table.arrays[1].drive_slots[0] = ArraySlot{8, 1, 0, 0, 500000, {}};
  CArrayExtentMap map;
  map.Init(true);
  map.BuildFromArrayState(ConfigModel{}, table, 8, 0, false);
  ASSERT_EQ(map.GetArrayCount(), 2u);
  // 1000000 / 2048 is 488 whole MB, and 488 x 2048 = 999424.
  EXPECT_EQ(ArrayOf(map, 0).capacity, 999424u);
  EXPECT_EQ(ArrayOf(map, 1).tag, 1);
  EXPECT_EQ(ArrayOf(map, 0).drives[1], (ExtentDrive{0, 4, 4, 1099776})) << "rounded down to whole MB";
  EXPECT_EQ(map.AreTagsChained(0, 1), 0);
}

// Each array's extents stay sorted, gap-free, merged and over [0, capacity).
void ExpectWellFormed(const CArrayExtentMap &map, int step) {
  for (uint32_t a = 0; a < map.GetArrayCount(); ++a) {
    const ExtentArray array = ArrayOf(map, a);
    // 64 bits wide, so adding up 32-bit sizes cannot wrap and hide a wrong total.
    uint64_t at = 0;
    for (uint32_t e = 0; e < array.extent_count; ++e) {
      const ArrayExtent &extent = array.extents[e];
      // Comparing each start with the running end catches gaps, overlaps and wrong order at once.
      ASSERT_EQ(extent.start, at) << "step " << step << " array " << a << " extent " << e;
      // An empty extent would pass the start check, so it needs its own.
      ASSERT_GT(extent.size, 0u) << "step " << step;
      if (e > 0) {
        // Only free neighbours must be merged; used extents may touch.
        ASSERT_FALSE(extent.kind == kExtentFree && array.extents[e - 1].kind == kExtentFree)
            << "step " << step << " array " << a << " extent " << e;
      }
      at += extent.size;
    }
    ASSERT_EQ(at, array.capacity) << "step " << step << " array " << a;
  }
}

TEST(ExtentMap, RandomAddsAndRemovesKeepEveryArrayWellFormed) {
  // A fixed seed makes every run take the same steps, so a step number in a failure message can be
  // reproduced.
  std::mt19937 random(20240611);
  CArrayExtentMap map(4);
  map.Init(true);
  const std::vector<std::vector<uint32_t>> arrays = {
      {60, 64}, {64, 64}, {48, 50}, {40, 40, 41}, {30}, {90, 90, 90}, {20, 20, 20}, {70, 70}};
  for (size_t a = 0; a < arrays.size(); ++a) {
    std::vector<uint32_t> sizes;
    for (uint32_t units : arrays[a])
      sizes.push_back(units * kUnit);
    map.AddArray(static_cast<uint32_t>(a), static_cast<uint8_t>(a), Drives(sizes));
  }
  map.AssignSpanGroups();
  std::set<uint32_t> placed;
  size_t most_placed = 0;
  for (int step = 0; step < 3000; ++step) {
    most_placed = std::max(most_placed, placed.size());
    // Below 32 placed drives about two steps in three add. An empty map must add, because the
    // removal branch divides by the number placed.
    const bool add = placed.empty() || (placed.size() < 32 && random() % 3 != 0);
    if (add) {
      uint32_t number = 0;
      // The lowest unused number; with fewer than 32 drives placed it is at most 31.
      while (placed.count(number))
        ++number;
      const uint8_t tag = static_cast<uint8_t>(random() % arrays.size());
      const int free_entries = map.CountFreeEntries(tag);
      // Without this the modulo below would divide by zero.
      if (free_entries == 0)
        continue;
      // From 1 block to 50 units, mostly not whole units, so rounding up is exercised too.
      const uint32_t size = static_cast<uint32_t>(random() % (50 * kUnit)) + 1;
      const bool test_only = random() % 10 == 0;
      // A refusal is acceptable here. The drive is recorded only when it was really placed, not
      // after a successful trial.
      if (map.AddLogicalDrive(tag, random() % free_entries, number, kRaid0, size, kExtentNew, kUnit,
                              test_only) == 1 &&
          !test_only)
        placed.insert(number);
    } else {
      auto it = placed.begin();
      std::advance(it, random() % placed.size());
      // Must come before the erase, which invalidates the iterator.
      map.RemoveLogicalDrive(*it, kUnit);
      placed.erase(it);
    }
    ExpectWellFormed(map, step);
    // An ASSERT in the helper returns from the helper alone, so the test has to stop itself.
    if (HasFatalFailure())
      return;
    // Removing one drive places others again, and none of them may get lost on the way.
    for (uint32_t number : placed)
      ASSERT_GE(map.FindArrayOfLogicalDrive(number), 0) << "step " << step << " drive " << number;
  }
  EXPECT_GE(most_placed, 20u); // the run filled the map, not just its first free entry
}

} // namespace
