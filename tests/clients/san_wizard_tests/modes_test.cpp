// The wizard's decisions without windows: the pages and captions of each
// mode, what a mode change resets, the assisted answers each mode forces,
// the method dialog's table, the layout check of the welcome page and the
// array an assisted expansion grows.
#include <gtest/gtest.h>

#include "clients/san/engine/array_extent_map.h"
#include "clients/san/engine/wizard_modes.h"

namespace {

using namespace san;
using P = WizardPage;

// Rows sit on both sides of each switch: kWizardAdd at 2067 gives kLogDrvConf and at 2068
// kLogDrvConfRnd, while kWizardAddLogicalDrive keeps kLogDrvConf even at 2068. The first page is
// checked apart from the list because it need not be its front: kWizardAdd lists kDrvGroup first
// but opens on the logical drive page, and the empty list of kWizardExpandDetails goes with
// kWelcome.
TEST(WizardModes, PagesAndFirstPageFollowTheModeAndTheFirmware) {
  struct Case {
    int mode;
    uint16_t firmware;
    std::vector<P> pages;
    P first;
  } cases[] = {
      {kWizardNew, 1378, {P::kDrvGroup, P::kLogDrvConf, P::kLunMap}, P::kDrvGroup},
      {kWizardEdit, 1379, {P::kDrvGroup, P::kLogDrvConf, P::kListLunMapPage}, P::kDrvGroup},
      {kWizardExpand, 1634, {P::kDrvGroup, P::kLogDrvConf, P::kListLunMapPage}, P::kDrvGroup},
      {kWizardAdd, 1900, {P::kDrvGroup, P::kLogDrvConf, P::kListLunMap}, P::kLogDrvConf},
      {kWizardAdd, 2067, {P::kDrvGroup, P::kLogDrvConf, P::kListLunMap}, P::kLogDrvConf},
      {kWizardAdd, 2068, {P::kDrvGroup, P::kLogDrvConfRnd, P::kListLunMap}, P::kLogDrvConfRnd},
      {kWizardOpenConfiguration, 2068, {P::kDrvGroup}, P::kDrvGroup},
      {kWizardCapacityExpansion, 1900, {P::kDrvGroup}, P::kDrvGroup},
      {kWizardAddLogicalDrive, 2068, {P::kDrvGroup, P::kLogDrvConf, P::kListLunMap}, P::kDrvGroup},
      {kWizardAssistedAdd, 1900, {P::kFaultTol, P::kOptimize, P::kLogDrv, P::kOptimize1, P::kFinish}, P::kFaultTol},
      {kWizardAutoExpand, 1900, {P::kFinish}, P::kFinish},
      {kWizardMigration, 1900, {P::kZovaSelectLd, P::kZovaSelectPhys, P::kZovaSelectRaidAndSize}, P::kZovaSelectLd},
      {kWizardClone, 1900, {P::kZovaSelectLd, P::kZovaSelectPhys}, P::kZovaSelectLd},
      {kWizardExpandDetails, 1900, {}, P::kWelcome},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " firmware " + std::to_string(c.firmware));
    const ModePages m = PagesOfMode(c.mode, c.firmware);
    EXPECT_EQ(m.pages, c.pages);
    EXPECT_EQ(m.first, c.first);
  }
}

// The second argument is the label put in parentheses, the third a file name, which is empty
// except for kWizardOpenConfiguration. The comparison is exact, so the double and triple spaces of
// the clone caption count. kWizardExpandDetails gives an empty caption although a label is passed.
TEST(WizardModes, Captions) {
  EXPECT_EQ(ModeCaption(kWizardNew, "srv, Controller-0", ""), "Manual Configuration/New Configuration (srv, Controller-0)");
  EXPECT_EQ(ModeCaption(kWizardAssistedExpand, "L", ""), "Assisted Configuration/Expand Array (L)");
  EXPECT_EQ(ModeCaption(kWizardAutoAdd, "L", ""), "Automatic Configuration/Add Logical Drives (L)");
  EXPECT_EQ(ModeCaption(kWizardOpenConfiguration, "L", "a.ucf"), "Open Configuration (L) - a.ucf");
  EXPECT_EQ(ModeCaption(kWizardClone, "L", ""), "Online RAID Expansion  (L)   Clone Logical Drives");
  EXPECT_EQ(ModeCaption(kWizardCapacityExpansion, "L", ""), "Manual Configuration/Expand Logical Drive (L)");
  EXPECT_EQ(ModeCaption(kWizardExpandDetails, "L", ""), "");
}

// BeginModeChange returns true when it applies a new mode. It then takes the array count from
// ExistingArraysForAdd (3) and the logical drive count from its last argument (4), so
// ExistingArraysForAdd has to be filled in before the call.
TEST(WizardModes, AModeChangeResetsTheStateAndTheSameModeKeepsIt) {
  WizardState w;
  w.ExistingArraysForAdd = 3;
  w.WriteBackChangeMask = 5;
  w.SelectedTopology = 3;
  w.SparesChanged = 1;
  ASSERT_TRUE(BeginModeChange(w, kWizardAdd, 4));
  EXPECT_EQ(w.AppliedWizardMode, kWizardAdd);
  EXPECT_EQ(w.ArraysAtLoad, 3);
  EXPECT_EQ(w.ExistingLogicalDriveCount, 4);
  EXPECT_EQ(w.WriteBackChangeMask, 0u);
  EXPECT_EQ(w.SelectedTopology, kTopologyUnchanged);
  EXPECT_EQ(w.SparesChanged, 0);

  // The same mode again: only the spare mark and the topology.
  w.WriteBackChangeMask = 2;
  w.SelectedTopology = 1;
  // The 6 passed here must not arrive: with the mode unchanged the count stays at the 4 of the
  // first call, and the write-back mask set in between survives.
  EXPECT_FALSE(BeginModeChange(w, kWizardAdd, 6));
  EXPECT_EQ(w.WriteBackChangeMask, 2u);
  EXPECT_EQ(w.ExistingLogicalDriveCount, 4);
  EXPECT_EQ(w.SelectedTopology, kTopologyUnchanged);

  // What each mode keeps of the 3 arrays and 4 drives given below. The two differ for
  // kWizardAutoNew, which keeps the arrays but counts no existing drives.
  struct Case {
    int mode, arrays_at_load, existing, lun_source;
    bool expand_reset;
  } cases[] = {
      {kWizardNew, 0, 0, 8, false},          {kWizardOpenConfiguration, 0, 0, 0, false},
      {kWizardAssistedNew, 0, 0, 0, false},   {kWizardAutoNew, 3, 0, 0, false},
      {kWizardAutoAdd, 3, 4, 0, false},       {kWizardExpand, 3, 4, 0, true},
      {kWizardCapacityExpansion, 3, 4, 0, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode);
    WizardState s;
    s.ExistingArraysForAdd = 3;
    // Planted values that differ from the reset ones (0x85, 0 and 0), so that both a reset and a
    // missing reset show in the checks below.
    s.expand.new_drive_raid = 1;
    s.expand.new_drive_count = 2;
    s.expand.create_new = 1;
    ASSERT_TRUE(BeginModeChange(s, c.mode, 4));
    EXPECT_EQ(s.ArraysAtLoad, c.arrays_at_load);
    EXPECT_EQ(s.ExistingLogicalDriveCount, c.existing);
    EXPECT_EQ(s.LunMapSource, c.lun_source);
    EXPECT_EQ(s.expand.new_drive_raid, c.expand_reset ? 0x85 : 1);
    EXPECT_EQ(s.expand.new_drive_count, c.expand_reset ? 0 : 2);
    EXPECT_EQ(s.expand.create_new, c.expand_reset ? 0 : 1);
  }
}

// The answers of mode after the defaults {1, 1, count, 1, 5, 1, 80} with
// unused drives of 1000 MB each.
AssistAnswers Answers(int mode, int unused, int count, AssistModeInputs in = {}, WizardState *state = nullptr) {
  // A caller that wants to look at the step marks afterwards passes its own state; otherwise a
  // fresh one is used, so no marks carry over between calls.
  WizardState local;
  WizardState &w = state ? *state : local;
  AssistParams defaults = {1, 1, count, 1, 5, 1, 80};
  AssistAnswers a;
  // Capacity goes in as 512-byte blocks, 2048 to the MB: 5 drives give 5 * 1000 * 2048 = 10240000.
  // The defaults must be loaded before the mode forces its answers, since loading sets the answers
  // and clears the step marks that forcing may set.
  LoadAssistDefaults(a, w, defaults, unused, in.max_logical_drives, uint32_t(unused) * 1000 * 2048, 3, 2);
  ForceModeAnswers(mode, a, w, in);
  return a;
}

// The defaults ask for RAID 5 and a hot spare. Entry 4 of the collected parameters is the RAID
// level, so the default 5 has become 7 with one drive and 1 with two. With five drives the spare
// is kept, and 80 percent of 5000 MB gives the 4000 MB chosen.
TEST(WizardModes, FewDrivesNarrowTheAssistedAnswers) {
  AssistAnswers one = Answers(kWizardAssistedNew, 1, 2);
  EXPECT_EQ(one.fault_tolerance, kAnswerSecond);
  EXPECT_EQ(one.hot_spare, kAnswerSecond);
  EXPECT_EQ(one.raid_choice, kAnswerSecond);
  EXPECT_EQ(CollectAssistParams(one)[4], 7) << "JBOD";
  AssistAnswers two = Answers(kWizardAssistedNew, 2, 2);
  EXPECT_EQ(two.fault_tolerance, kAnswerFirst);
  EXPECT_EQ(two.hot_spare, kAnswerSecond);
  EXPECT_EQ(two.raid_choice, kAnswerSecond);
  EXPECT_EQ(CollectAssistParams(two)[4], 1) << "RAID 1";
  AssistAnswers five = Answers(kWizardAssistedNew, 5, 2);
  EXPECT_EQ(five.hot_spare, kAnswerFirst);
  EXPECT_EQ(five.percent, 80);
  EXPECT_EQ(five.available_mb, 5000u);
  EXPECT_EQ(five.chosen_mb, 4000u);
  EXPECT_EQ(five.finish_title, "6.Finish");
}

TEST(WizardModes, EachModeForcesItsAnswers) {
  AssistModeInputs in;
  in.max_logical_drives = 8;
  in.controller_logical_drives = 6;
  in.add_capacity_mb = 700;
  // The default count of 4 is cut to the 2 drives still allowed, and the 700 MB of the inputs
  // replace the 5000 MB of unused drives. At 100 percent the chosen size equals the available one.
  AssistAnswers add = Answers(kWizardAssistedAdd, 5, 4, in);
  EXPECT_EQ(add.logical_drive_count, 2) << "8 allowed, 6 there";
  EXPECT_EQ(add.hot_spare, kAnswerSecond);
  EXPECT_EQ(add.available_mb, 700u);
  EXPECT_EQ(add.chosen_mb, 700u);
  EXPECT_EQ(add.percent, 100);

  // A default count above the controller's limit is capped in the defaults too.
  WizardState w;
  AssistParams defaults = {1, 1, 40, 1, 5, 0, 100};
  AssistAnswers capped;
  LoadAssistDefaults(capped, w, defaults, 4, 32, 0, 0, 2);
  EXPECT_EQ(defaults[2], 32);
  EXPECT_EQ(capped.logical_drive_count, 32);

  WizardState marks;
  // Against the defaults {1, 1, 3, 1, 5, 1, 80} this mode changes three entries: the count becomes
  // 1, entry 3 becomes 0 and the percentage 100, hence all 4 * 1000 MB are chosen.
  AssistAnswers automatic = Answers(kWizardAutoNew, 4, 3, {}, &marks);
  EXPECT_EQ(CollectAssistParams(automatic), (AssistParams{1, 1, 1, 0, 5, 1, 100}));
  EXPECT_EQ(automatic.chosen_mb, 4000u);
  EXPECT_EQ(automatic.finish_title, "2.Finish");
  EXPECT_EQ(marks.AssistStepMarks, (std::array<int, 4>{1, 1, 1, 1}));
  // Cleared again by the next defaults.
  AssistAnswers again;
  AssistParams d2 = {0, 0, 1, 0, 1, 0, 100};
  LoadAssistDefaults(again, marks, d2, 4, 8, 0, 0, 2);
  EXPECT_EQ(marks.AssistStepMarks, (std::array<int, 4>{}));

  AssistModeInputs expansion;
  // The extra 100 blocks are less than one MB, so 6144100 / 2048 has to be cut down to 3000.
  expansion.expand_free_size = 3 * 2048 * 1000 + 100;
  AssistAnswers grow = Answers(kWizardAutoExpand, 2, 3, expansion);
  EXPECT_EQ(grow.available_mb, 3000u);
  // Two unused drives lose the hot spare under kWizardAssistedNew, so that narrowing depends on
  // the mode and not on the drive count alone.
  EXPECT_EQ(grow.hot_spare, kAnswerFirst) << "the loaded answer stays";
  EXPECT_EQ(Answers(kWizardAssistedExpand, 2, 3, expansion).logical_drive_count, 1);

  EXPECT_EQ(AssistPlanKind(kWizardAssistedNew), kAutoAssistedNew);
  EXPECT_EQ(AssistPlanKind(kWizardAssistedAdd), kAutoAssistedAdd);
  EXPECT_EQ(AssistPlanKind(kWizardAutoNew), kAutoNew);
  EXPECT_EQ(AssistPlanKind(kWizardAutoAdd), kAutoAdd);
  EXPECT_EQ(AssistPlanKind(kWizardAssistedExpand), 0);
}

TEST(WizardModes, TheMethodDialogOffersWhatTheControllerAllows) {
  struct Case {
    int kind;
    uint32_t capacity;
    int spares, lds, max;
    bool online;
    // In these rows Add needs an existing logical drive, room below the maximum, all drives
    // online, and capacity; a hot spare stands in for capacity only with kMethodManual. A drive
    // that is not online disables Edit but leaves it shown.
    bool edit_shown, edit_enabled, add;
  } cases[] = {
      {kMethodManual, 0, 0, 0, 8, true, false, false, false},   // nothing configured: Edit hidden
      {kMethodManual, 0, 1, 0, 8, true, true, true, false},     // a spare: Edit, no drive to add to
      {kMethodManual, 0, 1, 2, 8, true, true, true, true},      // spare room counts for manual
      {kMethodManual, 100, 0, 2, 8, false, true, false, false}, // a drive not online
      {kMethodAutomatic, 0, 1, 2, 8, true, false, false, false},
      {kMethodAssisted, 100, 0, 2, 8, true, false, false, true},
      {kMethodAssisted, 100, 0, 8, 8, true, false, false, false}, // 8 of 8
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.capacity << " " << c.spares << " " << c.lds);
    MethodInputs in;
    in.kind = c.kind;
    in.add_capacity_mb = c.capacity;
    in.hot_spares = c.spares;
    in.controller_logical_drives = c.lds;
    in.max_logical_drives = c.max;
    in.all_logical_drives_online = c.online;
    in.manual_expand_allowed = true;
    const MethodLayout l = LayOutMethodDialog(in);
    EXPECT_EQ(l.edit_shown, c.edit_shown);
    EXPECT_EQ(l.edit_enabled, c.edit_enabled);
    EXPECT_EQ(l.add_enabled, c.add);
    EXPECT_EQ(l.expand_enabled, c.kind == kMethodManual);
  }
  EXPECT_EQ(LayOutMethodDialog({}).caption, "Automatic Configuration");
  // Plain numbers instead of the mode names, so a renumbering of the modes is noticed here as
  // well.
  EXPECT_EQ((std::array{NewConfigurationMode(0), NewConfigurationMode(1), NewConfigurationMode(2)}),
            (std::array{8, 5, 0}));
  EXPECT_EQ((std::array{AddLogicalDriveMode(0), AddLogicalDriveMode(1), AddLogicalDriveMode(2)}),
            (std::array{9, 6, 2}));

  const std::string old_firmware = "Controller firmware does not support RAID Expansion";
  const std::string duplex = "RAID Expansion requires Duplex-failed over controller operation.\nUse Kill Partner to "
                             "establish proper operation.";
  // 797 is the first firmware number accepted. In the second argument 0x0004 alone is refused,
  // while 0x000C, which adds 0x0008, passes, as does 0. With 8 of 8 logical drives there is no
  // room for another, so the method question is skipped and the mode is capacity expansion at
  // once.
  EXPECT_EQ(ManualExpandArray(796, 0, 2, 8).refusal, old_firmware);
  EXPECT_TRUE(ManualExpandArray(797, 0, 2, 8).ask_method);
  EXPECT_EQ(ManualExpandArray(1900, 0x0004, 2, 8).refusal, duplex);
  EXPECT_TRUE(ManualExpandArray(1900, 0x000C, 2, 8).ask_method) << "failed over";
  const ManualExpandStep full = ManualExpandArray(1900, 0, 8, 8);
  EXPECT_FALSE(full.ask_method);
  EXPECT_EQ(full.mode, kWizardCapacityExpansion);
  EXPECT_EQ(ExpansionMethodMode(1), kWizardAddLogicalDrive);
  EXPECT_EQ(ExpansionMethodMode(2), kWizardCapacityExpansion);
  EXPECT_EQ(ExpansionMethodMode(0), kWizardNone);
}

// A map of arrays of two 300-block drives; each array's pieces as
// (logical drive, size), -1 for a free piece.
CArrayExtentMap MapOf(const std::vector<std::vector<std::pair<int, uint32_t>>> &arrays) {
  CArrayExtentMap map;
  map.Init(false);
  for (size_t a = 0; a < arrays.size(); ++a) {
    std::array<ExtentDrive, 2> drives = {ExtentDrive{0, uint8_t(2 * a), 0, 300}, ExtentDrive{1, uint8_t(2 * a), 0, 300}};
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be used
    // in a function that returns the map.
    EXPECT_EQ(map.AddArray(uint32_t(a), uint8_t(a), drives), 1);
    uint32_t at = 0;
    for (auto [drive, size] : arrays[a]) {
      if (drive >= 0) {
        EXPECT_EQ(map.InsertExtent(uint32_t(a), uint32_t(drive), 0, 1, 5, at, size, kExtentExisting, false), 1);
      }
      // Free pieces advance the offset too, though nothing is inserted for them; that is what
      // leaves the gap. In {0, 100}, {-1, 100} drive 0 takes blocks 0 to 99 and 100 to 199 stay
      // empty.
      at += size;
    }
  }
  return map;
}

TEST(WizardModes, TheOrderCheckFindsNumbersOutOfOrderAndFreeSpaceInTheMiddle) {
  // Drive 1 ends the first array and starts the second; a number repeated across arrays is still
  // in order.
  EXPECT_EQ(CheckExtentOrder(MapOf({{{0, 100}, {1, 200}}, {{1, 150}, {2, 150}}})), 0);
  EXPECT_EQ(CheckExtentOrder(MapOf({{{0, 100}, {1, 100}, {-1, 100}}})), 0) << "free space at the very end";
  // The result is 1 when a number is skipped, here from 0 to 2, and 2 when free space comes before
  // a later drive, even if that drive is on the next array.
  EXPECT_EQ(CheckExtentOrder(MapOf({{{0, 100}, {2, 200}}})), 1);
  EXPECT_EQ(CheckExtentOrder(MapOf({{{0, 100}, {-1, 200}}, {{1, 300}}})), 2);
  EXPECT_EQ(CheckExtentOrder(MapOf({})), 0);
}

// An expansion request with the arrays (members, member size in MB).
ExpandArrayInfo Candidates(const std::vector<std::pair<int, uint32_t>> &arrays) {
  ExpandArrayInfo e;
  for (size_t a = 0; a < arrays.size(); ++a) {
    // Array numbers equal their positions in the list, so chosen_array can be compared with the
    // index of the pair.
    e.candidate_arrays[a] = uint8_t(a);
    e.member_count[a] = arrays[a].first;
    // Member sizes are stored in blocks, whereas the free drives from Drives() stay in MB.
    e.member_size[a] = arrays[a].second * 2048;
  }
  e.candidate_count = int(arrays.size());
  return e;
}
std::vector<FreeDrive> Drives(int n, uint32_t mb, uint16_t first_slot = 10) {
  std::vector<FreeDrive> out;
  for (int i = 0; i < n; ++i) out.push_back({uint16_t(first_slot + i), mb});
  return out;
}

TEST(WizardModes, TheExpansionGrowsTheSmallestReachableArrayWithinItsLimits) {
  // 14 members take 2 of 5 drives; 4 members take 6 of 9 (one request).
  ExpandArrayInfo big = Candidates({{14, 1000}});
  // Sixteen members are the limit, so 14 leave room for 2 and three drives stay unused. Below, 4
  // members could take all 9 by that limit, but one request adds at most 6.
  ChooseExpansionArray(big, Drives(5, 1000), {});
  EXPECT_EQ(big.chosen_array, 0);
  EXPECT_EQ(big.new_drive_count, 2);
  EXPECT_EQ(big.drive_count_after, 16);
  ExpandArrayInfo small = Candidates({{4, 1000}});
  ChooseExpansionArray(small, Drives(9, 1000), {});
  EXPECT_EQ(small.new_drive_count, 6);
  EXPECT_EQ(small.drive_count_after, 10);
  EXPECT_EQ(std::vector<uint16_t>(small.new_slots.begin(), small.new_slots.begin() + 6),
            (std::vector<uint16_t>{10, 11, 12, 13, 14, 15}));

  // Array 0's members are too large for the drives; of 1 and 2 the one with
  // fewer members; a RAID 5 drive on it counts re-striped.
  ExpandArrayInfo three = Candidates({{3, 4000}, {5, 1000}, {3, 1000}});
  std::vector<FreeDrive> drives = Drives(1, 1000);
  // The small drive goes to the front, so a choice by position alone would take slot 3.
  drives.insert(drives.begin(), FreeDrive{3, 500});
  // Only the first entry lies on array 2. The second is on array 1 and must not reduce the free
  // size.
  ChooseExpansionArray(three, drives, {{2, 5, 3, 3 * 1000 * 2048}, {1, 1, 2, 77}});
  EXPECT_EQ(three.chosen_array, 2);
  EXPECT_EQ(three.new_drive_count, 1);
  EXPECT_EQ(three.new_slots[0], 10) << "the 500 MB drive is too small";
  // In blocks: four members hold 8192000. The RAID 5 drive takes 6144000 on three members, of
  // which two thirds, 4096000, are data; over four members that data needs 4/3 as much, 5461333.
  // This leaves 2730667, although the array was full before.
  EXPECT_EQ(three.free_size, 4u * 1000 * 2048 - 2u * 3 * 1000 * 2048 * 4 / 3 / 3);

  ExpandArrayInfo none = Candidates({});
  ChooseExpansionArray(none, Drives(2, 1000), {});
  EXPECT_EQ(none.chosen_array, kNoArray);
  EXPECT_EQ(none.free_size, 0u);
}

} // namespace
