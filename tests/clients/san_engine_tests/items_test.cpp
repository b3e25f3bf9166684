// The drive, array and logical-drive items and the pages' capacity helpers.
#include <gtest/gtest.h>

#include "clients/san/engine/array_items.h"
#include "clients/san/engine/capacity.h"

namespace san {
namespace {

// Checks the in-memory items behind the array pages and the arithmetic that turns drive sizes into
// capacities. Drives made here differ only in channel, target and size, and channel with target is
// the identity that CArrayItem uses to refuse a duplicate or find a member to remove. The array's
// member list and its smallest size must change together, so the array test reads both as drives
// come and go. The capacity helpers are plain functions, checked from a table in both directions,
// physical to logical and back.
CDiskItem Drive(uint8_t channel, uint8_t target, uint32_t size) {
  CDiskItem item;
  item.channel = channel;
  item.target = target;
  item.size = size;
  item.present = 1;
  return item;
}

TEST(Items, ConstructorsAndCopiesKeepWhatTheyMust) {
  const CDiskItem empty;
  EXPECT_EQ(empty.place, 255);
  EXPECT_EQ(empty.array, 255);
  EXPECT_EQ(empty.display_kind, 19u);
  EXPECT_EQ(empty.present, 0u);

  // Selection and position take opposite paths in CopyFrom: the source's selected mark comes
  // along, while the target keeps its own 40 and 21 although the source has drawn_x 7.
  CDiskItem placed = Drive(1, 3, 70);
  placed.drawn_x = 40;
  placed.drawn_y = 21;
  CDiskItem source = Drive(2, 5, 900);
  source.selected = 1;
  source.drawn_x = 7;
  placed.CopyFrom(source);
  EXPECT_EQ(placed.channel, 2);
  EXPECT_EQ(placed.size, 900u);
  EXPECT_EQ(placed.selected, 1);
  EXPECT_EQ(placed.drawn_x, 40) << "the drawn position stays";
  EXPECT_EQ(placed.drawn_y, 21);

  const CLogDrvItem fresh;
  EXPECT_EQ(fresh.list_index, 0xFFFFu);
  EXPECT_EQ(fresh.raid, 5);
  EXPECT_EQ(fresh.state, kLdEmpty);
  CLogDrvItem target;
  target.stripe_kb = 64;
  target.cache_line_kb = 8;
  CLogDrvItem other;
  other.number = 2;
  other.stripe_kb = 16;
  other.cache_line_kb = 16;
  target.CopyFrom(other);
  EXPECT_EQ(target.number, 2u);
  EXPECT_EQ(target.stripe_kb, 64) << "stripe and cache line stay";
  EXPECT_EQ(target.cache_line_kb, 8);
}

TEST(Items, ArrayTakesDistinctDrivesUpToItsLimitInInsertOrder) {
  CArrayItem array;
  // Without a hit-tested position the drive goes to the end.
  auto append = [&](const CDiskItem &drive, int max_drives = 8) {
    int none = -1;
    return array.AddDrive(drive, max_drives, none);
  };
  EXPECT_EQ(append(Drive(0, 0, 500)), 1);
  EXPECT_EQ(append(Drive(0, 1, 300)), 1);
  EXPECT_EQ(append(Drive(0, 1, 999)), 0) << "same channel and target";
  int insert = 0;
  EXPECT_EQ(array.smallest_size, 300u);
  // AddDrive advances insert by reference after placing a drive. The first drop lands at index 1
  // and makes it 2, the second lands at 2 and makes it 3, so two drops with the same variable stay
  // in order and push the old second member to index 3.
  insert = 1; // a drop between the two members keeps the dropped drives' order
  EXPECT_EQ(array.AddDrive(Drive(1, 0, 400), 8, insert), 1);
  EXPECT_EQ(array.AddDrive(Drive(1, 1, 200), 8, insert), 1);
  EXPECT_EQ(insert, 3);
  ASSERT_EQ(array.member_count, 4u);
  EXPECT_EQ(array.members[1].channel, 1);
  EXPECT_EQ(array.members[1].target, 0);
  EXPECT_EQ(array.members[2].target, 1);
  EXPECT_EQ(array.members[3].target, 1);
  EXPECT_EQ(array.members[3].channel, 0);
  EXPECT_EQ(array.smallest_size, 200u);

  // The size of 0 does not matter, since a member is found by channel and target. Taking out the
  // 200-block drive must recompute the smallest size, which goes back to 300.
  array.RemoveDrive(Drive(1, 1, 0));
  EXPECT_EQ(array.member_count, 3u);
  EXPECT_EQ(array.smallest_size, 300u);
  array.RemoveDrive(Drive(5, 5, 0)); // not a member: nothing
  EXPECT_EQ(array.member_count, 3u);

  // Five more drives join the three left, which reaches the limit of 8 exactly.
  for (uint8_t t = 2; t < 7; ++t) append(Drive(2, t, 100));
  EXPECT_EQ(array.member_count, 8u);
  EXPECT_EQ(append(Drive(3, 0, 100)), 0) << "full at 8 below firmware 1635";
  EXPECT_EQ(append(Drive(3, 0, 100), 16), 1) << "16 from 1635";

  CArrayItem none;
  none.UpdateSmallestSize();
  EXPECT_EQ(none.smallest_size, 0u);
}

TEST(Items, CapacityHelpers) {
  // For RAID 5 on three drives, 1000 physical gives 1000 * 2 / 3 = 666 logical, and 1000 logical
  // needs 1000 * 3 / 2 = 1500 physical. Division rounds down, so converting 666 back yields 999.
  // With 0 or 1 drives RAID 5 has no data share, and both directions return 0 instead of dividing
  // by zero.
  struct Case {
    uint32_t size, raid, n, logical, physical;
  } cases[] = {
      {1000, 5, 3, 666, 1500}, {666, 5, 3, 444, 999}, {1000, 5, 0, 0, 0},  {1000, 5, 1, 0, 0},
      {1000, 7, 4, 1000, 1000}, {1000, 0, 4, 1000, 1000}, {1000, 1, 2, 500, 2000}, {1000, 6, 4, 500, 2000},
      // 64-bit products, saturated.
      {0xFFFFFFFFu, 1, 2, 0x7FFFFFFFu, 0xFFFFFFFFu}, {0xFFFFFFF0u, 5, 2, 0x7FFFFFF8u, 0xFFFFFFFFu},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(PhysToLogCapacity(c.size, c.raid, c.n), c.logical) << c.size << " raid " << c.raid << " n " << c.n;
    EXPECT_EQ(LogToPhysCapacity(c.size, c.raid, c.n), c.physical) << c.size << " raid " << c.raid << " n " << c.n;
  }
  // 0x105 is read as RAID 5 and 0x103 as 3 drives, which repeats the first row's 666.
  EXPECT_EQ(PhysToLogCapacity(1000, 0x105, 0x103), 666u) << "only the low bytes count";
  // The share of space left for data: RAID 5 on four drives keeps 3 of 4, RAID 6 here keeps half
  // whatever the count, and a count of 0 gives 0.
  EXPECT_DOUBLE_EQ(common::CapacityUtilization(5, 4), 75.0);
  EXPECT_DOUBLE_EQ(common::CapacityUtilization(6, 9), 50.0);
  EXPECT_DOUBLE_EQ(common::CapacityUtilization(0, 3), 100.0);
  EXPECT_DOUBLE_EQ(common::CapacityUtilization(5, 0), 0.0);
  EXPECT_EQ(common::BlocksPerMegabyte(512), 2048u);
  // A block size of 0 falls back to the 512-byte answer, so callers never divide by it.
  EXPECT_EQ(common::BlocksPerMegabyte(0), 2048u);
  EXPECT_EQ(common::BlocksPerMegabyte(4096), 256u);
  EXPECT_STREQ(common::RaidLevelName(6), "RAID 0+1");
  EXPECT_STREQ(common::RaidLevelName(10), "");
  EXPECT_EQ(common::RaidCodeOfName("JBOD"), 7);
  // An unknown name returns 0, which is also the code of RAID 0, so the result alone cannot reveal
  // a bad name.
  EXPECT_EQ(common::RaidCodeOfName("RAID 7"), 0);
}

} // namespace
} // namespace san
