// The wizard's decisions as tables: the pages, first page and title of
// each mode, the mode each method button chooses, what the method dialog
// shows and enables, and the assisted answers with their defaults, edits
// and ranges.
#include <gtest/gtest.h>

#include "clients/host/engine/assist_settings.h"
#include "clients/host/engine/wizard_modes.h"

namespace {

using namespace host;
using PageId = WizardPage;

// One row stands for one mode, and a failing row stops none of the others. A mode appears with a
// single value of newer, so the table says nothing about the same mode on the other firmware.
TEST(WizardModes, PagesFirstPageAndTitleOfEachMode) {
  struct Row {
    int mode;
    bool newer;
    std::vector<PageId> pages;
    PageId first;
    bool disk_arrays_first;
    const char *title;
  };
  // Among the manual rows that have a logical drive page, newer selects kLogDrvConfRnd and its
  // absence kLogDrvConf. Mode 2 has the same pages as mode 0 but opens on the second one, and it
  // alone expects activate_disk_arrays_first. Titles are compared exactly, including the double
  // and triple spaces in those of modes 12 to 14.
  const std::vector<Row> rows = {
      {0, false, {PageId::kDrvGroupPage, PageId::kLogDrvConf}, PageId::kDrvGroupPage, false,
       "Manual Configuration/New Configuration (srv, Controller-0)"},
      {1, true, {PageId::kDrvGroupPage, PageId::kLogDrvConfRnd}, PageId::kDrvGroupPage, false,
       "Manual Configuration/Edit Configuration (srv, Controller-0)"},
      {2, false, {PageId::kDrvGroupPage, PageId::kLogDrvConf}, PageId::kLogDrvConf, true,
       "Manual Configuration/Add Logical Drives (srv, Controller-0)"},
      {3, false, {PageId::kDrvGroupPage, PageId::kLogDrvConf}, PageId::kDrvGroupPage, false,
       "Manual Configuration/Expand Array (srv, Controller-0)"},
      {5, false, {PageId::kFaultTol, PageId::kOptimizePage, PageId::kLogDrvPage, PageId::kOptimize1Page, PageId::kFinishPage}, PageId::kFaultTol,
       false, "Assisted Configuration/New Configuration (srv, Controller-0)"},
      {6, true, {PageId::kFaultTol, PageId::kOptimizePage, PageId::kLogDrvPage, PageId::kOptimize1Page, PageId::kFinishPage}, PageId::kFaultTol,
       false, "Assisted Configuration/Add Logical Drives (srv, Controller-0)"},
      {7, false, {PageId::kFaultTol, PageId::kOptimizePage, PageId::kLogDrvPage, PageId::kOptimize1Page, PageId::kFinishPage}, PageId::kFaultTol,
       false, "Assisted Configuration/Expand Array (srv, Controller-0)"},
      {8, false, {PageId::kFinishPage}, PageId::kFinishPage, false,
       "Automatic Configuration/New Configuration (srv, Controller-0)"},
      {9, true, {PageId::kFinishPage}, PageId::kFinishPage, false,
       "Automatic Configuration/Add Logical Drives (srv, Controller-0)"},
      {10, false, {PageId::kFinishPage}, PageId::kFinishPage, false, "Automatic Configuration/Expand Array (srv, Controller-0)"},
      {12, false, {PageId::kZovaSelectLd, PageId::kZovaSelectPhys, PageId::kZovaSelectRaidAndSize}, PageId::kZovaSelectLd, false,
       "Online RAID Expansion  (srv, Controller-0)   RAID Migration"},
      {13, false, {PageId::kZovaSelectLd, PageId::kZovaSelectPhys}, PageId::kZovaSelectLd, false,
       "Online RAID Expansion  (srv, Controller-0)   Clone Logical Drives"},
      {14, false, {PageId::kZovaSelectLd, PageId::kZovaSelectPhys}, PageId::kZovaSelectLd, false,
       "Online RAID Expansion  (srv, Controller-0)   Move Array"},
      {16, true, {PageId::kDrvGroupPage, PageId::kLogDrvConfRnd}, PageId::kDrvGroupPage, false,
       "Manual Configuration/Expand Array (srv, Controller-0)"},
      {17, true, {PageId::kDrvGroupPage}, PageId::kDrvGroupPage, false,
       "Manual Configuration/Defragment Array (srv, Controller-0)"},
  };
  for (const Row &r : rows) {
    const ModePlan plan = PlanForMode(r.mode, r.newer, "srv, Controller-0");
    SCOPED_TRACE(r.mode);
    EXPECT_TRUE(plan.known);
    EXPECT_EQ(plan.pages, r.pages);
    EXPECT_EQ(plan.first, r.first);
    EXPECT_EQ(plan.activate_disk_arrays_first, r.disk_arrays_first);
    EXPECT_EQ(plan.title, r.title);
  }
  // The number is one more than the count of pages in the plan: mode 5 has five pages and ends at
  // 6, mode 9 has one and ends at 2.
  EXPECT_EQ(PlanForMode(5, false, "x").finish_title, "6.Finish");
  EXPECT_EQ(PlanForMode(9, false, "x").finish_title, "2.Finish");
  // Modes other operations set are not SetMode's.
  for (int mode : {4, 11, 15, 255, -1}) EXPECT_FALSE(PlanForMode(mode, true, "x").known) << mode;
}

TEST(WizardModes, ButtonsChooseTheModeByKindAndFirmware) {
  struct Row {
    int button;
    int automatic, assisted, manual_609, manual_610;
  };
  // Firmware matters for one button only: manual Expand Array is mode 3 on the older and 16 on the
  // newer. Button 2 is no method button and gives 255 for each kind, a mode for which PlanForMode
  // reports known as false.
  const Row rows[] = {
      {kIdNewConfiguration, 8, 5, 0, 0},   {kIdEditConfiguration, 1, 1, 1, 1}, {kIdAddLogicalDrive, 9, 6, 2, 2},
      {kIdExpandArray, 10, 7, 3, 16},      {kIdDefragmentArray, 17, 17, 17, 17}, {2, 255, 255, 255, 255},
  };
  for (const Row &r : rows) {
    EXPECT_EQ(ModeForButton(kMethodAutomatic, r.button, true), r.automatic) << r.button;
    EXPECT_EQ(ModeForButton(kMethodAssisted, r.button, true), r.assisted) << r.button;
    EXPECT_EQ(ModeForButton(kMethodManual, r.button, false), r.manual_609) << r.button;
    EXPECT_EQ(ModeForButton(kMethodManual, r.button, true), r.manual_610) << r.button;
  }
}

// The steps share one input record and change it as they go, so a check depends on everything set
// before it. Moving or removing a step changes what the later ones prove.
TEST(WizardModes, MethodDialogShowsAndEnablesByKind) {
  MethodDialogInputs in;
  in.logical_drives = 2;
  in.max_logical_drives = 32;
  in.add_capacity = 100;
  in.logical_drive_state_ok = true;
  in.newer609 = true;
  in.can_expand = true;
  in.can_defragment = true;

  in.kind = kMethodAutomatic;
  MethodDialogState s = DecideMethodDialog(in);
  EXPECT_EQ(s.title, "Automatic Configuration");
  EXPECT_FALSE(s.edit_shown) << "no Edit Configuration outside manual";
  EXPECT_FALSE(s.defragment_shown) << "Defragment Array only in manual";
  EXPECT_TRUE(s.add_enabled);
  EXPECT_TRUE(s.expand_enabled);

  in.kind = kMethodManual;
  // The state is a snapshot of the inputs at the time of the call. Later checks therefore call
  // DecideMethodDialog again after an edit instead of reading s.
  s = DecideMethodDialog(in);
  EXPECT_EQ(s.title, "Manual Configuration");
  EXPECT_TRUE(s.edit_shown && s.edit_enabled);
  EXPECT_TRUE(s.defragment_shown && s.defragment_enabled);
  // This stays false to the end of the test, so the later enabled results for Add Logical Drive
  // and Expand Array also show that they do not need it.
  in.logical_drive_state_ok = false;
  EXPECT_FALSE(DecideMethodDialog(in).edit_enabled) << "shown but disabled while a drive is not online";
  in.newer609 = false;
  EXPECT_FALSE(DecideMethodDialog(in).defragment_shown);

  // Add Logical Drive: room for another drive and capacity (manual: or pending items).
  in.kind = kMethodAssisted;
  // With no capacity left, the three pending items are the only thing to add. The assisted kind
  // ignores them, while the manual kind accepts the very same inputs.
  in.add_capacity = 0;
  in.pending_items = 3;
  EXPECT_FALSE(DecideMethodDialog(in).add_enabled);
  in.kind = kMethodManual;
  EXPECT_TRUE(DecideMethodDialog(in).add_enabled);
  // The limit is exclusive: 32 drives of 32 leave no room, whatever is pending.
  in.logical_drives = 32;
  EXPECT_FALSE(DecideMethodDialog(in).add_enabled) << "the controller is full";
  in.logical_drives = 0;
  EXPECT_FALSE(DecideMethodDialog(in).add_enabled) << "nothing to add to";

  // Expand Array on older firmware follows the view's flags by kind.
  in.newer609 = false;
  // can_expand is still true here, yet the automatic kind ends up disabled, so on older firmware
  // that input does not enable the button by itself. The manual case also passes with
  // logical_drives at 0, unlike Add Logical Drive.
  in.expand_manual_allowed = 1;
  in.expand_auto_allowed = 0;
  EXPECT_TRUE(DecideMethodDialog(in).expand_enabled);
  in.kind = kMethodAutomatic;
  EXPECT_FALSE(DecideMethodDialog(in).expand_enabled);
}

TEST(AssistedAnswers, RaidCodeAndBackgroundInitialisation) {
  EXPECT_EQ(AssistedRaidCode(0, 0), 5);
  EXPECT_EQ(AssistedRaidCode(0, 1), 1);
  EXPECT_EQ(AssistedRaidCode(1, 0), 0);
  EXPECT_EQ(AssistedRaidCode(1, 1), 7);
  struct Row {
    bool support;
    int firmware, raid;
    bool applies;
  };
  // The rows sit on both sides of each limit: RAID 5 starts at firmware 1029 and RAID 1 at 1030.
  // RAID 0 and 7 are refused even at 1030, and without controller support the firmware number does
  // not help.
  const Row rows[] = {{true, 1029, 5, true},  {true, 1029, 1, false}, {true, 1029, 6, false}, {true, 1030, 1, true},
                      {true, 1028, 5, false}, {false, 1030, 5, false}, {true, 1030, 0, false}, {true, 1030, 7, false}};
  for (const Row &r : rows)
    EXPECT_EQ(BackgroundInitApplies(r.support, r.firmware, r.raid), r.applies) << r.firmware << " " << r.raid;
  EXPECT_EQ(PlannerKindForMode(5), kAssistedNew);
  EXPECT_EQ(PlannerKindForMode(6), kAssistedAdd);
  EXPECT_EQ(PlannerKindForMode(8), kAutomaticNew);
  EXPECT_EQ(PlannerKindForMode(9), kAutomaticAdd);
  // Assisted Expand Array has no planner kind of its own, and 0 stands for that.
  EXPECT_EQ(PlannerKindForMode(7), 0);
}

TEST(AssistedAnswers, DefaultsByModeAndFreeDrives) {
  AssistContext c;
  c.unused_mb = 1000;
  c.add_capacity_mb = 300;
  c.expansion_mb = 70;
  c.max_logical_drives = 8;
  c.current_logical_drives = 6;
  // Remembered: fault tolerance, spare, 4 drives, write back, RAID 0 (loads as index 1), initialise, 50 %.
  const AssistSettings remembered{1, 1, 4, 1, 0, 1, 50};
  struct Row {
    int mode, free;
    int ft, hs, raid, count, percent, write_cache;
    uint64_t total, capacity;
  };
  // Free drives override the remembered answers: one rules out fault tolerance (index 1), two
  // allow it but no spare. Mode 6 offers no spare even with four. Its count is the remembered 4
  // cut to the 8 - 6 = 2 places left. Totals follow the operation: 1000 for new, 300 for add, 70
  // for expand. Mode 5 alone keeps the remembered 50 %, giving 500 of 1000.
  const Row rows[] = {
      {5, 1, 1, 1, 1, 4, 50, 0, 1000, 500},  {5, 2, 0, 1, 1, 4, 50, 0, 1000, 500}, {5, 4, 0, 0, 1, 4, 50, 0, 1000, 500},
      {6, 4, 0, 1, 1, 2, 100, 0, 300, 300},  {7, 4, 0, 0, 1, 0, 100, 0, 70, 70},   {8, 1, 1, 1, 1, 1, 100, 1, 1000, 1000},
      {8, 2, 0, 1, 1, 1, 100, 1, 1000, 1000}, {8, 5, 0, 0, 0, 1, 100, 1, 1000, 1000},
      {9, 5, 0, 0, 0, 1, 100, 1, 300, 300},  {10, 5, 0, 0, 0, 0, 100, 1, 70, 70},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(::testing::Message() << "mode " << r.mode << ", " << r.free << " free");
    // LoadAssistDefaults may write to the record it is given, so each row needs its own copy;
    // otherwise one row's correction would leak into the next.
    AssistSettings s = remembered;
    c.mode = r.mode;
    c.free_drives = r.free;
    const AssistAnswers a = LoadAssistDefaults(s, c);
    EXPECT_EQ(a.fault_tolerance_index, r.ft);
    EXPECT_EQ(a.hot_spare_index, r.hs);
    EXPECT_EQ(a.raid_index, r.raid);
    EXPECT_EQ(a.logical_drives, r.count);
    EXPECT_EQ(a.capacity_percent, r.percent);
    EXPECT_EQ(a.write_cache_index, r.write_cache);
    EXPECT_EQ(a.total_mb, r.total);
    EXPECT_EQ(a.capacity_mb, r.capacity);
  }
  // A remembered count above the controller's maximum is lowered for good.
  AssistSettings many{1, 1, 40, 0, 5, 1, 100};
  c.mode = 5;
  // A new configuration is measured against the full maximum of 8, not against the two places left
  // beside the six current drives.
  EXPECT_EQ(LoadAssistDefaults(many, c).logical_drives, 8);
  EXPECT_EQ(many.drive_count, 8u);
  // Automatic modes leave the initialisation to a controller that does it itself.
  c.mode = 8;
  // With five free drives the automatic modes load fault tolerance and RAID index 0, the pair
  // AssistedRaidCode turns into RAID 5, which qualifies for background initialisation at firmware
  // 1030.
  c.free_drives = 5;
  c.background_init_support = true;
  c.firmware_number = 1030;
  AssistSettings s = remembered;
  EXPECT_EQ(LoadAssistDefaults(s, c).initialise_index, 1);
  // The same controller in an assisted mode keeps the remembered answer, index 0 for initialise.
  c.mode = 5;
  s = remembered;
  EXPECT_EQ(LoadAssistDefaults(s, c).initialise_index, 0);
}

TEST(AssistedAnswers, SettingsRecordFromTheAnswers) {
  AssistAnswers a;
  a.fault_tolerance_index = 0;
  a.hot_spare_index = 1;
  a.raid_index = 1;
  a.logical_drives = 3;
  a.write_cache_index = 0;
  a.initialise_index = 1;
  a.capacity_percent = 60;
  // The yes/no answers are inverted on the way into the record: index 0 is stored as 1 and index 1
  // as 0. So fault tolerance becomes 1, spare 0, write cache 1 and initialise 0, while the count
  // and the percentage are copied as they are.
  EXPECT_EQ(GetAssistSettings(a), (AssistSettings{1, 0, 3, 1, 1, 0, 60}));
}

TEST(AssistedAnswers, PercentAndCapacityEdits) {
  AssistAnswers a;
  a.total_mb = 5000000; // 5 TB: capacity x 100 does not fit 32 bits
  a.capacity_percent = 40;
  a.capacity_mb = 2000000;
  EXPECT_FALSE(TypePercent(a, "101"));
  EXPECT_FALSE(TypePercent(a, "4x"));
  EXPECT_FALSE(TypePercent(a, ""));
  EXPECT_EQ(a.capacity_percent, 40) << "refused text keeps the previous value";
  // An accepted percentage recomputes the capacity from the total: 50 % of 5000000 is 2500000.
  EXPECT_TRUE(TypePercent(a, "50"));
  EXPECT_EQ(a.capacity_mb, 2500000u);
  // One above the total is refused and leaves the capacity alone, just as a refused percentage
  // does.
  EXPECT_FALSE(TypeCapacity(a, "5000001"));
  EXPECT_EQ(a.capacity_mb, 2500000u);
  EXPECT_TRUE(TypeCapacity(a, "4999999"));
  // The percentage is cut, not rounded: 4999999 of 5000000 is 99.99998 % and shows as 99, so 100
  // is kept for the whole total.
  EXPECT_EQ(a.capacity_percent, 99);
  // A capacity of 0 is still within a total of 0 and is accepted, but the percentage cannot be
  // found by dividing by the total.
  a.total_mb = 0;
  EXPECT_TRUE(TypeCapacity(a, "0"));
  EXPECT_EQ(a.capacity_percent, 0) << "a total of 0 gives 0 %";
}

TEST(AssistedAnswers, CountRangesAndTheLeavingCheck) {
  struct Row {
    int mode;
    bool newer;
    int free, live;
    int min, max;
  };
  // The maximum is what the controller still holds, 32 - 30 = 2 in modes 6 and 7 on newer
  // firmware. Older firmware allows mode 7 just one drive although 29 places are left. Expanding
  // may add none, so its minimum is 0 where the other modes need 1.
  const Row rows[] = {{5, true, 4, 0, 1, 32},  {5, false, 1, 0, 1, 1}, {6, true, 4, 30, 1, 2},
                      {7, true, 4, 30, 0, 2},  {7, false, 4, 3, 0, 1}, {8, false, 4, 0, 1, 32}};
  for (const Row &r : rows) {
    const CountRange range = LogicalDriveCountRange(r.mode, r.newer, r.free, 32, r.live);
    EXPECT_EQ(range.minimum, r.min) << r.mode;
    EXPECT_EQ(range.maximum, r.max) << r.mode;
  }
  AssistAnswers a;
  a.capacity_percent = 100;
  a.logical_drives = 3;
  EXPECT_EQ(CheckLogicalDriveAnswers(a, {1, 2}), "Please enter an integer between 1 and 2.");
  // Both ends of the range are allowed, and std::nullopt means the page may be left.
  a.logical_drives = 2;
  EXPECT_EQ(CheckLogicalDriveAnswers(a, {1, 2}), std::nullopt);
  // The value is set directly because TypePercent would refuse it. The count is valid by now, so
  // the message can only come from the percentage, whose limits are fixed and do not follow the
  // range passed in.
  a.capacity_percent = 101;
  EXPECT_EQ(CheckLogicalDriveAnswers(a, {1, 2}), "Please enter an integer between 0 and 100.");
}

} // namespace
