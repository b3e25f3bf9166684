// Logical drives: sizes by RAID level, placement in a transaction (plain by
// best fit, spanned across spans), changes that grow a drive or must
// re-create it, and the initialisation commands over the simulated
// controller.
#include "tests/kel/kel_config_fixture.h"

#include "platform/device_io.h"

namespace {

using namespace keltest;

class LogicalDrives : public KelConfigTest {
protected:
  // An empty configuration; a transaction with one group holding an array
  // of the given channel-0 disks.
  uint32_t arrayOf(int32_t id, std::vector<uint8_t> targets) {
    uint32_t group = 0, array = 0;
    EXPECT_EQ(kelCreateGroup(id, 0, group), 0u);
    std::vector<uint8_t> pairs;
    for (uint8_t t : targets) pairs.insert(pairs.end(), {0, t});
    EXPECT_EQ(kelCreateArray(id, 0, group, uint32_t(targets.size()), pairs, array), 0u);
    return array;
  }
  // RAID 0 drives 0 and 1 of 409600 a disk on four disks of 2000000: a gap
  // of 819200 between them, 361600 after drive 1, so the array's free
  // space is the gap.
  void startWithAGapBeforeDrive1() {
    List l;
    for (uint8_t t = 0; t < 4; ++t) l.pdd(0, t);
    l.drive(0, 0, {0, 1, 2, 3}, 0, 409600).drive(0, 1, {0, 1, 2, 3}, 1228800, 409600);
    startWith(l);
  }
};

TEST_F(LogicalDrives, SizesByRaidLevel) {
  struct Case {
    uint64_t raw;
    uint8_t raid;
    uint32_t disks;
    uint32_t status, size;
  } cases[] = {
      {1000000, 0, 4, 0, 1000000},
      {1000000, 1, 2, 0, 500000},
      {1000000, 5, 5, 0, 800000},
      {uint64_t(1) << 33, 0, 4, 0, 0xFFFFEFFF},
      {uint64_t(1) << 33, 5, 5, 0, (0xFFFFEFFFu / 4) * 4},
      {1000000, 5, 2, KEL_ERR_INVALID_RAID_LEVEL, 0},   // parity needs three disks a span
      {1000000, 3, 0, KEL_ERR_INVALID_PARAMETER, 0},    // no disks
      {1000000, 2, 4, KEL_ERR_INVALID_RAID_LEVEL, 0},
      {1000000, 0, 17, KEL_ERR_ARRAY_NOT_BALANCED, 0},  // 17 disks make no equal spans
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.raw << " RAID " << int(c.raid) << " on " << c.disks);
    uint32_t size = 0;
    EXPECT_EQ(kelGetLargeSystemDriveSize(c.raw, c.raid, c.disks, size), c.status);
    if (c.status == 0) {
      EXPECT_EQ(size, c.size);
    }
  }
  uint32_t size = 0;
  EXPECT_EQ(kelFitDriveSize(5, 5, 10000000, 0, size), KEL_ERR_INVALID_PARAMETER);
  EXPECT_EQ(kelFitDriveSize(5, 0, 10000000, 1, size), KEL_ERR_INVALID_PARAMETER);
  EXPECT_EQ(kelFitDriveSize(5, 2, 10000000, 1, size), KEL_ERR_INVALID_RAID_LEVEL);
  ASSERT_EQ(kelFitDriveSize(5, 5, 10000000, 1, size), 0u);
  EXPECT_EQ(size, 4u * 1998848);
}

TEST_F(LogicalDrives, Raid5OnFiveDisksAndRaid1OnTwoAndSix) {
  startWith(List{}, scenario(12));
  int32_t id = begin();
  uint32_t a5 = arrayOf(id, {0, 1, 2, 3, 4});
  ASSERT_EQ(CreateLD(id, 0, 0, a5, 0, 5, 64, 8, 0, 8000000), 0u);
  EXPECT_EQ(copy().drives[0].spans[0].length, 1998848u);
  EXPECT_EQ(copy().drives[0].size, 7995392u);
  uint32_t raw = 0;
  ASSERT_EQ(kelGetLogicalDriveRawSize(id, 0, 0, raw), 0u);
  EXPECT_EQ(raw, 5u * 1998848);

  uint32_t group = 0, a2 = 0, a6 = 0;
  ASSERT_EQ(kelCreateGroup(id, 0, group), 0u);
  const uint8_t two[] = {0, 5, 0, 6};
  ASSERT_EQ(kelCreateArray(id, 0, group, 2, two, a2), 0u);
  ASSERT_EQ(CreateLD(id, 0, group, a2, 1, 1, 64, 8, 0, 409600), 0u);
  EXPECT_EQ(copy().drives[1].size, copy().drives[1].spans[0].length);
  EXPECT_EQ(copy().drives[1].size, 409600u);
  const uint8_t six[] = {0, 7, 0, 8, 0, 9, 1, 0, 1, 1, 0, 10};
  ASSERT_EQ(kelCreateArray(id, 0, group, 6, std::span(six, 10), a6), KEL_ERR_NOT_ENOUGH_MEMORY);
  ASSERT_EQ(kelCreateArray(id, 0, group, 5, std::span(six, 10), a6), 0u);
  ASSERT_EQ(kelDeleteArray(id, 0, group, a6), 0u);
  ASSERT_EQ(kelCreateArray(id, 0, group, 5, std::span(six, 10), a6), 0u);
  const uint8_t last[] = {0, 11};
  ASSERT_EQ(kelAddPhysicalDisksToArray(id, 0, group, a6, 1, last), 0u);
  ASSERT_EQ(CreateLD(id, 0, group, a6, 2, 1, 64, 8, 0, 3 * 409600), 0u);
  EXPECT_EQ(copy().groups[group]->arrays[a6].spanCount, 3u);
  EXPECT_EQ(copy().drives[2].spans[0].hspans, 3);
  EXPECT_EQ(copy().drives[2].spans[0].length, 409600u);
  // Further drives on a RAID 1 array stay RAID 1.
  EXPECT_EQ(CreateLD(id, 0, group, a6, 3, 5, 64, 8, 0, 409600), KEL_ERR_INVALID_RAID_LEVEL);
  // A per-disk length below 4096 blocks.
  EXPECT_EQ(CreateLD(id, 0, 0, a5, 4, 5, 64, 8, 0, 4 * 4095), KEL_ERR_INVALID_LOGICAL_DRIVE);
  EXPECT_EQ(CreateLD(id, 0, 0, a5, 0, 5, 64, 8, 0, 409600), KEL_ERR_INVALID_LOGICAL_DRIVE);  // taken
  EXPECT_EQ(CreateLD(id, 0, 0, a5, 5, 5, 64, 4, 0, 409600), KEL_ERR_INVALID_STRIPE_OR_CACHE_LINE);

  // The commit creates both groups; the controller's page reports the drive.
  ASSERT_EQ(kelCommitConfig(id, 0), 0u);
  std::array<uint8_t, KEL_LOG_INFO_SIZE> info{};
  ASSERT_EQ(kelGetLogicalDriveInfoValid(0, 0, info), 0u);
  EXPECT_EQ(proto::get_u16le(&info[12]), 0u);
  EXPECT_EQ(proto::get_u32le(&info[40]), 7995392u);
  ASSERT_EQ(kelRefreshConfig(0), 0u);
  KelDriveLayout layout;
  ASSERT_EQ(kelGetLogicalDriveLayout(0, 2, layout), 0u);
  EXPECT_EQ(layout.raid, 1);
  EXPECT_EQ(layout.stripeKB, 64u);
  EXPECT_EQ(layout.large, 1);
}

TEST_F(LogicalDrives, BestFitTakesTheGapItFills) {
  List l;
  for (uint8_t t = 0; t < 4; ++t) l.pdd(0, t);
  // Gaps of 100000 (before drive 0) and 200000 (between drives 0 and 1).
  l.drive(0, 0, {0, 1, 2, 3}, 100000, 100000).drive(0, 1, {0, 1, 2, 3}, 400000, 100000);
  startWith(l);
  int32_t id = begin();
  ASSERT_EQ(CreateLD(id, 0, 0, 0, 2, 0, 64, 8, 0, 4 * 180224), 0u);
  EXPECT_EQ(copy().drives[2].spans[0].start, 200000u);
  EXPECT_EQ(copy().groups[0]->arrays[0].drives, (std::vector<uint8_t>{0, 2, 1}));
  ASSERT_EQ(CreateLD(id, 0, 0, 0, 3, 0, 64, 8, 0, 4 * 98304), 0u);
  EXPECT_EQ(copy().drives[3].spans[0].start, 0u);
  EXPECT_EQ(copy().groups[0]->arrays[0].drives, (std::vector<uint8_t>{3, 0, 2, 1}));
}

TEST_F(LogicalDrives, SpannedArrayContinuesWhereItsLastDriveEnds) {
  List l;
  for (uint8_t t = 0; t < 8; ++t) l.pdd(0, t);
  // Drive 0 on span 0 at 0 and span 1 at 1500000: two entries.
  l.drive(0, 0x8000, {0, 1, 2, 3}, 1500000, 500000).drive(0, 0x8001, {4, 5, 6, 7}, 0, 300000);
  l.head(12, 1, 0, 3200000, 2, 6, 5, 0, 500000).members({{0x8000, 1500000}, {0x8001, 0}});
  startWith(l);
  ASSERT_EQ(image().drives[0].vspans, 2);
  int32_t id = begin();
  // Per disk 4 * 1000000 / 4 = 1000000 -> 999424, from span 1 at 300000.
  ASSERT_EQ(CreateLD(id, 0, 0, 0, 1, 0, 64, 8, 0, 4000000), 0u);
  const KelLogicalDrive &d = copy().drives[1];
  EXPECT_EQ(d.firstSpan, 1);
  ASSERT_EQ(d.vspans, 1);
  EXPECT_EQ(d.spans[0].start, 300000u);
  EXPECT_EQ(d.spans[0].length, 999424u);
  EXPECT_EQ(d.size, 4u * 999424);
  // What is left of span 1 cannot hold another 1000000 a disk.
  EXPECT_EQ(CreateLD(id, 0, 0, 0, 2, 0, 64, 8, 0, 4000000), KEL_ERR_NOT_ENOUGH_SPACE);
  // A disk of the array is not free for the transaction.
  uint8_t pair[2] = {0, 5};
  uint32_t size = 0;
  EXPECT_EQ(kelGetFreeDiskSize(0, pair, size), 0u);
}

TEST_F(LogicalDrives, FailedRecreationKeepsTheDriveAndTheCommitDeletesNothing) {
  List l;
  for (uint8_t t = 0; t < 4; ++t) l.pdd(0, t);
  l.drive(0, 0, {0, 1, 2, 3}, 0, 500000).drive(0, 1, {0, 1, 2, 3}, 500000, 500000);
  startWith(l);
  int32_t id = begin();
  // RAID 1 of 2 x 598016 a disk overlaps drive 1; re-created it would be
  // refused, since drive 1 keeps the array at RAID 0, 3, 5 or 6.
  EXPECT_EQ(kelAdjustLogicalDrive(id, 0, 0, 1, 64, 8, 0, 2 * 600000), KEL_ERR_INVALID_RAID_LEVEL);
  ASSERT_TRUE(copy().drives[0].present());
  EXPECT_EQ(copy().drives[0].spans[0].length, 500000u);
  EXPECT_EQ(copy().groups[0]->arrays[0].drives, (std::vector<uint8_t>{0, 1}));
  EXPECT_EQ(copy().ldCount, 2u);
  size_t from = journalSize();
  ASSERT_EQ(kelCommitConfig(id, 0), 0u);
  EXPECT_EQ(journalSize(), from);
  EXPECT_NE(unit().drive(0), nullptr);
}

TEST_F(LogicalDrives, GrowthIsCheckedAgainstTheFreeSpaceInAll64Bits) {
  for (uint32_t blocks : {kDiskBlocks, 0xF0000000u}) {
    SCOPED_TRACE(blocks);
    List l;
    for (uint8_t t = 0; t < 4; ++t) l.pdd(0, t, KEL_STATE_ONLINE, blocks);
    l.drive(0, 0, {0, 1, 2, 3}, 0, 409600).drive(0, 1, {0, 1, 2, 3}, 409600, 409600);
    startWith(l, scenario(10, blocks));
    int32_t id = begin();
    // Drive 0 grows into drive 1: re-created where the free space allows.
    uint32_t rc = kelAdjustLogicalDrive(id, 0, 0, 0, 64, 8, 0, 4 * 1000000000u);
    if (blocks == kDiskBlocks) {
      EXPECT_EQ(rc, KEL_ERR_NOT_ENOUGH_SPACE);
      EXPECT_EQ(copy().drives[0].spans[0].length, 409600u);
    } else {
      // About 2^34 blocks free; the low word alone would be 3213225472.
      ASSERT_EQ(rc, 0u);
      EXPECT_EQ(copy().drives[0].spans[0].start, 819200u);
      EXPECT_EQ(copy().drives[0].spans[0].length, 999997440u);
    }
    if (blocks == kDiskBlocks) {
      // The last drive grows only into the free space.
      EXPECT_EQ(kelAdjustLogicalDrive(id, 0, 1, 0, 64, 8, 0, 4 * (blocks - 4096)), KEL_ERR_NOT_ENOUGH_SPACE);
      ASSERT_EQ(kelAdjustLogicalDrive(id, 0, 1, 0, 64, 8, 0, 4 * 1000000), 0u);
      EXPECT_EQ(copy().drives[1].spans[0].length, 999424u);
    }
    kelTerminate();
  }
}

TEST_F(LogicalDrives, LastDriveGrowsOnlyIntoTheSpaceAfterIt) {
  startWithAGapBeforeDrive1();
  int32_t id = begin();
  EXPECT_EQ(kelAdjustLogicalDrive(id, 0, 1, 0, 64, 8, 0, 4 * 1007616), KEL_ERR_NOT_ENOUGH_SPACE);
  EXPECT_EQ(copy().drives[1].spans[0].start, 1228800u);
  EXPECT_EQ(copy().drives[1].spans[0].length, 409600u);
  size_t from = journalSize();
  ASSERT_EQ(kelCommitConfig(id, 0), 0u);
  EXPECT_EQ(journalSize(), from);

  // Growth that the space after it holds is made in place.
  id = begin();
  ASSERT_EQ(kelAdjustLogicalDrive(id, 0, 1, 0, 64, 8, 0, 4 * 700000), 0u);
  EXPECT_EQ(copy().drives[1].spans[0].start, 1228800u);
  EXPECT_EQ(copy().drives[1].spans[0].length, 696320u);
  ASSERT_EQ(kelCommitConfig(id, 0), 0u);
  ASSERT_EQ(kelRefreshConfig(0), 0u);
  EXPECT_EQ(image().drives[1].spans[0].start, 1228800u);
  EXPECT_EQ(image().drives[1].spans[0].length, 696320u);
}

TEST_F(LogicalDrives, CommitSendsNothingWhenARecreatedDriveWouldNotFit) {
  startWithAGapBeforeDrive1();
  struct Case {
    const char *name;
    uint32_t start, length;
  } cases[] = {
      {"past the end of its disks", 1228800, 1007616},
      {"over drive 0", 204800, 409600},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    int32_t id = begin();
    // A layout no edit makes; the commit must still not delete drive 1 for it.
    KelLogicalDrive &d = copy().drives[1];
    d.spans[0].start = c.start;
    d.spans[0].length = c.length;
    d.size = 4 * c.length;
    size_t from = journalSize();
    EXPECT_EQ(kelCommitConfig(id, 0), KEL_ERR_NOT_ENOUGH_SPACE);
    EXPECT_EQ(journalSize(), from);
    EXPECT_EQ(kelCheckTransaction(id, 0), KEL_ERR_INVALID_TRANSACTION_ID);
    ASSERT_NE(unit().drive(1), nullptr);
    EXPECT_EQ(unit().drive(1)->memberStart, 1228800u);
  }
  EXPECT_NE(trace().find("kelCommitConfig: logical drive 1 does not fit its array, nothing sent\n"),
            std::string::npos);
}

TEST_F(LogicalDrives, InitialisationProgressAndRefusals) {
  json s = scenario();
  s["rates"] = {{"init", 1000}};
  s["controllers"][0]["configuration"] = {
      {"logical_drives", {{{"number", 0}, {"raid", 1}, {"members", {{0, 0}, {0, 1}}}, {"member_blocks", 1000000}}}}};
  start(s);
  ASSERT_EQ(kelRefreshConfig(0), 0u);
  uint32_t percent = 99;
  EXPECT_EQ(kelGetInitializeStatus(0, 0, percent), KEL_ERR_NO_ACTIVITY);
  ASSERT_EQ(kelInitializeLogicalDriveStart(0, 0), 0u);
  psSleepMs(379500);
  ASSERT_EQ(kelGetInitializeStatus(0, 0, percent), 0u);
  EXPECT_EQ(percent, 37u);  // 37.95 %
  EXPECT_EQ(kelBackgroundInitStart(0, 0), KEL_ERR_INIT_IN_PROGRESS);
  ASSERT_EQ(kelInitializeLogicalDriveCancel(0, 0), 0u);
  ASSERT_EQ(kelBackgroundInitStart(0, 0), 0u);
  EXPECT_EQ(kelInitializeLogicalDriveStart(0, 0), KEL_ERR_INIT_IN_PROGRESS);
  EXPECT_EQ(kelBackgroundInitCancel(0, 5), KEL_ERR_INVALID_LOGICAL_DRIVE);
  EXPECT_EQ(kelInitializeLogicalDriveStart(0, 5), 0x98124u);  // the controller has no drive 5
  ASSERT_EQ(kelBackgroundInitCancel(0, 0), 0u);
}

TEST_F(LogicalDrives, WriteCacheAndStripeSizeAreReadChangedAndWritten) {
  json s = scenario();
  s["controllers"][0]["configuration"] = {
      {"logical_drives", {{{"number", 0}, {"raid", 1}, {"members", {{0, 0}, {0, 1}}}, {"stripe_kb", 64}}}}};
  start(s);
  ASSERT_EQ(kelRefreshConfig(0), 0u);
  ASSERT_EQ(kelSetWriteCache(0, 0, 1), 0u);
  EXPECT_TRUE(unit().drive(0)->writeBack);
  ASSERT_EQ(kelSetStripeSize(0, 0, 128), 0u);
  EXPECT_EQ(unit().drive(0)->stripeCode, kelSizeCode(128));
  EXPECT_EQ(kelSetStripeSize(0, 3, 128), KEL_ERR_INVALID_LOGICAL_DRIVE);
  // A failed read writes nothing.
  size_t from = journalSize();
  EXPECT_NE(kelSetWriteCache(0, 7, 1), 0u);
  EXPECT_EQ(countSent(207, from), 0u);
}

} // namespace
