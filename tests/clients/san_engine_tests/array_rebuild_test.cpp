// Disk arrays, free lists, free area and size pairs rebuilt from a read
// configuration.
#include "tests/clients/san_engine_tests/engine_fixture.h"

namespace {

using namespace san;
using enginetest::AddDrive;
using enginetest::Describe;
using enginetest::DiskOfMb;
using enginetest::kDiskBlocks;
using enginetest::EngineTest;
using enginetest::OldLimits;
using enginetest::Piece;

class RebuildTest : public EngineTest {
protected:
  // Reads model on a 2 x 8 controller whose devices 0-15 are 500 MB disks;
  // the second read sees the imported sizes.
  void Read(ConfigModel model) {
    for (uint16_t d = 0; d < 16; ++d)
      if (!model.devices[d].present)
        Describe(model, d, kDiskBlocks);
    port.configs[0] = {0, model};
    ASSERT_EQ(Start(OldLimits(), Disks(16, DiskOfMb(500))), 0);
    ASSERT_EQ(engine->ReadConfiguration(0, 0), 0);
  }
  const ArrayState &Arrays() { return engine->AsRead().arrays; }
  std::vector<std::pair<int, int>> DrivesOf(int array) {
    std::vector<std::pair<int, int>> drives;
    const ArrayRecord &record = Arrays().arrays[array];
    for (int i = 0; i < record.slot_count; ++i)
      drives.emplace_back(record.drive_slots[i].channel, record.drive_slots[i].target);
    return drives;
  }
};

using Drives = std::vector<std::pair<int, int>>;

TEST_F(RebuildTest, ADriveStartingOnTheLastArrayMakesNoArrayForThatSpan) {
  ConfigModel model;
  AddDrive(model, 0, kRaid1, {{{0, 0, 0, 100000}, {0, 1, 0, 100000}}, {{0, 2, 0, 100000}, {0, 3, 0, 100000}}});
  AddDrive(model, 1, kRaid1,
           {{{0, 2, 100000, 50000}, {0, 3, 100000, 50000}}, {{1, 0, 0, 50000}, {1, 1, 0, 50000}}});
  Read(model);
  ASSERT_EQ(Arrays().count, 3);
  EXPECT_EQ(DrivesOf(0), (Drives{{0, 0}, {0, 1}}));
  EXPECT_EQ(DrivesOf(1), (Drives{{0, 2}, {0, 3}}));
  EXPECT_EQ(DrivesOf(2), (Drives{{1, 0}, {1, 1}}));
  EXPECT_EQ(engine->Devices().as_read_map[3], (ArrayMapEntry{1, 1}));
  EXPECT_EQ(engine->AsRead().order.count, 3);
  EXPECT_EQ(engine->AsRead().marks[2], 1);
}

TEST_F(RebuildTest, SpansOnThreeNewArraysMakeThreeArrays) {
  ConfigModel model;
  AddDrive(model, 0, kRaid0,
           {{{0, 0, 0, 100000}, {0, 1, 0, 100000}},
            {{0, 2, 0, 100000}, {0, 3, 0, 100000}},
            {{0, 4, 0, 100000}, {0, 5, 0, 100000}}});
  Read(model);
  EXPECT_EQ(Arrays().count, 3);
  EXPECT_EQ(DrivesOf(2), (Drives{{0, 4}, {0, 5}}));
}

TEST_F(RebuildTest, ArraysThatRepeatADriveAreDropped) {
  // The third drive lies on the first array again, which the neighbour test
  // (against the second drive's last span) does not see.
  ConfigModel model;
  AddDrive(model, 0, kRaid1, {{{0, 0, 0, 100000}, {0, 1, 0, 100000}}});
  AddDrive(model, 1, kRaid1, {{{1, 0, 0, 100000}, {1, 1, 0, 100000}}});
  AddDrive(model, 2, kRaid1, {{{0, 0, 100000, 100000}, {0, 1, 100000, 100000}}});
  Read(model);
  ASSERT_EQ(Arrays().count, 2);
  EXPECT_EQ(engine->Devices().as_read_map[0], (ArrayMapEntry{0, 0}));
  // Both drives' extents come off the first array's free lists.
  EXPECT_EQ(Arrays().arrays[0].drive_slots[1].free[0], (FreePair{200000, kDiskBlocks}));
  EXPECT_EQ(engine->Devices().used_size[1], 200000u);
}

TEST_F(RebuildTest, FreeListsUsedSizesFreeAreaAndSizePairs) {
  ConfigModel model;
  // A RAID 5 drive with a hole after it, then a RAID 0 drive.
  AddDrive(model, 0, kRaid5 | kWriteBackBit,
           {{{0, 0, 0, 204800}, {0, 1, 0, 204800}, {0, 2, 0, 204800}}});
  AddDrive(model, 1, kRaid0, {{{0, 0, 300000, 100000}, {0, 1, 300000, 100000}, {0, 2, 300000, 100000}}});
  Read(model);
  ASSERT_EQ(Arrays().count, 1);
  const ArrayRecord &array = Arrays().arrays[0];
  EXPECT_EQ(array.capacity, kDiskBlocks);
  EXPECT_EQ(array.drive_slots[2].free[0], (FreePair{204800, 300000}));
  EXPECT_EQ(array.drive_slots[2].free[1], (FreePair{400000, kDiskBlocks}));
  EXPECT_EQ(engine->Devices().used_size[2], 304800u);
  EXPECT_EQ(engine->Devices().as_read_state[2], kDeviceOnline);

  const FreeArea &area = engine->AsRead().free;
  EXPECT_EQ(area.first_array, 1);
  EXPECT_EQ(area.drive_count, 3);
  EXPECT_EQ(area.offset, 1200000u);
  EXPECT_EQ(area.size, kDiskBlocks * 3 - 1200000);

  EXPECT_EQ(engine->AsRead().pairs[0], (SizePair{409600, 614400}));
  EXPECT_EQ(engine->AsRead().pairs[1], (SizePair{300000, 300000}));
  EXPECT_EQ(engine->SavedModel(), engine->AsReadModel());
}

TEST_F(RebuildTest, AFreeAreaUnder16384BlocksCountsAsNone) {
  for (uint32_t left : {5461u, 5462u}) { // 16,383 and 16,386 blocks over three drives
    ConfigModel model;
    AddDrive(model, 0, kRaid5,
             {{{0, 0, 0, kDiskBlocks - left}, {0, 1, 0, kDiskBlocks - left}, {0, 2, 0, kDiskBlocks - left}}});
    Read(model);
    EXPECT_EQ(engine->AsRead().free.size, left == 5461u ? 0u : 3 * left) << left;
  }
}

} // namespace
