// The automatic and assisted proposals: hot spares, drive groups by size,
// the RAID level and raw size each logical drive asks for, the JBOD plan,
// an addition to the existing configuration, and eight drives of 1 TiB.
#include "tests/clients/host_config_tests/engine_fixture.h"

namespace hostconfig {
namespace {

constexpr int kFirmware400 = 1024;

class Proposals : public EngineTest {
protected:
  Proposals() { Describe(kFirmware400, false); }
  static AutoConfigSettings Assisted(uint32_t raid, uint32_t count, uint32_t share) {
    AutoConfigSettings s;
    s.fault_tolerance = raid == 5 || raid == 1 ? 1 : 0;
    s.raid = raid;
    s.drive_count = count;
    s.capacity_share = share;
    return s;
  }
  // The spare list's slots, entries 1 to its count.
  std::vector<uint32_t> Spares() const {
    return std::vector<uint32_t>(engine->spares.begin() + 1, engine->spares.begin() + 1 + engine->spares[0]);
  }
  std::vector<uint16_t> GroupSlots(int g) const {
    const DriveGroupEntry &group = engine->drive_groups[size_t(g)];
    return std::vector<uint16_t>(group.slots.begin(), group.slots.begin() + group.count);
  }
};

TEST_F(Proposals, AutomaticFourteenDrivesWithSpares) {
  Disks(0, 14, 100000);
  engine->BuildAutomaticConfiguration(0, 0, kAutomaticNew, AutoConfigSettings{}, 0);
  // Slot 0 is never a spare; the rest of equal size go in slot order.
  EXPECT_EQ(Spares(), (std::vector<uint32_t>{2, 1}));
  EXPECT_EQ(engine->GetAutoSpareCount(), 2);
  EXPECT_EQ(engine->working_marks[1], kMarkHotSpare);
  EXPECT_EQ(GroupSlots(0), (std::vector<uint16_t>{0, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(GroupSlots(1), (std::vector<uint16_t>{10, 11, 12, 13}));
  ASSERT_EQ(engine->working_model.count, 2);
  EXPECT_EQ(Drive(0).raid, 5);
  EXPECT_EQ(Drive(0).drive_count, 8);
  EXPECT_EQ(Drive(1).drive_count, 4);
  EXPECT_EQ(engine->ld_plan[0].raw_size, 800000u) << "the whole free space of the array";
  EXPECT_EQ(engine->ld_plan[0].logical_size, 700000u);
  EXPECT_EQ(engine->ld_plan[1].raw_size, 400000u);
  EXPECT_EQ(engine->GetAutoConfigCapacity(), 1200000u);
  EXPECT_EQ(engine->SavedPlan(), engine->ld_plan);
  EXPECT_EQ(engine->saved_drive_groups, engine->drive_groups);
  EXPECT_EQ(engine->cursor.span_join, 1);
}

TEST_F(Proposals, SparesAreTheLargestDrives) {
  for (int slot = 0; slot < 13; ++slot) Disk(slot, 100000 + uint32_t(slot) * 1000);
  engine->BuildAutomaticConfiguration(0, 0, kAutomaticNew, AutoConfigSettings{}, 0);
  EXPECT_EQ(Spares(), (std::vector<uint32_t>{11, 12}));
  EXPECT_EQ(engine->spare_sizes[2], 112000u);
}

TEST_F(Proposals, AutomaticTwoDrivesMirror) {
  Disks(0, 2, 100000);
  engine->BuildAutomaticConfiguration(0, 0, kAutomaticNew, AutoConfigSettings{}, 0);
  EXPECT_EQ(engine->GetAutoSpareCount(), 0);
  ASSERT_EQ(engine->working_model.count, 1);
  EXPECT_EQ(Drive(0).raid, 1);
  EXPECT_EQ(engine->working_sizes[0], (SizePair{100000, 200000}));
}

TEST_F(Proposals, AssistedBaseBySizes) {
  struct Case {
    int mix;
    uint32_t raw; // the request rounded up to the step of 6,144
  };
  // 100,000, 120,000 and 140,000 blocks at half the capacity: the smallest
  // x 3 (150,000) without mixed sizes, their sum (180,000) with them.
  for (const Case &c : {Case{0, 153600}, Case{1, 184320}}) {
    SCOPED_TRACE(c.mix);
    engine = std::make_unique<ConfigEngine>(connection, view);
    Describe(kFirmware400, false);
    engine->SetSettings(EngineSettings{c.mix, 0, 0, "vexildrv.siz"});
    Disk(0, 100000), Disk(1, 120000), Disk(2, 140000);
    engine->BuildAutomaticConfiguration(0, 0, kAssistedNew, Assisted(5, 1, 50), 1);
    EXPECT_EQ(GroupSlots(0), (std::vector<uint16_t>{0, 1, 2}));
    EXPECT_EQ(engine->ld_plan[0].raw_size, c.raw);
    EXPECT_EQ(engine->ld_plan[0].raid, 5);
  }
}

TEST_F(Proposals, AssistedMirrorOnFourDrivesIsRaid0Plus1) {
  Disks(0, 4, 100000);
  engine->BuildAutomaticConfiguration(0, 0, kAssistedNew, Assisted(1, 1, 100), 1);
  EXPECT_EQ(engine->ld_plan[0].raid, 6);
  EXPECT_EQ(Drive(0).raid, 6);
  EXPECT_EQ(engine->working_sizes[0], (SizePair{200000, 400000}));
}

TEST_F(Proposals, AssistedShareSplitOverTheCount) {
  Disks(0, 3, 100000);
  engine->BuildAutomaticConfiguration(0, 0, kAssistedNew, Assisted(5, 2, 50), 1);
  // Each asks for (300,000 / 100 x 50) / 2 = 75,000, rounded up to 6,144s.
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(engine->ld_plan[size_t(k)].raw_size, 79872u) << k;
    EXPECT_EQ(engine->ld_plan[size_t(k)].number, uint32_t(k));
  }
  EXPECT_EQ(engine->GetAutoConfigCapacity(), 2u * 79872u);
}

TEST_F(Proposals, CountZeroPlansNothing) {
  Disks(0, 3, 100000);
  engine->BuildAutomaticConfiguration(0, 0, kAssistedNew, Assisted(5, 0, 100), 1);
  EXPECT_EQ(engine->ld_plan, LdPlanTable{});
  EXPECT_EQ(engine->cursor.span_join, 0) << "the span-join flag stays cleared";
}

TEST_F(Proposals, JbodForEveryDrive) {
  Disks(0, 3, 100000);
  engine->BuildAutomaticConfiguration(0, 0, kAssistedNew, Assisted(7, 1, 100), 1);
  ASSERT_EQ(engine->working_model.count, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Drive(i).raid, 7);
    EXPECT_EQ(Drive(i).columns[0].rows[0], (ModelRow{0, uint8_t(i), {}, 0, 98304})) << "down to the stripe unit";
    EXPECT_EQ(engine->ld_plan[size_t(i)].raw_size, 98304u);
    EXPECT_EQ(engine->ld_plan[size_t(i)].number, uint32_t(i));
  }
  engine->SelectFreeSpace();
  EXPECT_EQ(engine->GetFreeCapacity(), 0u) << "the JBODs hold their blocks";
}

// Eight drives of 1 TiB: seven in one RAID 5 array of 7 TiB, planned as
// logical drives of at most 2^32 blocks each; the total is 64-bit.
TEST_F(Proposals, EightDrivesOfOneTebibyte) {
  const uint32_t tib = 0x80000000u;
  Disks(0, 8, tib);
  engine->BuildAutomaticConfiguration(0, 0, kAutomaticNew, AutoConfigSettings{}, 0);
  EXPECT_EQ(engine->GetAutoSpareCount(), 1);
  ASSERT_EQ(engine->working_model.count, 4);
  uint64_t total = 0;
  for (int i = 0; i < 4; ++i) {
    const LogicalDriveEntry &e = engine->ld_plan[size_t(i)];
    EXPECT_EQ(e.raw_size % (2048 * 7), 0u) << i;
    EXPECT_EQ(e.logical_size, e.raw_size / 7 * 6) << i;
    total += e.raw_size;
  }
  EXPECT_EQ(engine->ld_plan[0].raw_size, 4294950912u);
  EXPECT_EQ(total, 7ull * tib);
  EXPECT_EQ(engine->GetAutoConfigCapacity(), 7ull * tib);
  EXPECT_EQ(Drive(3).columns[6].rows[0].start + Drive(3).columns[6].rows[0].size, tib) << "up to the drives' end";
}

// Automatic addition: the free space of the existing array takes new
// logical drives first; the unused disks get an array of their own; both
// are merged behind the existing logical drive.
TEST_F(Proposals, AdditionToTheExistingConfiguration) {
  Describe(0x700, true);
  const uint32_t size = 30 * 16384;
  Disks(0, 6, size);
  ConfigModel &existing = *transport.model;
  existing.count = 1;
  existing.drives[0] = ModelLogicalDrive{0, 1, 5, 3, 0, {}};
  for (int d = 0; d < 3; ++d) {
    existing.drives[0].columns[size_t(d)].span_count = 1;
    existing.drives[0].columns[size_t(d)].rows[0] = ModelRow{0, uint8_t(d), {}, 0, 10 * 16384};
    existing.devices[size_t(d)] = ModelDevice{1, 0, 3, 3, {}, size};
  }
  engine->pages.logical_drive_count = 1;
  AutoConfigSettings settings;
  settings.raid = 5;
  engine->BuildAutomaticConfiguration(0, 0, kAutomaticAdd, settings, 0);

  ASSERT_EQ(engine->working_model.count, 5);
  EXPECT_EQ(Drive(0), existing.drives[0]) << "the existing drive stays first";
  // Three in the existing array's 3 x 20 x 16,384 free blocks: two of
  // 344,064 and the rest (294,912); then one over the three unused disks.
  EXPECT_EQ(Drive(1).columns[0].rows[0].start, 10u * 16384);
  EXPECT_EQ(Drive(3).columns[0].rows[0].start + Drive(3).columns[0].rows[0].size, size);
  EXPECT_EQ(Drive(4).columns[0].rows[0], (ModelRow{0, 3, {}, 0, size}));
  std::vector<uint32_t> numbers, raws;
  for (int i = 0; i < 4; ++i) {
    numbers.push_back(engine->SavedPlan()[size_t(i)].number);
    raws.push_back(engine->SavedPlan()[size_t(i)].raw_size);
  }
  EXPECT_EQ(numbers, (std::vector<uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(raws, (std::vector<uint32_t>{344064, 344064, 294912, 3 * size}));
  EXPECT_EQ(engine->GetAutoConfigCapacity(), 2u * 307200u + 294912u + 3u * size) << "the requests, then the new array";
}

} // namespace
} // namespace hostconfig
