// CArrayExtentMap: placing extents up to the array's 65, span groups with
// and without spanning, trial placement, removal that moves the freed
// space behind the new logical drives, resizing, growth by drives, and the
// round trip through a configuration model.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "clients/host/engine/array_extent_map.h"

namespace {

using namespace host;

// Checks the bookkeeping of CArrayExtentMap on small arrays whose numbers can be followed by hand.
// An array's extents are held in order of their start and, free ones included, cover its drives
// from 0 to the capacity; starts and sizes are blocks per drive, not totals over the array. The
// tests add arrays first, then place, resize or remove logical drives, and mainly compare whole
// lists of pieces, so that a stray gap or a moved neighbour shows up too. The kinds in those lists
// are 0 for free, 1 for existing and 2 for new.
std::vector<ExtentDrive> Drives(int count, uint32_t size, uint8_t channel = 0) {
  std::vector<ExtentDrive> drives;
  for (int d = 0; d < count; ++d) drives.push_back(ExtentDrive{channel, uint8_t(d), uint16_t(d), size});
  return drives;
}

// The extents of one array as (kind, start, size, number).
struct Piece {
  // A free piece carries number 0, which is also a valid logical-drive number, so kind must be
  // read before number.
  uint32_t kind, start, size, number;
  bool operator==(const Piece &) const = default;
};
// Copies the extents out, so a list taken before a call can be compared with one taken after it.
// Entries past extent_count are not read.
std::vector<Piece> Pieces(const CArrayExtentMap &map, uint32_t array) {
  ExtentArrayEntry entry;
  EXPECT_TRUE(map.GetArray(array, entry));
  std::vector<Piece> out;
  for (uint32_t e = 0; e < entry.extent_count; ++e)
    out.push_back(Piece{entry.extents[e].kind, entry.extents[e].start, entry.extents[e].size, entry.extents[e].number});
  return out;
}

std::ostream &operator<<(std::ostream &os, const Piece &p) {
  return os << "{" << p.kind << "," << p.start << "," << p.size << ",#" << p.number << "}";
}

class ExtentMap : public testing::Test {
protected:
  std::unique_ptr<CArrayExtentMap> map = std::make_unique<CArrayExtentMap>();
};

TEST_F(ExtentMap, PlacesUpTo65Extents) {
  ASSERT_EQ(map->AddArray(0, Drives(2, 1000000)), 1);
  // 63 pieces at the start of the free extent: 63 used and the free rest.
  for (uint32_t i = 0; i < 63; ++i)
    ASSERT_TRUE(map->PlaceExtent(0, i, 0, 1, 0, i * 100, 100, kExtentNew, false)) << i;
  ExtentArrayEntry entry;
  map->GetArray(0, entry);
  ASSERT_EQ(entry.extent_count, 64u);
  // The free extent now runs from 6300 to 1000000. A piece at 20000 would cut it into free, used
  // and free, making 66 extents out of 64, while one at 6300 only shortens it and makes 65.
  EXPECT_FALSE(map->PlaceExtent(0, 70, 0, 1, 0, 20000, 100, kExtentNew, true)) << "inside needs two slots";
  EXPECT_FALSE(map->PlaceExtent(0, 70, 0, 1, 0, 20000, 100, kExtentNew, false));
  EXPECT_TRUE(map->PlaceExtent(0, 70, 0, 1, 0, 6300, 100, kExtentNew, false)) << "at the start one slot suffices";
  map->GetArray(0, entry);
  EXPECT_EQ(entry.extent_count, 65u);
  EXPECT_FALSE(map->PlaceExtent(0, 71, 0, 1, 0, 6400, 100, kExtentNew, false)) << "a 66th extent";
  EXPECT_TRUE(map->PlaceExtent(0, 71, 0, 1, 0, 6400, 1000000 - 6400, kExtentNew, false)) << "an exact fit adds none";
}

TEST_F(ExtentMap, PlaceRefusals) {
  map->AddArray(0, Drives(3, 10000));
  // Leaves blocks 0 to 2000 and 5000 to 10000 free. Two of the refusals below miss by a single
  // block: 1000 + 1001 ends at 2001, and 9000 + 1001 at 10001.
  ASSERT_TRUE(map->PlaceExtent(0, 1, 0, 1, 5, 2000, 3000, kExtentNew, false));
  EXPECT_EQ(Pieces(*map, 0), (std::vector<Piece>{{0, 0, 2000, 0}, {2, 2000, 3000, 1}, {0, 5000, 5000, 0}}));
  const std::vector<Piece> before = Pieces(*map, 0);
  EXPECT_FALSE(map->PlaceExtent(0, 2, 0, 1, 5, 2500, 10, kExtentNew, false)) << "inside a used extent";
  EXPECT_FALSE(map->PlaceExtent(0, 2, 0, 1, 5, 1000, 1001, kExtentNew, false)) << "past the free extent's end";
  EXPECT_FALSE(map->PlaceExtent(0, 2, 0, 1, 5, 9000, 1001, kExtentNew, false)) << "past the capacity";
  EXPECT_FALSE(map->PlaceExtent(1, 2, 0, 1, 5, 0, 10, kExtentNew, false)) << "no such array";
  EXPECT_EQ(Pieces(*map, 0), before);
  EXPECT_TRUE(map->PlaceExtent(0, 2, 0, 1, 5, 9000, 1000, kExtentNew, false)) << "at the end";
  EXPECT_EQ(Pieces(*map, 0).back(), (Piece{2, 9000, 1000, 2}));
}

TEST_F(ExtentMap, SpanGroupsFollowTheSpanningFlag) {
  map->AddArray(0, Drives(2, 10000));
  map->AddArray(1, Drives(2, 20000, 1));
  map->PlaceExtent(0, 0, 0, 1, 0, 0, 4000, kExtentExisting, false);
  map->PlaceExtent(1, 1, 0, 1, 0, 15000, 5000, kExtentExisting, false);
  // Array 0 ends free and array 1 starts free.
  EXPECT_EQ(map->GetSpanGroupCount(), 2u);
  EXPECT_EQ(map->GetTotalFreeExtentCount(), 2u);
  int group = -1;
  EXPECT_EQ(map->GetLargestFreeSpace(group), 15000u);
  EXPECT_EQ(group, 1);
  // This request counts blocks over all drives, unlike the per-drive size above. Both groups can
  // hold 12000, array 1 having 30000 free, and the tightest fit wins.
  EXPECT_TRUE(map->FindBestFreeSpace(2 * 6000, group));
  EXPECT_EQ(group, 0) << "6000 x 2 drives fits array 0 exactly";

  // Joins the free end of array 0 to the free start of array 1. The pairs are array and extent
  // index: extent 1 of array 0 follows its used piece, and extent 0 begins array 1. The group then
  // holds 6000 + 15000 = 21000 blocks per drive, or 42000 over two drives.
  map->SetSpanningAllowed(true);
  EXPECT_EQ(map->GetSpanGroupCount(), 1u);
  ExtentPairs pairs;
  ASSERT_TRUE(map->GetSpanGroupExtents(0, pairs));
  EXPECT_EQ(pairs, (ExtentPairs{{0, 1}, {1, 0}}));
  EXPECT_EQ(map->GetLargestFreeSpace(group), 21000u);
  EXPECT_EQ(map->GetSpanGroupCapacity(pairs), 42000u);
  EXPECT_FALSE(map->GetSpanGroupExtents(1, pairs));
  // Rounding down is done per extent before adding: 6000 gives one unit of 4096 and 15000 gives
  // three, 12288, each times two drives.
  EXPECT_EQ(map->GetFreeCapacity(4096), 2 * 4096u + 2 * 12288u) << "each extent in whole units";
}

TEST_F(ExtentMap, AddLogicalDriveOverASpanGroup) {
  // Spanning is on before the arrays come, so the two empty ones form the single group 0 and there
  // is no group 1.
  map->Init(true);
  map->AddArray(0, Drives(2, 10000));
  map->AddArray(1, Drives(2, 10000, 1));
  const std::vector<Piece> empty0 = Pieces(*map, 0), empty1 = Pieces(*map, 1);

  EXPECT_TRUE(map->AddLogicalDrive(0, 4, 5, 50000, kExtentNew, 4096, true)) << "a trial larger than the group";
  EXPECT_EQ(Pieces(*map, 0), empty0) << "a trial leaves nothing";
  EXPECT_EQ(Pieces(*map, 1), empty1);
  EXPECT_FALSE(map->AddLogicalDrive(1, 4, 5, 100, kExtentNew, 4096, false)) << "no group 1";

  // 12,000 per drive rounds up to 12,288: 8,192 whole units from array 0,
  // the rest from array 1.
  ASSERT_TRUE(map->AddLogicalDrive(0, 4, 5, 12000, kExtentNew, 4096, false));
  EXPECT_EQ(Pieces(*map, 0), (std::vector<Piece>{{2, 0, 8192, 4}, {0, 8192, 1808, 0}}));
  EXPECT_EQ(Pieces(*map, 1), (std::vector<Piece>{{2, 0, 4096, 4}, {0, 4096, 5904, 0}}));
  ArrayExtent extent;
  ASSERT_TRUE(map->GetExtent(1, 0, extent));
  EXPECT_EQ(extent.span_index, 1u);
  EXPECT_EQ(extent.span_count, 2u);
  uint32_t count = 0;
  std::vector<uint32_t> numbers;
  map->ListLogicalDrives(kExtentNew, count, numbers);
  EXPECT_EQ(numbers, (std::vector<uint32_t>{4}));
  EXPECT_TRUE(map->SetWriteBack(4, true));
  map->GetExtent(0, 0, extent);
  // Write-back is the top bit of the RAID byte, so 5 becomes 0x85 and the level stays readable in
  // the low bits.
  EXPECT_EQ(extent.raid, 0x85);
  EXPECT_FALSE(map->SetWriteBack(9, true));
}

// Removing a new logical drive moves the new ones after it forward, so the
// freed space ends up behind them.
TEST_F(ExtentMap, RemovalMovesFreedSpaceBehindNewDrives) {
  map->AddArray(0, Drives(3, 100000));
  map->PlaceExtent(0, 0, 0, 1, 5, 0, 10000, kExtentExisting, false);
  // The new drives begin at 10000, 14096 and 22288. With drive 1 gone the others move down by its
  // 4096 blocks, to 10000 and 18192, and the free space starts at 30480.
  for (uint32_t n = 1; n <= 3; ++n)
    ASSERT_TRUE(map->AddLogicalDrive(0, n, 5, 4096 * n, kExtentNew, 4096, false));
  map->RemoveLogicalDrive(1, 4096);
  EXPECT_EQ(Pieces(*map, 0), (std::vector<Piece>{
                                 {1, 0, 10000, 0}, {2, 10000, 8192, 2}, {2, 18192, 12288, 3}, {0, 30480, 69520, 0}}));
  map->RemoveLogicalDrive(0, 4096);
  EXPECT_EQ(Pieces(*map, 0), (std::vector<Piece>{{2, 0, 8192, 2}, {2, 8192, 12288, 3}, {0, 20480, 79520, 0}}))
      << "after an existing drive the new ones move too";

  uint32_t count = 0;
  std::vector<SavedExtents> saved;
  map->RemoveNewLogicalDrives(count, saved);
  EXPECT_EQ(count, 2u);
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[1].extents[0].size, 12288u);
  EXPECT_EQ(saved[1].drive_count, 3u);
  EXPECT_EQ(Pieces(*map, 0), (std::vector<Piece>{{0, 0, 100000, 0}}));
}

// Growth takes blocks only from the free extent directly behind the drive: drive 2 starts at 2000,
// so 8000 reaches the capacity and 8001 does not. Shrinking leaves the freed blocks in place and
// moves no neighbour, unlike removal, which closes the gap between new drives.
TEST_F(ExtentMap, Resize) {
  map->AddArray(0, Drives(2, 10000));
  map->PlaceExtent(0, 1, 0, 1, 0, 0, 2000, kExtentNew, false);
  map->PlaceExtent(0, 2, 0, 1, 0, 2000, 3000, kExtentNew, false);
  EXPECT_TRUE(map->ResizeLogicalDrive(1, 2000)) << "the same size";
  EXPECT_FALSE(map->ResizeLogicalDrive(7, 100)) << "no such drive";
  EXPECT_FALSE(map->ResizeLogicalDrive(1, 4000)) << "no free extent directly after it";
  EXPECT_FALSE(map->ResizeLogicalDrive(2, 8001)) << "more than the free extent after it holds";
  ASSERT_TRUE(map->ResizeLogicalDrive(2, 8000));
  EXPECT_EQ(Pieces(*map, 0), (std::vector<Piece>{{2, 0, 2000, 1}, {2, 2000, 8000, 2}})) << "the free extent used up";
  ASSERT_TRUE(map->ResizeLogicalDrive(1, 1000));
  EXPECT_EQ(Pieces(*map, 0), (std::vector<Piece>{{2, 0, 1000, 1}, {0, 1000, 1000, 0}, {2, 2000, 8000, 2}}))
      << "the freed blocks stay where they were";
  ASSERT_TRUE(map->ResizeLogicalDrive(2, 7000));
  EXPECT_EQ(Pieces(*map, 0),
            (std::vector<Piece>{{2, 0, 1000, 1}, {0, 1000, 1000, 0}, {2, 2000, 7000, 2}, {0, 9000, 1000, 0}}));
}

// Growing a new drive never moves an existing one: new LD5 on [0, 10000),
// existing LD1 on [20000, 50000) of three 100,000-block drives.
TEST_F(ExtentMap, GrowingNeverMovesAnExistingDrive) {
  map->AddArray(0, Drives(3, 100000));
  map->PlaceExtent(0, 5, 0, 1, 5, 0, 10000, kExtentNew, false);
  map->PlaceExtent(0, 1, 0, 1, 5, 20000, 30000, kExtentExisting, false);
  const std::vector<Piece> before = Pieces(*map, 0);
  // 60000 blocks are free in all, but only 10000 lie between the new drive and LD1, so growth by
  // 30000 is refused.
  EXPECT_FALSE(map->ResizeLogicalDrive(5, 40000));
  EXPECT_EQ(Pieces(*map, 0), before) << "a refusal changes nothing";
  ASSERT_TRUE(map->ResizeLogicalDrive(5, 20000)) << "the free blocks up to LD1";
  EXPECT_EQ(Pieces(*map, 0), (std::vector<Piece>{{2, 0, 20000, 5}, {1, 20000, 30000, 1}, {0, 50000, 50000, 0}}));
  ASSERT_TRUE(map->ResizeLogicalDrive(5, 5000));
  EXPECT_EQ(Pieces(*map, 0),
            (std::vector<Piece>{{2, 0, 5000, 5}, {0, 5000, 15000, 0}, {1, 20000, 30000, 1}, {0, 50000, 50000, 0}}));
}

TEST_F(ExtentMap, AddDrivesRespreadsAndPromotes) {
  map->AddArray(0, Drives(2, 40960));
  map->PlaceExtent(0, 0, 0, 1, 1, 0, 16384, kExtentExisting, false);
  // The mirror's 32768 blocks over two drives are spread over three. The rounded share comes back
  // to 16384, so the size is unchanged here although the RAID code and drive count are not.
  ASSERT_EQ(map->AddDrivesToArray(0, Drives(1, 40960, 2)), 1);
  ExtentArrayEntry entry;
  map->GetArray(0, entry);
  EXPECT_EQ(entry.drive_count, 3u);
  EXPECT_EQ(entry.extents[0].raid, 6) << "RAID 1 on 3 drives is 0+1";
  EXPECT_EQ(entry.extents[0].size, 16384u) << "(16384 x 2 - 1) / 3 + 1 = 10923, up to 8,192s";
  EXPECT_EQ(entry.extents[1].start, 16384u);
  EXPECT_EQ(entry.extents[1].start + entry.extents[1].size, 40960u) << "the free extent reaches the capacity";

  EXPECT_EQ(map->AddDrivesToArray(0, Drives(14, 40960, 3)), 0) << "more than 16 drives";
  EXPECT_EQ(map->AddDrivesToArray(0, Drives(1, 8192, 3)), 0) << "a drive too small for the extents";
  ExtentArrayEntry after;
  map->GetArray(0, after);
  EXPECT_EQ(after, entry) << "refusals change nothing";
}

TEST_F(ExtentMap, AddDrivesRefusesA66thExtent) {
  map->AddArray(0, Drives(2, 65 * 8192));
  // 65 pieces of 8192 fill the array exactly, with no free extent. The drive numbers repeat after
  // 31, as only the extent count matters here.
  for (uint32_t i = 0; i < 65; ++i) ASSERT_TRUE(map->PlaceExtent(0, i % 32, 0, 1, 0, i * 8192, 8192, kExtentNew, false));
  // Four drives halve each piece to 4096, so the pieces end at 266240 and the free rest would need
  // a further extent. Unlike the refusals in the test above, this 0 does not mean that nothing
  // changed.
  EXPECT_EQ(map->AddDrivesToArray(0, Drives(2, 65 * 8192, 1)), 0);
  ExtentArrayEntry entry;
  map->GetArray(0, entry);
  EXPECT_EQ(entry.drive_count, 4u) << "the drives stay";
  EXPECT_EQ(entry.extent_count, 65u);
  EXPECT_EQ(entry.extents[64].start, 64 * 4096u) << "and the re-spread extents";
}

TEST_F(ExtentMap, BuildAndStoreRoundTrip) {
  ArrayState arrays;
  arrays.count = 2;
  // Array a uses channel a, and its slots are a * 16 + d to match the 16 passed to
  // BuildFromConfiguration.
  for (int a = 0; a < 2; ++a) {
    ArrayRecord &array = arrays.arrays[size_t(a)];
    array.in_use = 1;
    array.drive_count = 2;
    for (int d = 0; d < 2; ++d)
      array.drives[size_t(d)] = ArrayDrive{uint16_t(a * 16 + d), uint8_t(a), uint8_t(d), 1, 50000, {}};
  }
  auto model = std::make_unique<ConfigModel>();
  model->count = 2;
  // Drive 3 spans both arrays; drive 5 lies on array 1 after it.
  ModelLogicalDrive &spanned = model->drives[0];
  spanned = ModelLogicalDrive{3, 3, 0x80, 2, 0, {}};
  ModelLogicalDrive &second = model->drives[1];
  second = ModelLogicalDrive{5, 3, 1, 2, 0x81, {}};
  for (int d = 0; d < 2; ++d) {
    spanned.columns[size_t(d)].span_count = 2;
    spanned.columns[size_t(d)].rows[0] = ModelRow{0, uint8_t(d), {}, 0, 30000};
    spanned.columns[size_t(d)].rows[1] = ModelRow{1, uint8_t(d), {}, 0, 20000};
    second.columns[size_t(d)].span_count = 1;
    second.columns[size_t(d)].rows[0] = ModelRow{1, uint8_t(d), {}, 20000, 10000};
  }
  // The 1 counts the model's leading drives that already exist: drive 3 comes out as existing and
  // drive 5 as new, while the 2 further down makes both existing. False keeps each row at the
  // start it names.
  ASSERT_EQ(map->BuildFromConfiguration(*model, arrays, 16, 1, false), 1);
  EXPECT_EQ(Pieces(*map, 1), (std::vector<Piece>{{1, 0, 20000, 3}, {2, 20000, 10000, 5}, {0, 30000, 20000, 0}}));
  auto stored = std::make_unique<ConfigModel>(*model);
  map->StoreIntoConfiguration(*stored);
  EXPECT_EQ(*stored, *model);

  ASSERT_EQ(map->BuildFromConfiguration(*model, arrays, 16, 2, true), 1);
  EXPECT_EQ(Pieces(*map, 1), (std::vector<Piece>{{1, 0, 20000, 3}, {1, 20000, 10000, 5}, {0, 30000, 20000, 0}}))
      << "placed freely, each row at its array's first free extent";
}

} // namespace
