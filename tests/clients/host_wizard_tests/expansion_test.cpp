// Array expansion's arithmetic and records: the capacity an expansion adds
// with drives of 2 TiB, the automatic choice of the array and its drives,
// and the online expansion pages' selections, sums and requests.
#include <gtest/gtest.h>

#include "clients/host/engine/online_expansion.h"

namespace {

using namespace host;

constexpr uint32_t kTwoTiB = 0xFFFFFFFFu; // blocks: the largest 32-bit drive

TEST(ExpansionCapacity, LargeDrivesAndDegenerateArraysDoNotWrap) {
  ExpandArrayInfo x;
  x.target_array = 1;
  x.member_size[1] = kTwoTiB;
  x.resulting_count = 4;
  // A RAID 5 of three 2 TiB drives filling them, and a drive on another array.
  const std::vector<LogicalDriveSpan> drives = {{1, 3, 0x85, 2u * 1000000u, 1}, {1, 2, 1, 500, 0}};
  LdPlanTable plan{};
  // 4 x 2 TiB does not fit 32 bits: the result is held at the largest size.
  EXPECT_EQ(ExpansionCapacity(x, drives, &plan), 0xFFFFFFFFu);
  // (m - 1) x size x n / m / (n - 1) = 2 x 2000000 x 4 / 3 / 3.
  EXPECT_EQ(plan[0].raw_size, 1777777u);
  EXPECT_EQ(x.last_logical_drive, 0);

  // Drives using more than the grown array: 0, not a wrapped size.
  x.member_size[1] = 1000;
  x.resulting_count = 2;
  EXPECT_EQ(ExpansionCapacity(x, std::vector<LogicalDriveSpan>{{1, 2, 1, 5000, 1}}, nullptr), 0u);
  // A RAID 5 record of no members, or an array of one member: the physical size.
  x.resulting_count = 1;
  EXPECT_EQ(ExpansionCapacity(x, std::vector<LogicalDriveSpan>{{1, 0, 5, 300, 1}}, nullptr), 700u);
  // No target: nothing.
  x.target_array = kNoTargetArray;
  EXPECT_EQ(ExpansionCapacity(x, drives, nullptr), 0u);
}

TEST(ExpansionChoice, FewestMembersWithAFreeDriveOfTheirSize) {
  DriveItemTable items{};
  auto drive = [&](int c, int t, uint32_t mb, int state) {
    CDiskItem &d = items[size_t(c) * kDriveItemTargets + size_t(t)];
    d.size = mb;
    d.state = state;
  };
  drive(0, 5, 1000, kDriveUnconfigured);
  drive(1, 2, 4000, kDriveUnconfigured);
  drive(1, 3, 4000, kDriveOnline);
  DriveTableView t{&items, 2, 16, 16, nullptr};
  ExpandArrayInfo x;
  x.expandable_count = 3;
  x.expandable_arrays = {0, 2, 3};
  x.member_size[0] = 2000u << 11; // only 1:2 is large enough
  x.member_count[0] = 3;
  x.member_size[2] = 900u << 11; // both fit, fewest members
  x.member_count[2] = 2;
  x.member_size[3] = 5000u << 11; // none fits
  x.member_count[3] = 1;
  ChooseExpansionArray(x, t);
  EXPECT_EQ(x.target_array, 2);
  EXPECT_EQ(x.added_count, 2u);
  EXPECT_EQ(x.added_slots[0], 5);
  EXPECT_EQ(x.added_slots[1], 16 + 2);
  EXPECT_EQ(x.resulting_count, 4u);
  // The drives-per-array limit caps the pick.
  t.max_array_drives = 3;
  PickExpansionDrives(x, t);
  EXPECT_EQ(x.added_count, 1u);
  // No array has a drive of its size: the first in the list.
  x.expandable_arrays = {3, 0, 2};
  for (auto &d : items) d.state = kDriveOnline;
  ChooseExpansionArray(x, t);
  EXPECT_EQ(x.target_array, 3);
  EXPECT_EQ(x.added_count, 0u);
}

TEST(OnlineExpansion, CapacityFunctions) {
  EXPECT_EQ(RaidPhysicalCapacity(5, 1000, 4), 1332u);
  EXPECT_EQ(RaidPhysicalCapacity(1, 1000, 2), 2000u);
  EXPECT_EQ(RaidPhysicalCapacity(0, 1000, 1), 0u);
  EXPECT_EQ(RaidPhysicalCapacity(7, 1000, 1), 1000u);
  EXPECT_EQ(RaidPhysicalCapacity(0, 1000, 9), 0u);
  EXPECT_EQ(RaidPhysicalCapacity(5, 1000, 0), 0u);

  DriveSelection drives{};
  for (int i = 0; i < 10; ++i) drives[size_t(i * 3)] = 1;
  LogicalDriveSelection lds{};
  lds[1] = lds[4] = 1;
  EXPECT_EQ(CountSelectedDrives(drives), 8);
  int32_t ld_count = 0, drive_count = 0;
  CountSelections(lds, drives, ld_count, drive_count);
  EXPECT_EQ(ld_count, 2);
  EXPECT_EQ(drive_count, 10);

  // A hole in the plan ends the sums; each entry goes to MB on its own.
  LdPlanTable plan{};
  plan[0] = {0, 0, 4097, 2049};
  plan[1] = {1, 0, 4096, 2048};
  plan[3] = {3, 0, 8192, 8192};
  const LogicalDriveSums sums = SumLogicalDriveCapacities(plan, lds);
  EXPECT_EQ(sums.unselected_logical, 1u);
  EXPECT_EQ(sums.selected_logical, 1u);
  EXPECT_EQ(sums.unselected_physical, 2u);
  EXPECT_EQ(sums.selected_physical, 2u);

  // Usable drives: free and absent, or in state 16 or 4.
  std::vector<ExpansionDevice> devices(4);
  devices[0] = {1, 0, 4, 2048};
  devices[1] = {1, 0, 16, 4096};
  devices[2] = {1, 1, 16, 8192}; // in a logical drive
  devices[3] = {1, 0, 3, 8192};  // present in another state
  DriveSelection picked{};
  picked[1] = 1;
  const DriveSums usable = SumUsableDriveCapacities(devices, picked);
  EXPECT_EQ(usable.unselected, 1u);
  EXPECT_EQ(usable.selected, 2u);

  const std::vector<LogicalDriveSpan> spans = {{1, 3, 5, 0, 0}, {1, 3, 5, 0, 0}, {2, 3, 5, 0, 0}, {1, 2, 1, 0, 1}};
  EXPECT_EQ(OnSameSingleArray(spans, 0, 1), 1);
  EXPECT_EQ(OnSameSingleArray(spans, 0, 2), 0) << "a drive spanning two arrays";
  EXPECT_EQ(OnSameSingleArray(spans, 0, 3), 0);
  EXPECT_EQ(OnSameSingleArray(spans, 0, 9), 0);
}

TEST(OnlineExpansion, RequestBytes) {
  const std::vector<SelectedDrive> nine = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}};
  const std::vector<uint8_t> lds = {2, 5};
  const auto move = MoveCloneRequest(lds, nine);
  EXPECT_EQ(move[0], 8) << "only eight drives are sent";
  EXPECT_EQ(move[8], 0);
  EXPECT_EQ(move[9], 1);
  EXPECT_EQ(move[22], 1);
  EXPECT_EQ(move[23], 3);
  EXPECT_EQ(move[24], 2);
  EXPECT_EQ(move[28], 2);
  EXPECT_EQ(move[29], 5);
  for (size_t i : {1u, 7u, 25u, 27u, 30u, 43u}) EXPECT_EQ(move[i], 0) << i;

  const std::vector<MigratedDrive> migrated = {{3, 5}, {4, 6}};
  const auto migration = MigrationRequest(migrated, std::span(nine).first(2));
  EXPECT_EQ(migration.size(), 73u);
  EXPECT_EQ(migration[0], 2);
  EXPECT_EQ(migration[24], 2);
  EXPECT_EQ(migration[25], 3);
  EXPECT_EQ(migration[26], 5);
  EXPECT_EQ(migration[27], 0);
  EXPECT_EQ(migration[28], 4);
  EXPECT_EQ(migration[29], 6);
}

} // namespace

namespace {

using namespace host;

// The levels a logical drive may migrate to, by its code (the write-back
// bit ignored); and the logical drives the migration names, each with its
// code in the new RAID table.
TEST(OnlineExpansion, MigrationLevelsAndDrives) {
  const std::vector<std::pair<uint8_t, std::vector<uint8_t>>> levels = {
      {0, {0, 3, 5, 6}}, {7, {0, 3, 5, 6}}, {1, {1, 3, 5, 6}}, {0x85, {3, 5, 6}},
      {3, {3, 5, 6}},    {6, {3, 5, 6}},    {2, {}},           {9, {}}};
  for (const auto &[code, allowed] : levels) EXPECT_EQ(MigrationLevels(code), allowed) << int(code);

  LogicalDriveSelection lds{};
  NewRaidTable codes{};
  for (int n = 0; n < 20; ++n) {
    lds[size_t(n)] = 1;
    codes[size_t(n)] = n % 7;
  }
  codes[3] = 300; // no RAID code
  const std::vector<MigratedDrive> drives = MigratedDrives(lds, codes);
  ASSERT_EQ(drives.size(), 16u) << "the request holds sixteen";
  EXPECT_EQ(drives[2].number, 2);
  EXPECT_EQ(drives[2].raid, 2);
  EXPECT_EQ(drives[3].raid, 0);
}

} // namespace
