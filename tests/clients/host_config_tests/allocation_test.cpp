// Arrays from drive groups, the free space and the allocation of logical
// drives: the step and sizes by RAID level, the levels a free space allows,
// spanning into the next array, refusals that change nothing, and sizes
// past 2 TiB that must not wrap.
#include <memory>

#include "tests/clients/host_config_tests/engine_fixture.h"

namespace hostconfig {
namespace {

constexpr int kFirmware390 = 858; // RAID 3 only above it
constexpr int kFirmware400 = 1024;

class Allocation : public EngineTest {
protected:
  // Snapshot of everything an allocation may change.
  std::unique_ptr<EngineSnapshot> Snap() const {
    auto s = std::make_unique<EngineSnapshot>();
    engine->SaveEngineState(*s);
    return s;
  }
};

TEST_F(Allocation, RaidFiveOnThreeDrivesRoundsToTheStep) {
  Describe(kFirmware400, false);
  Disks(0, 3, 100000);
  Group(0, {0, 1, 2});
  engine->ResetDiskArrays();
  ASSERT_EQ(engine->working_arrays.count, 1);
  EXPECT_EQ(engine->working_marks[0], kMarkMember);
  EXPECT_EQ(engine->working_map[2], (SlotMapEntry{0, 2}));
  EXPECT_EQ(engine->GetFreeCapacity(), 300000u);
  EXPECT_EQ(engine->ld_plan[0].raw_size, 300000u) << "entry 0 is the free space";
  EXPECT_EQ(engine->ld_plan[0].allowed_raid[5], 1);

  ASSERT_EQ(engine->AllocateLogicalDrive(5, 100000, 1, 4), 0);
  // The step is 2,048 x 3: 100,000 rounds up to 104,448.
  EXPECT_EQ(engine->working_sizes[0], (SizePair{69632, 104448}));
  const ModelLogicalDrive &d = Drive(0);
  EXPECT_EQ(d.number, 4);
  EXPECT_EQ(d.raid, 0x85);
  EXPECT_EQ(d.drive_count, 3);
  EXPECT_EQ(d.state, 1);
  EXPECT_EQ(d.init_byte, 15);
  EXPECT_EQ(d.columns[2].rows[0], (ModelRow{0, 2, {}, 0, 34816}));
  EXPECT_EQ(engine->working_arrays.arrays[0].drives[1].free[0], (FreeRange{34816, 100000}));
  EXPECT_EQ(engine->GetFreeCapacity(), 300000u - 104448u);
}

TEST_F(Allocation, CappedAtTheFreeSizeAndSmallRestsDropped) {
  Describe(kFirmware400, false);
  Disks(0, 2, 40000);
  Group(0, {0, 1});
  engine->ResetDiskArrays();
  ASSERT_EQ(engine->AllocateLogicalDrive(0, 1000000, 0, 0), 0);
  EXPECT_EQ(engine->working_sizes[0], (SizePair{80000, 80000})) << "at most the free size";
  EXPECT_EQ(engine->GetFreeCapacity(), 0u);

  engine->ResetDiskArrays();
  ASSERT_EQ(engine->AllocateLogicalDrive(1, 65536, 0, 0), 0);
  EXPECT_EQ(engine->working_sizes[0], (SizePair{32768, 65536}));
  EXPECT_EQ(engine->GetFreeCapacity(), 0u) << "14,464 blocks left are below 16,384";
}

TEST_F(Allocation, AllowedLevelsByDriveCount) {
  struct Case {
    int drives, firmware;
    std::vector<int> allowed;
  };
  for (const Case &c : {Case{1, kFirmware400, {7}}, Case{2, kFirmware400, {0, 1}},
                        Case{3, kFirmware390, {0, 5, 6}}, Case{3, kFirmware390 + 1, {0, 3, 5, 6}}}) {
    SCOPED_TRACE(testing::Message() << c.drives << " drives, firmware " << c.firmware);
    engine = std::make_unique<ConfigEngine>(connection, view);
    Describe(c.firmware, false);
    Disks(0, c.drives, 50000);
    std::vector<int> slots;
    for (int i = 0; i < c.drives; ++i) slots.push_back(i);
    Group(0, slots);
    engine->ResetDiskArrays();
    std::vector<int> allowed;
    for (int code = 0; code < kRaidFlagCount; ++code)
      if (engine->cursor.allowed_raid[size_t(code)]) allowed.push_back(code);
    EXPECT_EQ(allowed, c.allowed);
  }
}

TEST_F(Allocation, SpansIntoTheNextWhollyFreeArray) {
  Describe(kFirmware400, false);
  engine->SetSettings(EngineSettings{0, 0, 1, "vexildrv.siz"});
  Disks(0, 8, 100000);
  Group(0, {0, 1, 2, 3});
  Group(1, {4, 5, 6, 7});
  engine->ResetDiskArrays();
  EXPECT_EQ(engine->cursor.joined, 1u);
  EXPECT_EQ(engine->GetFreeCapacity(), 800000u) << "one free space over both arrays";

  ASSERT_EQ(engine->AllocateLogicalDrive(0, 500000, 0, 0), 0);
  const ModelLogicalDrive &d = Drive(0);
  EXPECT_EQ(d.columns[0].span_count, 2);
  EXPECT_EQ(d.columns[3].rows[0], (ModelRow{0, 3, {}, 0, 100000}));
  // 500,000 rounds up to 507,904 (8,192 a step); 107,904 continue as
  // span row 1 in the second array.
  EXPECT_EQ(d.columns[3].rows[1], (ModelRow{0, 7, {}, 0, 26976}));
  EXPECT_EQ(engine->working_sizes[0].raw, 507904u);
  EXPECT_EQ(engine->working_arrays.arrays[1].drives[0].free[0], (FreeRange{26976, 100000}));

  // Without the setting the arrays stay apart.
  engine->SetSettings(EngineSettings{});
  engine->ResetDiskArrays();
  EXPECT_EQ(engine->cursor.joined, 0u);
  EXPECT_EQ(engine->GetFreeCapacity(), 400000u);
}

TEST_F(Allocation, RefusalsChangeNothing) {
  Describe(kFirmware400, false);
  Disks(0, 3, 100000);
  Group(0, {0, 1, 2});
  engine->ResetDiskArrays();
  const auto before = Snap();
  for (uint8_t raid : {uint8_t(2), uint8_t(4), uint8_t(8), uint8_t(0x85)})
    EXPECT_EQ(engine->AllocateLogicalDrive(raid, 10000, 0, 0), 1) << int(raid);
  engine->cursor.offset = 1000; // not a multiple of the stripe unit
  EXPECT_EQ(engine->AllocateLogicalDrive(5, 10000, 0, 0), 1);
  engine->cursor.offset = 0;
  auto after = Snap();
  EXPECT_EQ(*after, *before);

  engine->working_model.count = 32;
  EXPECT_EQ(engine->AllocateLogicalDrive(5, 10000, 0, 0), 1) << "at the logical-drive limit";
  engine->working_model.count = 0;
  engine->cursor.free_size = 0;
  EXPECT_EQ(engine->AllocateLogicalDrive(5, 10000, 0, 0), 1) << "without free space";
}

// A drive of the free space whose first free range cannot give its share
// refuses the allocation: otherwise a later logical drive would take blocks
// the model already holds.
TEST_F(Allocation, ADriveThatCannotGiveItsShareRefuses) {
  Describe(kFirmware400, false);
  engine->SetSettings(EngineSettings{1, 0, 0, "vexildrv.siz"});
  Disks(0, 2, 100000);
  Group(0, {0, 1});
  engine->ResetDiskArrays();
  engine->working_arrays.arrays[0].drives[1].free[0] = FreeRange{20000, 100000};
  engine->working_arrays.arrays[0].drives[0].free[0] = FreeRange{0, 100000};
  engine->cursor.free_size = 0;
  engine->SelectFreeSpace();
  ASSERT_EQ(engine->GetFreeCapacity(), 200000u);
  const auto before = Snap();
  EXPECT_EQ(engine->AllocateLogicalDrive(0, 200000, 0, 0), 1);
  EXPECT_EQ(*Snap(), *before);
  EXPECT_EQ(engine->AllocateLogicalDrive(0, 155648, 0, 0), 0) << "a share both drives hold";
}

TEST_F(Allocation, PlanStepsKeepTheFreeSpaceEntry) {
  Describe(kFirmware400, false);
  Disks(0, 2, 100000);
  Group(0, {0, 1});
  engine->ResetDiskArrays();
  engine->SetLogicalDriveEntry(0, 0, 40960, 0, 1, 1);
  engine->PlaceLogicalDrive(0);
  EXPECT_EQ(engine->ld_plan[0].raw_size, 40960u);
  EXPECT_EQ(engine->ld_plan[0].logical_size, 20480u);
  EXPECT_EQ(engine->ld_plan[1].raw_size, 200000u - 40960u) << "entry 1 is the free space";
  EXPECT_EQ(engine->ld_plan[1].raid, 0) << "the lowest level allowed";
  EXPECT_EQ(engine->ld_plan[2].raw_size, 0u);
  engine->ApplyWritePolicies();
  EXPECT_EQ(Drive(0).raid, 0x81);
  EXPECT_EQ(engine->SetLogicalDriveEntry(33, 0, 0, 0, 0, 0), 1);

  // Re-planning from the arrays again gives the same drive.
  engine->ReapplyDiskArrays();
  engine->ReplanLogicalDrives(1);
  EXPECT_EQ(engine->working_sizes[0], (SizePair{20480, 40960}));
  EXPECT_EQ(engine->ld_plan[1].raw_size, 200000u - 40960u);

  EXPECT_EQ(engine->RemoveLogicalDriveEntry(0), 0);
  EXPECT_EQ(engine->working_model.count, 0);
  EXPECT_EQ(engine->RemoveLogicalDriveEntry(32), 1);
}

TEST_F(Allocation, GroupsThatCannotBeBuiltMakeNoArray) {
  Describe(kFirmware400, false);
  Disks(0, 17, 100000);
  std::vector<int> seventeen;
  for (int i = 0; i < 17; ++i) seventeen.push_back(i);
  Group(0, seventeen);
  EXPECT_EQ(engine->BuildNextArray(), 1);
  Group(0, {0, 40});
  EXPECT_EQ(engine->BuildNextArray(), 1) << "slot 40 is past 2 x 16 slots";
  EXPECT_EQ(engine->working_arrays.count, 0);
  EXPECT_EQ(engine->working_marks[0], kMarkReady);
  EXPECT_EQ(engine->AppendArrayOrder(0), -1) << "slot 0 is in no array";
}

// Sixteen drives of almost 2^32 blocks on the new interface: the free
// space and the planned total are 64-bit; one logical drive's raw size
// stops at the largest step multiple below 2^32.
TEST_F(Allocation, LargeDrivesDoNotWrap) {
  Describe(0x700, true, 2, 16);
  const uint32_t size = 0xFFFF0000u;
  Disks(0, 16, size);
  std::vector<int> slots;
  for (int i = 0; i < 16; ++i) slots.push_back(i);
  Group(0, slots);
  engine->ResetDiskArrays();
  EXPECT_EQ(engine->GetUnusedDriveCapacity(), 16ull * size);
  EXPECT_EQ(engine->GetFreeCapacity(), 16ull * size);
  const uint64_t step = 16384ull * 16;
  EXPECT_EQ(engine->ld_plan[0].raw_size, uint32_t(0xFFFFFFFFull / (2 * step) * (2 * step)));

  ASSERT_EQ(engine->AllocateLogicalDrive(5, 0xFFFFFFFFu, 0, 0), 0);
  const uint32_t raw = uint32_t(0xFFFFFFFFull / step * step);
  EXPECT_EQ(engine->working_sizes[0], (SizePair{raw / 16 * 15, raw}));
  EXPECT_EQ(Drive(0).columns[15].rows[0].size, raw / 16);
  EXPECT_EQ(engine->GetFreeCapacity(), 16ull * size - raw);
}

} // namespace
} // namespace hostconfig
