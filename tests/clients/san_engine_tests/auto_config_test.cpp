// Automatic configuration: hot spares, grouping, sizing and allocation in
// the automatic and assisted modes, planning in free space and merging.
#include "tests/clients/san_engine_tests/engine_fixture.h"

namespace {

using namespace san;
using enginetest::AddDrive;
using enginetest::Describe;
using enginetest::Disk;
using enginetest::DiskOfMb;
using enginetest::EngineTest;
using enginetest::FsiLimits;
using enginetest::OldLimits;

constexpr uint32_t kMb = 2048;

class AutoConfigTest : public EngineTest {
protected:
  AutoConfigOptions Options(uint32_t raid, uint32_t count, uint32_t hot_spare = 0) {
    AutoConfigOptions options;
    options.raid = raid;
    options.logical_drive_count = count;
    options.hot_spare = hot_spare;
    options.write_back = 1;
    return options;
  }
  std::vector<int> GroupCounts() {
    std::vector<int> counts;
    for (const DriveGroupEntry &group : engine->SavedDriveGroups())
      if (group.count)
        counts.push_back(group.count);
    return counts;
  }
  const LogicalDriveEntry &Auto(int i) { return engine->AutoLogicalDriveEntries()[i]; }
};

TEST_F(AutoConfigTest, OneHotSparePerEightOrSixteenDisks) {
  struct Case {
    bool fsi;
    int disks, spares;
  } cases[] = {{false, 9, 2}, {false, 8, 1}, {true, 16, 1}, {true, 17, 2}, {false, 2, 0}};
  for (const Case &c : cases) {
    ASSERT_EQ(Start(c.fsi ? FsiLimits() : OldLimits(), Disks(c.disks, DiskOfMb(500))), 0);
    engine->BuildAutomaticConfiguration(0, 0, kAutoNew, Options(kRaid5, 8), 0);
    EXPECT_EQ(engine->GetAutoSpareCount(), c.spares) << c.disks;
    EXPECT_EQ(engine->SavedSpares().count, c.spares) << c.disks;
  }
}

TEST_F(AutoConfigTest, TheLargestDiskBecomesTheSpare) {
  ASSERT_EQ(Start(OldLimits(), {{0, Disk(DiskOfMb(100))}, {1, Disk(DiskOfMb(200))}, {2, Disk(DiskOfMb(200))}}), 0);
  engine->BuildAutomaticConfiguration(0, 1, kAutoNew, Options(kRaid5, 8), 0);
  ASSERT_EQ(engine->Spares().count, 1);
  EXPECT_EQ(engine->Spares().devices[0], 1);
  EXPECT_EQ(engine->Devices().usage[1], kDeviceStandby);
  EXPECT_EQ(engine->IsNotSpare(1), 0);
}

TEST_F(AutoConfigTest, TwentyDisksAutomaticNew) {
  ASSERT_EQ(Start(OldLimits(3, 8), Disks(20, DiskOfMb(500))), 0);
  engine->BuildAutomaticConfiguration(0, 0, kAutoNew, Options(kRaid5, 8), 0);
  EXPECT_EQ(engine->GetAutoSpareCount(), 3);
  EXPECT_EQ(engine->Spares().devices[2], 0); // filled from the last position
  EXPECT_EQ(GroupCounts(), (std::vector<int>{8, 8, 1}));
  EXPECT_EQ(engine->SavedDriveGroups()[0].devices[0], 3);
  EXPECT_EQ(Auto(0).raid, kRaid5);
  EXPECT_EQ(Auto(0).physical_size, 8 * 500 * kMb);
  EXPECT_EQ(Auto(0).logical_size, 7 * 500 * kMb);
  EXPECT_EQ(Auto(1).raid, kRaid5);
  EXPECT_EQ(Auto(2).raid, kRaidJbod);
  EXPECT_EQ(Auto(2).number, 2u);
  EXPECT_EQ(Auto(3).logical_size, 0u);
  EXPECT_EQ(engine->GetAutoConfigCapacity(), 17 * 500 * kMb);
  EXPECT_EQ(engine->WorkingModel().logical_drive_count, 3);
  EXPECT_EQ(engine->AutoConfigurationFlag(), 1);
}

struct AssistedCase {
  const char *name;
  std::vector<uint32_t> disk_mb;
  uint32_t raid;
  uint32_t count;
  std::vector<int> groups;
  std::vector<std::pair<uint8_t, uint32_t>> entries; // RAID code and usable MB
};

TEST_F(AutoConfigTest, AssistedBranches) {
  const AssistedCase cases[] = {
      {"one disk", {500}, kRaid5, 2, {1}, {{kRaidJbod, 500}}},
      {"two sizes", {300, 500}, kRaid5, 2, {2}, {{kRaid1, 150}, {kRaid1, 150}}},
      {"two of one size", {500, 500}, kRaid3, 1, {2}, {{kRaid1, 500}}},
      {"three disks", {500, 500, 600}, kRaid1, 2, {3}, {{kRaid0Plus1, 375}, {kRaid0Plus1, 375}}},
      {"two groups", std::vector<uint32_t>(10, 100), kRaid5, 3, {5, 5},
       {{kRaid5, 200}, {kRaid5, 200}, {kRaid5, 400}}},
      // One requested drive leaves the second half without an entry.
      {"two groups, one drive", std::vector<uint32_t>(10, 100), kRaid5, 1, {5, 5}, {{kRaid5, 400}}},
      {"more disks", std::vector<uint32_t>(17, 100), kRaid5, 2, {8, 8, 1},
       {{kRaid5, 700}, {kRaid5, 700}}},
  };
  for (const AssistedCase &c : cases) {
    std::map<uint16_t, DeviceRecord> disks;
    for (size_t d = 0; d < c.disk_mb.size(); ++d)
      disks[static_cast<uint16_t>(d)] = Disk(DiskOfMb(c.disk_mb[d]));
    ASSERT_EQ(Start(OldLimits(3, 8), disks), 0) << c.name;
    engine->Wizard().wizard_mode = kWizardAssistedNew;
    engine->BuildAutomaticConfiguration(0, 0, kAutoAssistedNew, Options(c.raid, c.count), 1);
    EXPECT_EQ(GroupCounts(), c.groups) << c.name;
    for (size_t i = 0; i < c.entries.size(); ++i) {
      EXPECT_EQ(Auto(i).raid, c.entries[i].first) << c.name << " " << i;
      EXPECT_EQ(Auto(i).logical_size, c.entries[i].second * kMb) << c.name << " " << i;
      EXPECT_EQ(Auto(i).number, i) << c.name;
    }
    EXPECT_EQ(Auto(c.entries.size()).physical_size, 0u) << c.name;
    EXPECT_EQ(engine->AutoConfigurationFlag(), 1) << c.name;
  }
}

TEST_F(AutoConfigTest, SizesPast32BitsDoNotWrap) {
  ASSERT_EQ(Start(FsiLimits(), Disks(3, 976562500)), 0);
  engine->Wizard().wizard_mode = kWizardAssistedNew;
  engine->BuildAutomaticConfiguration(0, 0, kAutoAssistedNew, Options(kRaid5, 1), 1);
  // 976,562,176 blocks a drive after rounding to whole MB.
  EXPECT_EQ(Auto(0).physical_size, 2929686528u);
  EXPECT_EQ(Auto(0).logical_size, 1953124352u);
  EXPECT_EQ(engine->GetAutoConfigCapacity(), 2929686528u);
}

TEST_F(AutoConfigTest, AssistedJbodMakesAnArrayOfEveryDisk) {
  ASSERT_EQ(Start(OldLimits(), Disks(3, DiskOfMb(500))), 0);
  engine->BuildAutomaticConfiguration(0, 0, kAutoAssistedNew, Options(kRaidJbod, 2), 1);
  const ConfigModel &model = engine->WorkingModel();
  ASSERT_EQ(model.logical_drive_count, 3);
  EXPECT_EQ(engine->Working().arrays.count, 3);
  EXPECT_EQ(model.logical_drives[2].raid, kRaidJbod);
  EXPECT_EQ(model.logical_drives[2].arms[0].extents[0], (ModelExtent{0, 2, {}, 0, 500 * kMb}));
  EXPECT_EQ(Auto(1).physical_size, 500 * kMb);
  EXPECT_EQ(Auto(1).write_back, 1);
  EXPECT_EQ(engine->GetPlannedRawTotal(), 3 * 500 * kMb);
  EXPECT_EQ(engine->Devices().working_map[1], (ArrayMapEntry{1, 0}));
}

TEST_F(AutoConfigTest, RequestedCountsAreBoundedAndZeroEndsThePlanning) {
  ASSERT_EQ(Start(OldLimits(), Disks(3, DiskOfMb(500))), 0);
  engine->BuildAutomaticConfiguration(0, 0, kAutoAssistedNew, Options(kRaid5, 0), 1);
  EXPECT_EQ(Auto(0).physical_size, 0u);
  EXPECT_EQ(engine->WorkingModel().logical_drive_count, 0);
  EXPECT_EQ(engine->AutoConfigurationFlag(), 1);

  engine->Wizard().wizard_mode = kWizardAssistedNew;
  engine->BuildAutomaticConfiguration(0, 0, kAutoAssistedNew, Options(kRaid5, 40), 1);
  EXPECT_NE(Auto(0).physical_size, 0u);
  EXPECT_EQ(Auto(32).physical_size, 0u);
  EXPECT_EQ(Auto(32).logical_size, 0u);
}

// Three configured disks (one RAID 5 drive of 100 MB a disk) and two free ones.
ConfigModel OneDriveOnThreeDisks(uint32_t per_drive) {
  ConfigModel model;
  AddDrive(model, 0, kRaid5, {{{0, 0, 0, per_drive}, {0, 1, 0, per_drive}, {0, 2, 0, per_drive}}});
  for (uint16_t d = 0; d < 3; ++d)
    Describe(model, d, 500 * kMb);
  return model;
}

TEST_F(AutoConfigTest, AddingFillsTheFreeSpaceFirst) {
  port.configs[0] = {0, OneDriveOnThreeDisks(100 * kMb)};
  ASSERT_EQ(Start(OldLimits(), Disks(5, DiskOfMb(500))), 0);
  // The requested size is the free space of the array.
  engine->BuildAutomaticConfiguration(0, 0, kAutoAssistedAdd, Options(kRaid5, 1), 1200 * kMb);
  const ConfigModel &model = engine->WorkingModel();
  ASSERT_EQ(model.logical_drive_count, 2);
  EXPECT_EQ(model.logical_drives[1].number, 1);
  EXPECT_EQ(model.logical_drives[1].arms[0].extents[0], (ModelExtent{0, 0, {}, 100 * kMb, 400 * kMb}));
  EXPECT_EQ(Auto(1).logical_size, 800 * kMb);
  EXPECT_EQ(engine->GetAutoConfigCapacity(), 1200 * kMb);
}

TEST_F(AutoConfigTest, AddingWithoutFreeSpacePlansNewArraysAndMerges) {
  port.configs[0] = {0, OneDriveOnThreeDisks(500 * kMb)};
  ASSERT_EQ(Start(OldLimits(), Disks(5, DiskOfMb(500))), 0);
  engine->Wizard().wizard_mode = 6;
  engine->BuildAutomaticConfiguration(0, 0, kAutoAssistedAdd, Options(kRaid5, 1), 1);
  const ConfigModel &model = engine->WorkingModel();
  ASSERT_EQ(model.logical_drive_count, 2);
  EXPECT_EQ(model.logical_drives[0], engine->AsReadModel().logical_drives[0]);
  EXPECT_EQ(model.logical_drives[1].number, 1);
  EXPECT_EQ(model.logical_drives[1].raid & 0x7F, kRaid1);
  EXPECT_EQ(model.logical_drives[1].arms[1].extents[0], (ModelExtent{0, 4, {}, 0, 500 * kMb}));
  EXPECT_EQ(Auto(0).number, 1u);
  EXPECT_EQ(GroupCounts(), (std::vector<int>{2}));
  // The configured disks were taken out of the planning.
  EXPECT_EQ(engine->Devices().records[0].present, 0);
}

TEST_F(AutoConfigTest, MergeStopsAtTheTablesEnds) {
  ASSERT_EQ(Start(OldLimits(), {}), 0);
  ConfigModel &merged = engine->AutoModel();
  merged = ConfigModel{};
  for (int i = 0; i < 31; ++i) {
    AddDrive(merged, static_cast<uint8_t>(i), kRaidJbod, {{{0, 0, 0, 100}}});
    engine->AutoLogicalDriveEntries()[i].physical_size = 100;
  }
  ConfigModel &working = engine->WorkingModel();
  working = ConfigModel{};
  for (int i = 0; i < 3; ++i) {
    AddDrive(working, static_cast<uint8_t>(40 + i), kRaidJbod, {{{0, 1, 0, 100}}});
    engine->LogicalDriveEntries()[i].number = 40u + i;
  }
  engine->MergeAutoPlan(0);
  EXPECT_EQ(engine->WorkingModel().logical_drive_count, 32);
  EXPECT_EQ(engine->WorkingModel().logical_drives[31].number, 40);
  EXPECT_EQ(Auto(31).number, 40u);
  EXPECT_EQ(Auto(32), LogicalDriveEntry{});
}

TEST_F(AutoConfigTest, SingleParityArrayTakesTheChannelsInTurn) {
  std::map<uint16_t, DeviceRecord> disks{{0, Disk(DiskOfMb(500))}, {1, Disk(DiskOfMb(500))},
                                         {8, Disk(DiskOfMb(500))}, {9, Disk(DiskOfMb(500))}};
  ASSERT_EQ(Start(OldLimits(), disks), 0);
  engine->RestoreAsReadState(); // every disk ready
  ASSERT_EQ(engine->BuildSingleParityArray(kRaid5, 1), 0);
  const ConfigLogicalDrive &drive = engine->WorkingModel().logical_drives[0];
  EXPECT_EQ(drive.raid, kRaid5 | kWriteBackBit);
  ASSERT_EQ(drive.arm_count, 4);
  const uint8_t order[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (int a = 0; a < 4; ++a)
    EXPECT_EQ(drive.arms[a].extents[0], (ModelExtent{order[a][0], order[a][1], {}, 0, 500 * kMb})) << a;
  EXPECT_EQ(engine->Working().pairs[0], (SizePair{1500 * kMb, 2000 * kMb}));

  ASSERT_EQ(Start(OldLimits(), {{0, Disk(DiskOfMb(500))}, {1, Disk(DiskOfMb(500))}}), 0);
  engine->RestoreAsReadState();
  EXPECT_EQ(engine->BuildSingleParityArray(kRaid5, 0), 1);
}

} // namespace
