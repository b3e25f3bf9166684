// Configuration groups and the editor over them, without a controller:
// spares, plans, snapshots, the automatic arrays, the expansion plan and
// the notice after a commit.
#include <gtest/gtest.h>

#include "tests/clients/host_config_tests/editor_fixture.h"

namespace hostconfig {
namespace {

// Exercises groups and the editor on items built in memory. A test typically puts drives into the
// view, makes a group through the editor, adds arrays and then calls the operation under test.
// Results are read from the item lists, from the group's snapshot tables, or from the engine once
// the group is current. Answers and wizard fields must be set before the call that reads them, and
// tests that loop over cases clear the editor before each one.
constexpr uint32_t kGb = 2097152; // blocks

class Groups : public EditorTest {
protected:
  CControllerConfig &NewGroup() { return *editor.CreateConfig(-1, -1); }
  // The array starts empty and takes members of 1000 MB that are already online, unlike the
  // unconfigured drives ViewDrive gives by default.
  CArrayItem &ArrayOf(CControllerConfig &g, std::initializer_list<int> targets, int channel = 0) {
    CArrayItem &a = *g.AddArray(nullptr);
    for (int t : targets) a.AddDrive(ViewDrive(channel, t, 1000, kDriveOnline), -1);
    return a;
  }
  // Element 0 of the list is its count, so entries begin at 1. Sizes and scopes run parallel to it
  // under the same index, and spare_sizes repeats the count in its own element 0.
  void SpareEntry(CControllerConfig &g, int slot, uint32_t scope) {
    SpareList &s = g.snapshot.tables.spares;
    const uint32_t n = ++s[0];
    s[n] = uint32_t(slot);
    g.snapshot.tables.spare_sizes[n] = 1000 * kBlocksPerMb;
    g.snapshot.tables.spare_scope[n] = scope;
    g.snapshot.tables.spare_sizes[0] = n;
  }
};

TEST_F(Groups, SpareListsBecomeItems) {
  view.newer_than_609 = 1;
  editor.ClearEdits(1);
  CControllerConfig &g = NewGroup();
  CArrayItem &a0 = ArrayOf(g, {0, 1});
  CArrayItem &a1 = ArrayOf(g, {2, 3});
  SpareEntry(g, 4, kSpareDedicated);
  SpareEntry(g, 5, kSpareDedicated);
  SpareEntry(g, 4, kSpareDedicated); // repeated: one item
  SpareEntry(g, 6, kSpareDedicated);
  SpareEntry(g, 7, kSpareGlobal);
  // Dedicated entries name no array, so each goes to the array with the fewest spares, the first
  // one on a tie: 4 to a0, 5 to a1, 6 to a0 again. The repeated 4 also drops out of the stored
  // list, whose count falls from 5 to 4.
  g.CreateSpareItems();
  EXPECT_EQ(g.snapshot.tables.spares[0], 4u);
  ASSERT_EQ(a0.spares.size(), 2u);
  ASSERT_EQ(a1.spares.size(), 1u);
  EXPECT_EQ(a0.spares[0]->target, 4);
  EXPECT_EQ(a1.spares[0]->target, 5);
  EXPECT_EQ(a0.spares[1]->target, 6);
  ASSERT_EQ(editor.available.size(), 1u);
  EXPECT_EQ(editor.available[0]->target, 7);

  // Saved back: dedicated spares first, then the global ones.
  g.AddGlobalSpare(editor.available[0]);
  g.SaveSpareLists();
  EXPECT_EQ(g.snapshot.tables.spares[0], 4u);
  EXPECT_EQ(g.snapshot.tables.spare_scope[4], kSpareGlobal);
  // With 1 only the dedicated spares are counted; with 0 the global one is added.
  EXPECT_EQ(g.CountSpares(1), 3);
  EXPECT_EQ(g.CountSpares(0), 4);
}

TEST_F(Groups, ADedicatedSpareWithoutAnArrayBecomesAGlobalSpare) {
  CControllerConfig &g = NewGroup();
  ViewDrive(1, 3, 500, kDriveHotSpare);
  CTopoPhysicalDevice device;
  device.m_State = 97;
  device.m_Device = 0xC003;
  device.m_Channel = 1;
  device.m_Target = 3;
  CDiskItem *item = g.AddDedicatedSpare(device);
  ASSERT_NE(item, nullptr);
  ASSERT_EQ(editor.available.size(), 1u);
  EXPECT_EQ(editor.available[0].get(), item);
  EXPECT_EQ(item->state, kDriveHotSpare);

  // With arrays the one with the fewest spares takes it.
  CArrayItem &a0 = ArrayOf(g, {0, 1});
  CArrayItem &a1 = ArrayOf(g, {2, 3});
  // Gives a0 one spare so that a1, with none, has the fewest.
  a0.AddSpare(ViewDrive(0, 9, 1000, kDriveHotSpare), -1);
  CDiskItem *dedicated = g.AddDedicatedSpare(device);
  ASSERT_EQ(a1.spares.size(), 1u);
  EXPECT_EQ(a1.spares[0].get(), dedicated);
  EXPECT_EQ(a1.spares[0]->device, 0xC003);
}

TEST_F(Groups, PlanLevelsFollowTheLastArraysMembers) {
  struct Case {
    int members;
    int level;
    int expected;
  };
  // Levels that do not suit the member count are replaced: level 5 on 2 members becomes 1, and on
  // 1 member becomes 7. Level 1 on 4 members becomes 6, which is 0+1, and 7 on 3 members becomes
  // 0. The last two cases pass through unchanged.
  for (const Case c : {Case{2, 5, 1}, Case{1, 5, 7}, Case{4, 1, 6}, Case{3, 7, 0}, Case{2, 0, 0}, Case{3, 5, 5}}) {
    editor.ClearEdits(1);
    CControllerConfig &g = NewGroup();
    CArrayItem &a = *g.AddArray(nullptr);
    for (int t = 0; t < c.members; ++t) a.AddDrive(ViewDrive(0, t, 1000), -1);
    g.SetPlan(1, c.level);
    EXPECT_EQ(g.plan.raid, c.expected) << c.members << " members, level " << c.level;
    EXPECT_EQ(g.plan.count, 1);
  }
}

TEST_F(Groups, DiscardingOnlyNewItemsLeavesNothingPlanned) {
  CControllerConfig &g = NewGroup();
  g.snapshot.tables.pages.page_state = 3;
  g.AddLogicalDriveItem();
  // The one item the first discard keeps, because it is marked as existing. Clearing the mark
  // below makes it new, so the second discard leaves no item and the page state changes to nothing
  // planned.
  g.AddLogicalDriveItem()->exists = 1;
  g.DiscardNewItems();
  EXPECT_EQ(g.logical_drives.size(), 1u);
  EXPECT_EQ(g.snapshot.tables.pages.page_state, kPageItemsDiscarded);
  g.logical_drives[0]->exists = 0;
  g.DiscardNewItems();
  EXPECT_EQ(g.snapshot.tables.pages.page_state, kPageNothingPlanned);
}

TEST_F(Groups, EachGroupKeepsItsOwnEngineTables) {
  Disks(0, 6, kGb);
  for (int t = 0; t < 6; ++t) ViewDrive(0, t, 1024);
  CControllerConfig &g0 = NewGroup();
  CControllerConfig &g1 = NewGroup();
  EXPECT_EQ(g1.group, 1);
  ArrayOf(g0, {0, 1, 2});
  ArrayOf(g1, {3, 4});
  g0.SaveToEngine();
  g1.SaveToEngine();
  g0.MakeCurrent();
  EXPECT_EQ(engine->drive_groups[0].count, 3);
  // Written straight into the engine while g0 is current. Release takes the engine's tables back
  // into g0, so the 9 returns when g0 next becomes current and does not show up in g1.
  engine->ld_plan[0].number = 9;
  g0.Release();
  g1.MakeCurrent();
  EXPECT_EQ(engine->drive_groups[0].count, 2);
  EXPECT_EQ(engine->ld_plan[0].number, 0u);
  EXPECT_EQ(editor.GetCurrentGroupNumber(), 1);
  g0.MakeCurrent();
  EXPECT_EQ(engine->ld_plan[0].number, 9u);
}

TEST_F(Groups, PlannedDrivesStopAtARefusedAllocation) {
  Disks(0, 3, kGb);
  for (int t = 0; t < 3; ++t) ViewDrive(0, t, 1024);
  answers.stripe_kb = 64;
  CControllerConfig &g = NewGroup();
  ArrayOf(g, {0, 1, 2});
  g.SetPlan(1, kRaid5);
  ASSERT_GT(g.plan.total, 0u);
  g.plan.count = 2;
  g.AddPlannedLogicalDrives(1, 100); // half the space each: both fit
  EXPECT_EQ(g.logical_drives.size(), 2u);
  EXPECT_EQ(g.logical_drives[1]->number, 1u);
  EXPECT_EQ(g.logical_drives[0]->stripe_kb, 64);

  // Nothing left: the first refusal ends the plan with no item for it.
  g.plan.count = 3;
  g.AddPlannedLogicalDrives(0, 100);
  EXPECT_EQ(g.logical_drives.size(), 2u);
}

TEST_F(Groups, AutomaticArraysOfTwentyDrivesWithSpares) {
  for (int t = 0; t < 16; ++t) ViewDrive(0, t, 1000);
  for (int t = 0; t < 4; ++t) ViewDrive(1, t, t == 2 ? 2000 : 1000);
  answers.hot_spare = 1;
  answers.fault_tolerance = kRaid5;
  // Three of the 20 drives become spares, the first array takes 16 and the second gets the one
  // left over: 16 + 1 + 3 = 20.
  EXPECT_EQ(editor.BuildAutomaticArrays(), 2);
  ASSERT_EQ(editor.GetDriveGroupCount(), 2);
  EXPECT_EQ(editor.GetDriveGroup(0)->MemberCount(), 16);
  EXPECT_EQ(editor.GetDriveGroup(1)->MemberCount(), 1);
  ASSERT_EQ(editor.available.size(), 3u);
  EXPECT_EQ(editor.CountPendingItems(), 3);
  EXPECT_NE(editor.FindAvailableDrive(editor.SlotOf(1, 2)), nullptr) << "the largest drive is a spare";

  answers.fault_tolerance = kRaidJbod;
  // This build takes up the drives held by the first one, spares included; otherwise it could not
  // reach 20 groups.
  EXPECT_EQ(editor.BuildAutomaticArrays(), 20) << "JBOD: one group per drive, no spares";
}

TEST_F(Groups, EditorArraysAndNumbers) {
  ViewDrive(0, 0, 1000);
  ViewDrive(0, 1, 1000, kDriveUnconfigured, 1);
  editor.AddEmptyArray();
  editor.AddEmptyArray();
  EXPECT_EQ(editor.GetDriveGroupCount(), 1) << "the second call sees an empty last array";
  ASSERT_NE(editor.AssignDriveToGroup(Item(0, 0, 1000), 0, -1), nullptr);
  editor.AddEmptyArray();
  ASSERT_EQ(editor.GetConfigCount(), 1);
  ASSERT_EQ(editor.GetDriveGroupCount(), 2);
  EXPECT_EQ(editor.GetDriveGroup(1)->number, 1);
  // A shared drive into the empty array of a private group: a group of its own after it.
  ASSERT_NE(editor.AssignDriveToGroup(Item(0, 1, 1000, kDriveUnconfigured, 1), 1, -1), nullptr);
  ASSERT_EQ(editor.GetConfigCount(), 2);
  EXPECT_EQ(editor.GetConfigAt(1)->shared_channel, 1u);
  // An index of -1 asks for the last group, while one past the end gives null. The lookups below
  // likewise give null for a missing array, member or logical drive.
  EXPECT_EQ(editor.GetConfigAt(-1), editor.GetConfigAt(1));
  EXPECT_EQ(editor.GetConfigAt(2), nullptr);
  EXPECT_EQ(editor.GetDriveGroup(2), nullptr);
  EXPECT_EQ(editor.GetGroupDrive(0, 5), nullptr);
  EXPECT_EQ(editor.GetLogicalDrive(0), nullptr);

  for (uint32_t n : {0u, 1u, 3u}) editor.GetConfigAt(0)->AddLogicalDriveItem()->number = n;
  // The lowest unused number is given, filling the hole at 2 rather than following 3.
  // GetLogicalDrive goes by position, so its index 2 finds the drive numbered 3.
  EXPECT_EQ(editor.GetFreeLogicalDriveNumber(), 2u);
  EXPECT_EQ(editor.GetLogicalDrive(2)->number, 3u);

  // The emptied array and then its group go.
  EXPECT_TRUE(editor.RemoveDriveFromArray(1, Item(0, 1, 1000)));
  EXPECT_EQ(editor.GetConfigCount(), 1);
}

TEST_F(Groups, DefaultHotSparesAreTheDrivesAsLargeAsTheLargestArray) {
  surroundings.add_default_hot_spare = 1;
  // Built after the flag is set, since the fixture's own editor was constructed before it.
  CConfigEditor e{surroundings};
  CControllerConfig &g = *e.CreateConfig(-1, -1);
  CArrayItem &a = *g.AddArray(nullptr);
  a.AddDrive(Item(0, 0, 1000), -1);
  e.AddAvailableDriveCopy(Item(0, 1, 999));
  e.AddAvailableDriveCopy(Item(0, 2, 1000));
  e.AddAvailableDriveCopy(Item(0, 3, 5000));
  // The drive of 999 falls one short of the array's 1000 and is passed over; an equal size is
  // enough. The walk goes from the back, so target 3 is taken before target 2.
  e.DistributeSpares();
  ASSERT_EQ(g.global_spares.size(), 2u);
  EXPECT_EQ(g.global_spares[0]->target, 3) << "from the last available drive";
  EXPECT_EQ(g.global_spares[1]->target, 2);
}

TEST_F(Groups, TheExpansionPlanGrowsTheArrayAndSharesTheNewSpace) {
  CControllerConfig &g = NewGroup();
  CArrayItem &a = ArrayOf(g, {0, 1, 2});
  CLogDrvItem &old = *g.AddLogicalDriveItem();
  old.exists = 1;
  old.raid = kRaid5;
  old.raw_size = 3 * 1024;
  old.size = 2 * 1024;
  editor.AddAvailableDriveCopy(ViewDrive(0, 3, 1000));
  wizard.expand.target_array = uint8_t(a.number);
  wizard.expand.added_count = 1;
  wizard.expand.added_slots[0] = uint16_t(editor.SlotOf(0, 3));
  wizard.expand.resulting_count = 4;
  wizard.expand.expansion_capacity = 0xF0000000u; // a large free space, in blocks
  answers.fault_tolerance = kRaid5;
  answers.logical_drives = 2;
  answers.write_policy = 1;
  editor.ApplyRaidLevelAndSize();
  EXPECT_EQ(a.MemberCount(), 4);
  EXPECT_EQ(a.members[3]->state, kDriveBeingAdded);
  EXPECT_TRUE(editor.available.empty());
  // 2048 of data over three members' worth is 682.7 each, rounded up to 684. That makes 3 x 684 =
  // 2052 usable and 4 x 684 = 2736 raw, so the raw size falls from 3072 although a member was
  // added.
  EXPECT_EQ(old.size, 2052u) << "RAID 5 keeps its size over one more member, rounded up per drive";
  EXPECT_EQ(old.raw_size, 2736u);
  EXPECT_EQ(wizard.expand.raid, 0x85);
  ASSERT_EQ(g.logical_drives.size(), 3u);
  EXPECT_EQ(g.logical_drives[1]->number, 0u);
  EXPECT_EQ(g.logical_drives[2]->number, 1u);
  EXPECT_GT(g.logical_drives[1]->raw_size, 0u);
  EXPECT_EQ(g.snapshot.tables.ld_plan[2].state, 1u);
  EXPECT_EQ(wizard.expand.expansion_row_added, 1u);

  // Growth beyond the free space holds it at 0: no new drive.
  editor.ClearEdits(1);
  CControllerConfig &h = NewGroup();
  CArrayItem &b = ArrayOf(h, {0, 1, 2});
  CLogDrvItem &big = *h.AddLogicalDriveItem();
  big.raid = kRaid0;
  big.raw_size = 1; // grows to a unit per drive: more than the free space
  big.size = 1;
  wizard.expand.target_array = uint8_t(b.number);
  wizard.expand.added_count = 1;
  wizard.expand.added_slots[0] = uint16_t(editor.SlotOf(0, 3));
  wizard.expand.expansion_capacity = 16;
  editor.ApplyRaidLevelAndSize();
  EXPECT_EQ(h.logical_drives.size(), 1u);
  // The plan above left this at 1, so the 0 shows that the call sets it back when no drive is
  // added.
  EXPECT_EQ(wizard.expand.expansion_row_added, 0u);
  EXPECT_EQ(editor.raw_total, 0u);

  wizard.expand.resulting_count = 0; // N of 0: nothing divides by it
  answers.logical_drives = 1;
  editor.ApplyRaidLevelAndSize();
  EXPECT_EQ(h.logical_drives.size(), 1u);
}

TEST_F(Groups, TheNoticeNamesTheDrivesInitialisedInTheBackground) {
  struct Case {
    int mode;
    int drives;
    const char *text; // null: no notice
  };
  const Case cases[] = {
      {kWizardNewManual, 1, "Logical drive 0 is available for immediate use.\n\nIt is automatically initialized in the background."},
      {kWizardOpenFile, 2, "Logical drives 0, 1 are available for immediate use.\n\nThey are automatically initialized in the background."},
      {5, 1, "Logical drive 0 is available for immediate use.\n\nIt is automatically initialized in the background."},
      {8, 1, "Logical drive 0 is available for immediate use.\n\nIt is automatically initialized in the background."},
      {kWizardAddLogicalDrives, 1, nullptr},
  };
  for (const Case &c : cases) {
    editor.ClearEdits(1);
    wizard.mode = c.mode;
    CControllerConfig &g = NewGroup();
    // One more than the drives to be named: the extra row, number 9, counts as a logical drive but
    // must not appear in the text.
    g.snapshot.tables.pages.logical_drive_count = uint32_t(c.drives + 1);
    for (int i = 0; i < c.drives; ++i) {
      g.snapshot.tables.ld_plan[size_t(i)].number = uint32_t(i);
      g.snapshot.tables.ld_plan[size_t(i)].raid = kRaid5;
    }
    g.snapshot.tables.ld_plan[size_t(c.drives)].number = 9; // RAID 0: not initialised in the background
    // The box log runs on across the cases, so only its growth during this call counts: 1 with a
    // text, 0 without.
    const size_t before = boxes.Boxes().size();
    if (c.text) boxes.ExpectBox(c.text, plat::IDOK);
    editor.ReportNewLogicalDrives();
    EXPECT_EQ(boxes.Boxes().size(), before + (c.text ? 1 : 0)) << "mode " << c.mode;
  }
}

} // namespace
} // namespace hostconfig
