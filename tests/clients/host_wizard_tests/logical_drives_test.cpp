// The newer Logical Drives page without its controls: the number pool from
// hand-made maps, the RAID codes an array offers, and one array's plan
// (Add Drive's checks, rounding and best-fit placement, deleting any
// selected drive, Clear All) over the configuration editor.
#include <gtest/gtest.h>

#include "clients/host/engine/capacity.h"
#include "clients/host/engine/disk_arrays_editing.h"
#include "clients/host/engine/logical_drives_newer.h"
#include "clients/host/engine/logical_drives_older.h"
#include "clients/host/engine/wizard_modes.h"
#include "tests/clients/host_config_tests/editor_fixture.h"

namespace {

using namespace host;
using hostconfig::EditorTest;

std::vector<uint8_t> Map(uint32_t count, uint32_t used, uint32_t partner) {
  std::vector<uint8_t> m(12, 0);
  for (int i = 0; i < 4; ++i) {
    m[size_t(i)] = uint8_t(count >> (8 * i));
    m[size_t(4 + i)] = uint8_t(used >> (8 * i));
    m[size_t(8 + i)] = uint8_t(partner >> (8 * i));
  }
  return m;
}

TEST(LogDrvNumberPoolTest, MapsGiveFreeAndReservedNumbers) {
  struct Case {
    const char *what;
    std::vector<uint8_t> reply;
    bool ok;
    int count;
    std::vector<int> reserved;
  };
  const std::vector<Case> cases = {
      {"the partner holds 2 (1 is in use here too)", Map(32, 0b0011, 0b0110), true, 32, {2}},
      {"a failed request", Map(32, 0, 0b0110), false, 32, {}},
      {"a count the reply cannot carry", Map(40, 0, 0b0110), true, 32, {}},
      {"a reply shorter than its bitmaps", {32, 0, 0, 0, 0, 0, 0}, true, 32, {}},
      {"eight numbers", {8, 0, 0, 0, 0, 0x80}, true, 8, {7}},
  };
  for (const Case &c : cases) {
    const LogDrvNumberPool pool = LogDrvNumberPool::FromMap(c.reply, c.ok);
    EXPECT_EQ(pool.Count(), c.count) << c.what;
    std::vector<int> reserved;
    for (int n = 0; n < pool.Count(); ++n)
      if (pool.Reserved(n)) reserved.push_back(n);
    EXPECT_EQ(reserved, c.reserved) << c.what;
  }
  // A shared array is not offered the partner's numbers; a private one is.
  // Four numbers: one byte a bitmap.
  const std::vector<uint8_t> four = {4, 0, 0, 0, 0, 0b0100};
  LogDrvNumberPool pool = LogDrvNumberPool::FromMap(four, true);
  pool.MarkUsed(0, false);
  pool.MarkUsed(2, true); // ignored: the partner's
  pool.MarkUsed(9, false); // outside the pool
  EXPECT_EQ(pool.FreeNumbers(true), (std::vector<int>{1, 3}));
  EXPECT_EQ(pool.FreeNumbers(false), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(pool.UsedNumbers(), (std::vector<int>{0}));
  pool.Release(0);
  EXPECT_EQ(pool.FreeNumbers(false), (std::vector<int>{0, 1, 2, 3}));
}

TEST(AllowedRaidCodesTest, ByDriveCountAndCurrentCode) {
  struct Case {
    int drives, current;
    std::vector<uint8_t> codes;
  };
  for (const Case &c : {Case{1, -1, {7}}, Case{2, -1, {0, 1}}, Case{3, -1, {0, 3, 5, 6}}, Case{0, -1, {0, 3, 5, 6}},
                        Case{2, 0, {0}}, Case{2, 1, {1}}, Case{4, 5, {3, 5, 6}}, Case{1, 7, {7}}})
    EXPECT_EQ(AllowedRaidCodes(c.drives, c.current), c.codes) << c.drives << " " << c.current;
}

// A new array of three 1000 MB drives made on the Disk Arrays page.
class NewerPlan : public EditorTest {
protected:
  void SetUp() override {
    view.newer_than_609 = 1;
    wizard.mode = kWizardNewManual;
    for (int t = 0; t < 3; ++t) {
      Disk(t, 1000 * kBlocksPerMb);
      ViewDrive(0, t, 1000);
    }
    editor.ClearEdits(0);
    editor.CollectAvailableDrives();
    editor.AddEmptyArray();
    while (!editor.available.empty()) {
      CDiskItem d = *editor.available[0];
      d.state = kDriveOnline;
      ASSERT_NE(editor.AssignDriveToGroup(d, 0, -1), nullptr);
      editor.DeleteAvailableItem(0);
    }
    editor.GetDriveGroup(0)->owner->touched = 1;
    editor.RemoveEmptyConfigs();
    plan = std::make_unique<NewerLogicalDrives>(editor, wizard, sheet, &boxes, LogDrvNumberPool(), 8);
    plan->Activate();
  }
  NewDriveInput Input(const char *logical, const char *physical, std::optional<int> number, uint8_t code = 5) {
    NewDriveInput in;
    in.logical_mb = logical;
    in.physical_mb = physical;
    in.number = number;
    in.code = code;
    return in;
  }
  // Where logical drive number starts on the array's drives (blocks).
  uint32_t StartOf(uint32_t number) {
    uint32_t extent = 0;
    ArrayExtent e;
    EXPECT_TRUE(plan->Map().FindExtentOf(0, number, extent));
    EXPECT_TRUE(plan->Map().GetExtent(0, extent, e));
    return e.start;
  }

  DiskArraysSheetValues sheet;
  std::unique_ptr<NewerLogicalDrives> plan;
};

TEST_F(NewerPlan, TheEditRowOffersTheArraysSpace) {
  ASSERT_EQ(plan->arrays.size(), 1u);
  EXPECT_EQ(plan->drive_count, 3);
  const NewerEditRow row = plan->EditRow();
  EXPECT_TRUE(row.usable);
  // 1000 MB a drive in whole 2 MB units, over three drives.
  EXPECT_EQ(row.free_mb, 3000u);
  EXPECT_EQ(row.codes, (std::vector<uint8_t>{0, 3, 5, 6}));
  EXPECT_EQ(row.numbers.size(), 32u);
  plan->Reset();
  EXPECT_EQ(plan->EditRow().code, 0);
}

TEST_F(NewerPlan, AddDriveRefusesBadInputWithOneBox) {
  const std::vector<NewDriveInput> refused = {
      Input("100", "150", std::nullopt),                      // no number chosen
      Input("abc", "150", 0),                                 // not a number
      Input("0", "150", 0),                                   // zero
      Input("100", "0", 0),                                   // zero
      Input("100", "3001", 0),                                // beyond the free space
      Input("2001", "3000", 0),                               // needs more than the free space
      Input("99999999999999999999", "150", 0),                // beyond 64 bits
      Input("100", "150", 40),                                // not in the pool
  };
  for (const NewDriveInput &in : refused) {
    boxes.ExpectBox(kInvalidSizeText, plat::IDOK);
    EXPECT_FALSE(plan->AddDrive(in)) << in.logical_mb << " " << in.physical_mb;
    EXPECT_TRUE(boxes.AllExpectedShown()) << in.logical_mb;
    EXPECT_EQ(plan->planned, 0);
  }
  // The largest RAID 5 that fits: 2000 MB over 3000 MB.
  EXPECT_TRUE(plan->AddDrive(Input("2000", "3000", 0)));
  EXPECT_EQ(plan->planned, 1);
  EXPECT_FALSE(plan->EditRow().has_space);
}

TEST_F(NewerPlan, DrivesAreRoundedAndPlacedInTheBestFittingSpace) {
  // 101 MB of RAID 5: 151.5 MB raw, rounded up to whole 2 MB units on each drive.
  ASSERT_TRUE(plan->AddDrive(Input("101", "152", 4)));
  const LogicalDriveEntry &first = plan->Entry(0);
  EXPECT_EQ(first.number, 4u);
  EXPECT_EQ(first.raw_size, RoundUpToStripeWidth(152 * kBlocksPerMb, 4096, 3));
  EXPECT_EQ(first.raw_size % (4096 * 3), 0u);
  EXPECT_EQ(first.logical_size, LogicalFromPhysicalSize(first.raw_size, 3, 5));
  EXPECT_EQ(first.state, 1u);
  ASSERT_TRUE(plan->AddDrive(Input("300", "450", 1, 5)));
  ASSERT_TRUE(plan->AddDrive(Input("90", "180", 2, 0)));
  EXPECT_EQ(plan->planned, 3);
  // Sorted by number: 1, 2, 4.
  EXPECT_EQ(plan->Entry(0).number, 1u);
  EXPECT_EQ(plan->Entry(2).number, 4u);
  // Any selected drive goes, not only the last: 4 leaves a hole at the start.
  plan->SelectRow(2);
  EXPECT_EQ(plan->selected_number, 4);
  EXPECT_TRUE(plan->DeleteSelected());
  EXPECT_EQ(plan->planned, 2);
  EXPECT_EQ(plan->Pool().State(4), kNumberFree);
  // A small drive takes the freed space that fits it best... which is now
  // behind the others: RemoveLogicalDrive moves the freed space to the end.
  ASSERT_TRUE(plan->AddDrive(Input("10", "15", 4, 5)));
  EXPECT_GT(StartOf(4), StartOf(2));
  // Clear All takes every planned drive.
  plan->ClearAll();
  EXPECT_EQ(plan->planned, 0);
  EXPECT_EQ(plan->EditRow().free_mb, 3000u);
  EXPECT_EQ(plan->Pool().UsedNumbers(), std::vector<int>{});
}

TEST_F(NewerPlan, TheStoredPlanBecomesTheGroupsLogicalDrives) {
  ASSERT_TRUE(plan->AddDrive(Input("1000", "1500", 3)));
  plan->StorePlan();
  CControllerConfig &group = *editor.GetDriveGroup(0)->owner;
  ASSERT_EQ(group.logical_drives.size(), 1u);
  EXPECT_EQ(group.logical_drives[0]->number, 3u);
  EXPECT_EQ(group.logical_drives[0]->raid, 5);
  auto model = std::make_unique<ConfigModel>();
  group.snapshot.working_model.Give(*model);
  ASSERT_EQ(model->count, 1);
  EXPECT_EQ(model->drives[0].number, 3);
  EXPECT_EQ(model->drives[0].drive_count, 3);
  // Activated again, the page finds the plan as stored.
  plan->Activate();
  EXPECT_EQ(plan->planned, 1);
  EXPECT_EQ(plan->Pool().State(3), kNumberPrivate);
}

TEST(OlderSizesTest, TheOtherSizeFollowsTheUtilisation) {
  struct Case {
    uint64_t logical, physical;
    double utilisation;
    uint64_t physical_for_logical, logical_for_physical;
  };
  for (const Case &c : {Case{750, 1000, 75.0, 1000, 750}, Case{751, 1001, 75.0, 1002, 750},
                        Case{100, 100, 100.0, 100, 100}, Case{50, 100, 50.0, 100, 50},
                        // No drives: no size, and no division by 0.
                        Case{750, 1000, 0.0, 0, 0},
                        // Beyond 2 TiB in MB: 64 bits throughout.
                        Case{uint64_t(3) << 21, uint64_t(4) << 21, 75.0, uint64_t(4) << 21, uint64_t(3) << 21}}) {
    EXPECT_EQ(OlderLogicalDrives::PhysicalForLogical(c.logical, c.utilisation), c.physical_for_logical) << c.logical;
    EXPECT_EQ(OlderLogicalDrives::LogicalForPhysical(c.physical, c.utilisation), c.logical_for_physical) << c.physical;
  }
}

// Four 1000 MB drives in one array on firmware 6.00: the engine's plan.
class OlderPlan : public EditorTest {
protected:
  void SetUp() override {
    Describe(0x600, true);
    view.newer_than_609 = 0;
    wizard.mode = kWizardNewManual;
    for (int t = 0; t < 4; ++t) {
      Disk(t, 1000 * kBlocksPerMb + 16);
      ViewDrive(0, t, 1000);
    }
    editor.ClearEdits(0);
    editor.CollectAvailableDrives();
    editor.AddEmptyArray();
    while (!editor.available.empty()) {
      CDiskItem d = *editor.available[0];
      d.state = kDriveOnline;
      ASSERT_NE(editor.AssignDriveToGroup(d, 0, -1), nullptr);
      editor.DeleteAvailableItem(0);
    }
    editor.RemoveEmptyConfigs();
    wizard.page_entry_action = kPageReread;
    plan = std::make_unique<OlderLogicalDrives>(editor, wizard, sheet, &boxes, 0);
    plan->Activate();
  }
  OlderDriveInput Input(const char *logical, const char *physical, uint8_t code = 5) {
    OlderDriveInput in;
    in.logical_mb = logical;
    in.physical_mb = physical;
    in.code = code;
    return in;
  }
  DiskArraysSheetValues sheet;
  std::unique_ptr<OlderLogicalDrives> plan;
};

TEST_F(OlderPlan, AddDriveChecksAndDeletesOnlyTheLast) {
  ASSERT_EQ(plan->drive_count, 4);
  const OlderEditRow row = plan->EditRow();
  ASSERT_GT(row.free_mb, 0u);
  EXPECT_DOUBLE_EQ(row.utilisation, 75.0);
  EXPECT_TRUE(row.usable);
  const std::string free = std::to_string(row.free_mb);
  for (const OlderDriveInput &in :
       {Input("x", "100"), Input("0", "100"), Input("100", "0"), Input("10", (std::to_string(row.free_mb + 1)).c_str()),
        Input(std::to_string(row.free_mb).c_str(), free.c_str())}) {
    boxes.ExpectBox(kInvalidSizeText, plat::IDOK);
    EXPECT_FALSE(plan->AddDrive(in)) << in.logical_mb << " " << in.physical_mb;
    EXPECT_TRUE(boxes.AllExpectedShown());
  }
  EXPECT_EQ(plan->planned, 0);
  ASSERT_TRUE(plan->AddDrive(Input("750", "1000")));
  ASSERT_TRUE(plan->AddDrive(Input("300", "400")));
  EXPECT_EQ(plan->planned, 2);
  EXPECT_EQ(plan->Entry(0).number, 0u);
  EXPECT_EQ(plan->Entry(1).number, 1u);
  EXPECT_GT(plan->Entry(1).logical_size, 0u);
  // Only the last goes; the space comes back to the edit row.
  EXPECT_TRUE(plan->DeleteLast());
  EXPECT_EQ(plan->planned, 1);
  EXPECT_EQ(plan->Entry(0).number, 0u);
  EXPECT_GT(plan->EditRow().free_mb, row.free_mb - 1000 - 400);
  plan->ClearAll();
  EXPECT_EQ(plan->planned, 0);
  EXPECT_EQ(plan->EditRow().free_mb, row.free_mb);
}

} // namespace
