// One edit of a configured controller as the pages run it: the existing
// drives keep their places, a new drive group takes a new drive, and the
// working model comes out as a commit would write it.
#include "tests/clients/san_engine_tests/engine_fixture.h"

namespace {

using namespace san;
using enginetest::AddDrive;
using enginetest::Describe;
using enginetest::DiskOfMb;
using enginetest::kDiskBlocks;
using enginetest::EngineTest;
using enginetest::OldLimits;

TEST_F(EngineTest, EditTwoExistingDrivesAndANewGroup) {
  // Two drives on a RAID 5 array of disks 0:0-0:2; disks 1:0 and 1:1 free.
  ConfigModel read;
  AddDrive(read, 0, kRaid5, {{{0, 0, 0, 204800}, {0, 1, 0, 204800}, {0, 2, 0, 204800}}});
  AddDrive(read, 1, kRaid0, {{{0, 0, 204800, 819200}, {0, 1, 204800, 819200}, {0, 2, 204800, 819200}}});
  for (uint16_t d = 0; d < 3; ++d)
    Describe(read, d, kDiskBlocks);
  port.configs[0] = {0, read};
  std::map<uint16_t, DeviceRecord> disks = Disks(3, DiskOfMb(500));
  disks[8] = enginetest::Disk(DiskOfMb(500));
  disks[9] = enginetest::Disk(DiskOfMb(500));
  ASSERT_EQ(Start(OldLimits(), disks), 0);

  SetGroups({{0, 1, 2}, {8, 9}});
  engine->ResetDiskArrays(0);
  LogicalDriveTable &entries = engine->LogicalDriveEntries();
  auto plan = [&](int i, uint8_t raid, uint32_t physical, uint8_t write_back) {
    entries[i].number = static_cast<uint32_t>(i);
    entries[i].raid = raid;
    entries[i].physical_size = physical;
    entries[i].write_back = write_back;
    engine->UpdateLogicalDrivePlan(i);
  };
  plan(0, kRaid5, 614400, 1);
  plan(1, kRaid0, 2457600, 0);
  ASSERT_EQ(engine->Working().free.drive_count, 2); // the new group's array is next
  EXPECT_EQ(entries[2].allowed_raid[kRaid1], 1);
  plan(2, kRaid1, 1000000, 1);
  engine->FinaliseModelDevices(0);
  engine->ApplyWriteBackFlags();

  ConfigModel expected;
  AddDrive(expected, 0, kRaid5 | kWriteBackBit, {{{0, 0, 0, 204800}, {0, 1, 0, 204800}, {0, 2, 0, 204800}}});
  AddDrive(expected, 1, kRaid0, {{{0, 0, 204800, 819200}, {0, 1, 204800, 819200}, {0, 2, 204800, 819200}}});
  // 1,000,000 blocks of RAID 1 round up to 2 x 128: 500,096 a drive.
  AddDrive(expected, 2, kRaid1 | kWriteBackBit, {{{1, 0, 0, 500096}, {1, 1, 0, 500096}}});
  for (int d = 0; d < kMaxDevices; ++d)
    expected.devices[d] = ModelDevice{0, kModelDeviceDiskFlags, 0, kDeviceDead, {}, 0};
  for (uint16_t d : {0, 1, 2, 8, 9})
    expected.devices[d] = ModelDevice{1, kModelDeviceDiskFlags, 0, kDeviceOnline, {}, kDiskBlocks};
  EXPECT_EQ(engine->WorkingModel(), expected);

  EXPECT_EQ(entries[2].logical_size, 500096u);
  EXPECT_EQ(engine->GetPlannedRawTotal(), 614400u + 2457600 + 1000192);
  EXPECT_EQ(engine->GetFreeSize(), 2 * (kDiskBlocks - 500096));
}

} // namespace
