// Disk arrays from drive groups, the free area, and logical drives
// allocated there and kept in step with the pages' table.
#include "clients/san/engine/array_extent_map.h"
#include "tests/clients/san_engine_tests/engine_fixture.h"

namespace {

using namespace san;
using enginetest::AddDrive;
using enginetest::Describe;
using enginetest::Disk;
using enginetest::EngineTest;
using enginetest::FsiLimits;

// Drives the engine's planning path: drive groups become disk arrays, the arrays yield one free
// area, and logical drives are cut from that area. Three views of the same plan must agree and are
// compared throughout: the page's table of entries, the working model with its arms and extents,
// and the free area with its array marks. The usual order is to start a controller, set the
// groups, reset the arrays and then plan entries one by one, since a plan uses the free space the
// previous one left. The last tests load existing configurations and build an extent map, to show
// that planned blocks keep their place and never overlap.
constexpr uint32_t kDrive = 1000000;   // the new-interface import keeps it
// 1,000,000 / 2048 is 488 whole megabytes, and 488 * 2048 = 999,424.
constexpr uint32_t kCapacity = 999424; // rounded down to whole MB

class PlanningTest : public EngineTest {
protected:
  // A new-interface controller (unit 128) with n drives of size blocks.
  void StartWith(int n, uint32_t size = kDrive) { ASSERT_EQ(Start(FsiLimits(), Disks(n, size)), 0); }
  // This is a reference into the engine's own table, so writes take effect at once, and a later
  // plan can change what it reads.
  LogicalDriveEntry &Entry(int i) { return engine->LogicalDriveEntries()[i]; }
  // The entry is filled first because the engine takes the request from it. The update then writes
  // back the size really granted, and the following entry receives what is left as its proposal.
  void Plan(int i, uint8_t raid, uint32_t physical, uint8_t write_back = 0) {
    Entry(i).number = static_cast<uint32_t>(i);
    Entry(i).raid = raid;
    Entry(i).physical_size = physical;
    Entry(i).write_back = write_back;
    engine->UpdateLogicalDrivePlan(i);
  }
  // The index is the position in the working model, which need not be the logical drive's number.
  const ConfigLogicalDrive &ModelDrive(int i) { return engine->WorkingModel().logical_drives[i]; }
};

TEST_F(PlanningTest, ThreeDrivesGiveOneFreeAreaWithTheirRaidLevels) {
  StartWith(3);
  SetGroups({{0, 1, 2}});
  engine->ResetDiskArrays(0);
  const ArrayRecord &array = engine->Working().arrays.arrays[0];
  EXPECT_EQ(array.capacity, kCapacity);
  // The array keeps the raw size of its largest drive beside the rounded capacity. The free area
  // uses the rounded one: 3 * 999,424 = 2,998,272.
  EXPECT_EQ(array.largest, kDrive);
  EXPECT_EQ(engine->Working().free.size, 2998272u);
  EXPECT_EQ(engine->EngineFreeSpaceMembers(), 3);
  EXPECT_EQ(engine->Devices().usage[1], kDeviceOnline);
  EXPECT_EQ(engine->Devices().working_map[2], (ArrayMapEntry{0, 2}));
  EXPECT_EQ(Entry(0).physical_size, 2998272u);
  // The position in the list is the RAID code, so ones at 0, 3, 5 and 6 allow those levels.
  const std::array<uint8_t, 10> raid_0_3_5_6{1, 0, 0, 1, 0, 1, 1, 0, 0, 0};
  EXPECT_EQ(Entry(0).allowed_raid, raid_0_3_5_6);

  // Below firmware 797 there is no RAID 3.
  engine->SetCurrentController(796, kKindImage4468);
  // The allowed levels are worked out when the arrays are built, so the new firmware number shows
  // only after another reset.
  engine->ResetDiskArrays(0);
  const std::array<uint8_t, 10> raid_0_5_6{1, 0, 0, 0, 0, 1, 1, 0, 0, 0};
  EXPECT_EQ(Entry(0).allowed_raid, raid_0_5_6);
}

TEST_F(PlanningTest, Raid1RoundsToTwoUnitsAndALargerRequestIsCut) {
  StartWith(2);
  SetGroups({{0, 1}});
  engine->ResetDiskArrays(0);
  // Two disks of 500 blocks are rounded up to 512 each, which makes 1024 physical and 512 logical.
  Plan(0, kRaid1, 1000);
  EXPECT_EQ(Entry(0).physical_size, 1024u);
  EXPECT_EQ(Entry(0).logical_size, 512u);
  EXPECT_EQ(ModelDrive(0).arm_count, 2);
  EXPECT_EQ(ModelDrive(0).arms[1].extents[0], (ModelExtent{0, 1, {}, 0, 512}));
  EXPECT_EQ(Entry(1).physical_size, 2 * kCapacity - 1024);
  EXPECT_EQ(Entry(1).allowed_raid[kRaid1], 1);

  // The request far exceeds the rest and is cut to it. The new drive starts at block 512 on its
  // arms, right behind the mirror, and uses up the area.
  Plan(1, kRaid0, 5000000);
  EXPECT_EQ(Entry(1).physical_size, 2 * kCapacity - 1024);
  EXPECT_EQ(Entry(1).logical_size, 2 * kCapacity - 1024);
  EXPECT_EQ(ModelDrive(1).arms[0].extents[0], (ModelExtent{0, 0, {}, 512, kCapacity - 512}));
  EXPECT_EQ(engine->GetFreeSize(), 0u);
  EXPECT_EQ(Entry(2).physical_size, 0u);
  EXPECT_EQ(engine->GetPlannedRawTotal(), 2 * kCapacity);
  // The mirror contributes 512 usable blocks and the RAID 0 drive its full 2 * kCapacity - 1024,
  // which sum to 2 * kCapacity - 512.
  EXPECT_EQ(engine->GetPlannedUsableTotal(), 2 * kCapacity - 512);
  EXPECT_EQ(engine->WorkingModel().logical_drive_count, 2);
}

TEST_F(PlanningTest, ARestUnder16384BlocksBecomesNone) {
  // One block of a drive of whole MB is taken already, so the rest can be
  // 16,383 blocks.
  ConfigModel model;
  AddDrive(model, 0, kRaidJbod, {{{0, 0, 0, 1}}});
  Describe(model, 0, kCapacity);
  port.configs[0] = {0, model};
  StartWith(1, kCapacity);
  engine->LoadConfigurationForEdit(0, kEditNewOnRead);
  ASSERT_EQ(engine->GetFreeSize(), kCapacity - 1);
  // The request is 983,040 blocks, already a multiple of the unit of 128, so rounding does not
  // disturb the count. It leaves 16,383, one below the limit, and the free size drops to 0.
  Plan(1, kRaidJbod, kCapacity - 1 - 16383);
  EXPECT_EQ(engine->GetFreeSize(), 0u);
  EXPECT_EQ(ModelDrive(1).arms[0].extents[0].start, 1u);

  // Loading again restores the layout with only the one block taken. A request one unit smaller
  // leaves 16,383 + 128 = 16,511 blocks, which is enough to stay free.
  engine->LoadConfigurationForEdit(0, kEditNewOnRead);
  Plan(1, kRaidJbod, kCapacity - 1 - 16383 - 128);
  EXPECT_EQ(engine->GetFreeSize(), 16384u + 127);
}

TEST_F(PlanningTest, ARefusedAllocationLeavesTheEntryEmpty) {
  StartWith(3);
  SetGroups({{0, 1, 2}});
  engine->ResetDiskArrays(0);
  Plan(0, kRaid5, 300000);
  const uint32_t raw_total = engine->GetPlannedRawTotal();
  // Leftover values are planted so that the zeros below prove the refusal clears the entry, not
  // that it was empty before.
  Entry(1).physical_size = 123;
  Entry(1).logical_size = 77;
  Plan(1, 2, 300000); // RAID 2 is not planned
  EXPECT_EQ(Entry(1).physical_size, 0u);
  EXPECT_EQ(Entry(1).logical_size, 0u);
  EXPECT_EQ(engine->GetPlannedRawTotal(), raw_total);
  EXPECT_EQ(engine->WorkingModel().logical_drive_count, 1);
  EXPECT_EQ(Entry(2).physical_size, engine->GetFreeSize());

  // No more logical drives than MaxArrays.
  EngineLimits limits = engine->Limits();
  // Logical drive 0 already fills a limit of one, so the allocation is refused with 1 although
  // there is free space.
  limits.max_arrays = 1;
  engine->SetEngineLimits(limits);
  EXPECT_EQ(engine->AllocateLogicalDrive(kRaid5, 300000, 0, 1), 1);
}

TEST_F(PlanningTest, RefusedDriveGroupsStopTheArrayBuild) {
  StartWith(20);
  // The second group has 17 drives, one more than an array takes. The build stops there, so the
  // valid third group is not built either and the count stays at 1.
  SetGroups({{0, 1}, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}, {19}});
  engine->ReapplyDiskArrays(0);
  EXPECT_EQ(engine->Working().arrays.count, 1);
  EXPECT_EQ(engine->Devices().usage[2], kDisplayUnusable); // nothing of the refused group is marked
  EXPECT_EQ(engine->Devices().working_map[2].array, kNoArray);
  EXPECT_EQ(engine->Working().order.count, 1);

  // Devices beyond the controller (2 x 16) or the tables are refused alike.
  for (uint16_t outside : {uint16_t{32}, uint16_t{756}, uint16_t{60000}}) {
    // The good device 2 comes before the bad one. It must stay unmarked, so a group has to be
    // checked completely before anything in it is marked.
    SetGroups({{0, 1}, {2, outside}});
    engine->ReapplyDiskArrays(0);
    EXPECT_EQ(engine->Working().arrays.count, 1) << outside;
    EXPECT_EQ(engine->Devices().usage[2], kDisplayUnusable) << outside;
  }
}

TEST_F(PlanningTest, HotSparesAreMarked) {
  StartWith(4);
  engine->Spares().count = 2;
  engine->Spares().devices[0] = 3;
  // The entry is skipped and its usage left alone, while the real spare ahead of it is still
  // marked.
  engine->Spares().devices[1] = 600; // no disk there
  SetGroups({{0, 1, 2}});
  engine->ResetDiskArrays(0);
  EXPECT_EQ(engine->Devices().usage[3], kDeviceStandby);
  EXPECT_EQ(engine->Devices().usage[600], kDisplayUnusable);
  EXPECT_EQ(engine->IsNotSpare(3), 0);
  EXPECT_EQ(engine->IsNotSpare(2), 1);

  // Changing the spare list does not touch the device marks by itself. The refresh marks device 2
  // and must also return device 3 to ready, or the former spare would look reserved.
  engine->Spares().devices[0] = 2;
  engine->RefreshHotSpareMarks();
  EXPECT_EQ(engine->Devices().usage[3], kDisplayDiskReady);
  EXPECT_EQ(engine->Devices().usage[2], kDeviceStandby);
}

TEST_F(PlanningTest, MixedSizesLetTheLargerDrivesRestFormAnArea) {
  std::map<uint16_t, DeviceRecord> disks{{0, Disk(kDrive)}, {1, Disk(2 * kDrive)}};
  for (int mix : {0, 1}) {
    // The first setting decides whether drives of different size may be used beyond the smallest
    // one. It is set before Start in each round.
    engine->SetSettings(EngineSettings{mix, 0, 0, {}});
    ASSERT_EQ(Start(FsiLimits(), disks), 0);
    SetGroups({{0, 1}});
    engine->ResetDiskArrays(0);
    Plan(0, kRaid0, 2 * kCapacity);
    if (mix) {
      // The larger drive holds 2,000,000 / 2048 = 976 whole megabytes, or 1,998,848 blocks. After
      // kCapacity of them go to the RAID 0 drive, the rest lies on one disk only, so the next
      // entry is proposed as JBOD.
      EXPECT_EQ(engine->GetFreeSize(), 1998848u - kCapacity);
      EXPECT_EQ(engine->Working().free.drive_count, 1);
      EXPECT_EQ(Entry(1).raid, kRaidJbod);
    } else {
      EXPECT_EQ(engine->GetFreeSize(), 0u);
    }
  }
}

TEST_F(PlanningTest, SpanningTakesAtMost16Arrays) {
  // The second setting turns spanning on. Seventeen arrays of one drive each then offer one more
  // than an area can join.
  engine->SetSettings(EngineSettings{0, 1, 0, {}});
  StartWith(17);
  std::vector<std::vector<uint16_t>> groups;
  for (uint16_t d = 0; d < 17; ++d)
    groups.push_back({d});
  SetGroups(groups);
  engine->ResetDiskArrays(0);
  EXPECT_EQ(engine->GetFreeSize(), 16 * kCapacity);
  // The area is its first array plus 15 further ones, so array index 16 keeps the mark for free
  // space outside the area.
  EXPECT_EQ(engine->Working().free.further_arrays, 15);
  EXPECT_EQ(engine->Working().marks[15], kArrayInArea);
  EXPECT_EQ(engine->Working().marks[16], kArrayFree);

  // A drive of three arrays' space spans them in turn.
  Plan(0, kRaidJbod, 3 * kCapacity);
  const ModelArm &arm = ModelDrive(0).arms[0];
  ASSERT_EQ(arm.extent_count, 3);
  for (uint8_t s = 0; s < 3; ++s)
    EXPECT_EQ(arm.extents[s], (ModelExtent{0, s, {}, 0, kCapacity})) << int{s};
  EXPECT_EQ(engine->GetFreeSize(), 13 * kCapacity);
  // Arrays are counted from one here: indexes 0 to 2 are used up, so the area begins with the
  // fourth.
  EXPECT_EQ(engine->Working().free.first_array, 4);
  EXPECT_EQ(engine->Working().marks[0], kArrayUsed);

  // No spanning while an automatic configuration would run, nor when the
  // setting is off.
  engine->SetSettings(EngineSettings{0, 0, 0, {}});
  engine->ResetDiskArrays(0);
  EXPECT_EQ(engine->GetFreeSize(), kCapacity);
}

TEST_F(PlanningTest, ModelDevicesBeforeAWrite) {
  StartWith(4);
  // A mark with no array or spare behind it must be wiped, so finalising brings the device table
  // back to its default.
  engine->WorkingModel().devices[5].present = 1;
  engine->FinaliseModelDevices(0);
  EXPECT_EQ(engine->WorkingModel().devices, ConfigModel{}.devices);

  SetGroups({{0, 1}, {2}});
  engine->Spares().count = 1;
  engine->Spares().devices[0] = 3;
  engine->ResetDiskArrays(0);
  Plan(0, kRaid1, 4096);
  engine->FinaliseModelDevices(0);
  const ConfigModel &model = engine->WorkingModel();
  // Model devices carry the raw size kDrive, not the rounded capacity the arrays plan with.
  EXPECT_EQ(model.devices[0], (ModelDevice{1, kModelDeviceDiskFlags, 0, kDeviceOnline, {}, kDrive}));
  EXPECT_EQ(model.devices[2].present, 0); // a member without extents
  EXPECT_EQ(model.devices[3], (ModelDevice{1, kModelDeviceDiskFlags, 0, kDeviceStandby, {}, kDrive}));
  // Only devices 0 to 3 exist. An absent device still gets the disk flags, but is recorded as dead
  // with size 0.
  EXPECT_EQ(model.devices[4], (ModelDevice{0, kModelDeviceDiskFlags, 0, kDeviceDead, {}, 0}));
  // With argument 1 membership in an array is enough to be present, while with 0 a member needs
  // extents on it. Device 2 belongs to an array that has no logical drive, so it changes between
  // the two calls.
  engine->FinaliseModelDevices(1);
  EXPECT_EQ(engine->WorkingModel().devices[2].present, 1); // in an array
}

TEST_F(PlanningTest, ReplanAndRemove) {
  StartWith(3);
  SetGroups({{0, 1, 2}});
  engine->ResetDiskArrays(0);
  // The entries are filled without the usual update, so nothing is allocated until the replan
  // works through both in order.
  for (int i = 0; i < 2; ++i) {
    Entry(i).number = static_cast<uint32_t>(i);
    Entry(i).raid = kRaid5;
    Entry(i).physical_size = 384000;
  }
  engine->ReplanLogicalDrives(2);
  EXPECT_EQ(engine->WorkingModel().logical_drive_count, 2);
  // Each RAID 5 drive takes 384,000 / 3 = 128,000 blocks per disk, so the second starts at
  // 128,000. Two of the three shares hold data, which gives 256,000 usable blocks per drive.
  EXPECT_EQ(ModelDrive(1).arms[2].extents[0].start, 128000u);
  EXPECT_EQ(Entry(2).physical_size, engine->GetFreeSize());
  EXPECT_EQ(Entry(3).physical_size, 0u);
  EXPECT_EQ(engine->GetPlannedUsableTotal(), 2 * 256000u);

  // Removing the last drive returns 1 and resets its model slot to the default. Once none are
  // left, a further removal returns 0 and changes no count.
  EXPECT_EQ(engine->RemoveLogicalDriveEntry(1), 1);
  EXPECT_EQ(engine->WorkingModel().logical_drive_count, 1);
  EXPECT_EQ(ModelDrive(1), ConfigLogicalDrive{});
  EXPECT_EQ(engine->RemoveLogicalDriveEntry(0), 1);
  EXPECT_EQ(engine->RemoveLogicalDriveEntry(0), 0);
}

TEST_F(PlanningTest, Queries) {
  StartWith(4);
  EXPECT_EQ(engine->CountUnusedDrives(), 4);
  EXPECT_EQ(engine->GetUnusedDriveCount(), 4);
  // Unused drives are summed at their raw size, whereas array capacities below use the rounded
  // one.
  EXPECT_EQ(engine->GetUnusedDriveCapacity(), 4 * kDrive);
  EXPECT_EQ(engine->IsDeviceUsageClear(), 1);
  SetGroups({{0, 1}, {2, 3}});
  engine->ResetDiskArrays(0);
  // An array's capacity is that of one member, so two arrays of two drives sum to 2 * kCapacity,
  // not four times it.
  EXPECT_EQ(engine->SumArrayCapacities(), 2 * kCapacity);
  EXPECT_EQ(engine->IsArrayInOrderList(3), 1);
  EXPECT_EQ(engine->IsArrayInOrderList(5), 0);

  Plan(0, kRaid0, 400000); // 200,064 blocks a drive
  engine->ComputeFreeAreaAfterLastDrive();
  const FreeArea &area = engine->Working().free;
  EXPECT_EQ(area.first_array, 1);
  // The offset counts blocks across both drives of the array: 2 * 200,064 = 400,128.
  EXPECT_EQ(area.offset, 400128u);
  EXPECT_EQ(area.size, 2 * kCapacity - 400128);
  EXPECT_EQ(engine->Working().marks[1], kArrayFree);

  // The array being built holds at most 16 drives.
  for (uint16_t d = 10; d < 24; ++d)
    EXPECT_EQ(engine->AddDriveToNewArray(d), 0);
  EXPECT_EQ(engine->AddDriveToNewArray(24), -1);
}

} // namespace

// A RAID 1 the engine plans over two disks of 1,003,000 blocks takes
// 1,001,472 blocks a disk; the extent map built from the same arrays keeps
// it where it lies, and a piece that does not fit fails the build.
TEST_F(PlanningTest, TheExtentMapKeepsTheDrivesTheEnginePlanned) {
  StartWith(2, 1003000);
  SetGroups({{0, 1}});
  engine->ResetDiskArrays(0);
  Plan(0, kRaid1, 5000000);
  ASSERT_EQ(ModelDrive(0).arms[1].extents[0], (ModelExtent{0, 1, {}, 0, 1001472}));

  CArrayExtentMap map;
  map.Init(false);
  ASSERT_EQ(map.BuildFromArrayState(engine->WorkingModel(), engine->Working().arrays, 16, 1, false), 1);
  ExtentArray array;
  ASSERT_EQ(map.GetArray(0, array), 1);
  EXPECT_EQ(array.capacity, 1001472u);
  // One extent covers the whole array: the planned mirror fills the capacity, and no free piece
  // remains beside it.
  EXPECT_EQ(array.extent_count, 1u);
  EXPECT_EQ(array.extents[0].kind, kExtentExisting);
  ConfigModel stored;
  map.StoreIntoConfiguration(stored);
  EXPECT_EQ(stored.logical_drive_count, 1);

  ConfigModel beyond = engine->WorkingModel();
  // One block more than the capacity is enough to fail. Both arms are changed alike so that the
  // mirror halves keep equal sizes. The map object still holds the successful build, and the
  // failed one has to empty it.
  beyond.logical_drives[0].arms[0].extents[0].size = 1001473;
  beyond.logical_drives[0].arms[1].extents[0].size = 1001473;
  EXPECT_EQ(map.BuildFromArrayState(beyond, engine->Working().arrays, 16, 1, false), 0);
  EXPECT_EQ(map.GetArrayCount(), 0u) << "no map that shows the drive's blocks as free";
}

// LD0 (RAID 1) on A[0,100000) and B[0,150000), LD1 on A[400000,500000) and
// B[200000,300000): the free area is where both drives are free, so a new
// RAID 1 at the largest size stays clear of LD1 on B.
TEST_F(PlanningTest, ANewDriveNeverSharesBlocksWithAnExistingOne) {
  ConfigModel model;
  AddDrive(model, 0, kRaid1, {{{0, 0, 0, 100000}, {0, 1, 0, 150000}}});
  AddDrive(model, 1, kRaid1, {{{0, 0, 400000, 100000}, {0, 1, 200000, 100000}}});
  Describe(model, 0, kDrive);
  Describe(model, 1, kDrive);
  port.configs[0] = {0, model};
  StartWith(2);
  engine->LoadConfigurationForEdit(0, kEditNewOnRead);
  // The request is far too large on purpose, so the engine has to cut it to the space it considers
  // free, and any mistake about that space would show as an overlap.
  Plan(2, kRaid1, 5000000);
  const ConfigModel &w = engine->WorkingModel();
  for (int d = 0; d < w.logical_drive_count; ++d) {
    const ConfigLogicalDrive &drive = w.logical_drives[d];
    // The new drive is found by its number, because its position in the model may differ.
    if (drive.number != 2) continue;
    for (int a = 0; a < drive.arm_count; ++a) {
      const ModelExtent &e = drive.arms[a].extents[0];
      SCOPED_TRACE(a);
      if (e.target == 1) {
        EXPECT_GE(e.start, 150000u);
        // The sum is widened to 64 bits so that a start and size near the 32-bit limit cannot wrap
        // and pass the bound.
        EXPECT_LE(uint64_t{e.start} + e.size, 200000u) << "LD1 starts at 200000 on B";
      } else {
        EXPECT_GE(e.start, 100000u);
        EXPECT_LE(uint64_t{e.start} + e.size, 400000u);
      }
    }
  }
  // A configuration whose drives overlap on one disk is refused as read.
  EXPECT_EQ(engine->ReadConfiguration(0, 0), 0);
  ConfigModel overlapping = model;
  // LD1 on B now begins at 100,000, inside LD0's blocks 0 to 150,000. The read returns 1 for this,
  // where the same configuration without the overlap returned 0.
  overlapping.logical_drives[1].arms[1].extents[0].start = 100000;
  port.configs[0] = {0, overlapping};
  EXPECT_EQ(engine->ReadConfiguration(0, 0), 1);
}
