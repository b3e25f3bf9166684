// The Disk Arrays page's lists and moves without widgets: layouts and hit
// tests at pixel positions, the spare toggles the commit reads, the drag
// between the lists in each wizard mode, the plan it keeps or drops, and
// the expansion's free size.
#include <gtest/gtest.h>

#include "clients/san/engine/capacity.h"
#include "clients/san/engine/disk_arrays_page.h"
#include "clients/san/engine/log_drv_conf_rules.h"
#include "clients/san/engine/log_drv_rnd_rules.h"
#include "tests/clients/san_engine_tests/engine_fixture.h"

namespace enginetest {
namespace {

using namespace san;

CDiskItem Drive(uint8_t channel, uint8_t target, uint32_t mb, uint32_t kind = kKindUnconfigured) {
  CDiskItem d;
  d.present = 1;
  d.channel = channel;
  d.target = target;
  d.size = mb;
  d.display_kind = kind;
  return d;
}

TEST(UnusedDriveList, LayoutAndHitTestFollowTheWidth) {
  UnusedDriveList list;
  for (uint8_t t = 0; t < 9; ++t) list.items.push_back(Drive(0, t, 100));
  struct Case {
    int width;
    int columns;
    bool bar;
    int highest;
  };
  // usable = width - 16 - 2; columns = (usable - 3) / 40, at least one.
  for (const Case &c : {Case{261, 6, false, 0}, Case{181, 4, true, 1}, Case{60, 1, true, 7}, Case{10, 1, true, 7}}) {
    const ScrollBarState bar = list.Layout(c.width, 16);
    EXPECT_EQ(list.columns, c.columns) << c.width;
    EXPECT_EQ(bar.shown, c.bar) << c.width;
    EXPECT_EQ(list.highest, c.highest) << c.width;
  }
  list.Layout(181, 16); // 4 columns, rows of 25 pixels from y = 1
  struct Hit {
    int x, y, index;
  };
  for (const Hit &h : {Hit{3, 1, 0}, Hit{43, 1, 1}, Hit{5, 27, 4}, Hit{2, 10, -1}, Hit{170, 5, -1}, Hit{123, 24, 3}})
    EXPECT_EQ(list.HitTest(h.x, h.y), h.index) << h.x << "," << h.y;
  EXPECT_EQ(list.focus_rect, (PixelRect{124, 2, 162, 24}));
  // Scrolled by a row, the same point is a row further; the clamp holds.
  EXPECT_EQ(list.Scroll(ScrollAction::kLineDown).position, 1);
  EXPECT_EQ(list.HitTest(5, 27), 8);
  EXPECT_EQ(list.HitTest(45, 27), -1);
  EXPECT_EQ(list.Scroll(ScrollAction::kThumb, 9).position, 1);
  EXPECT_EQ(list.Scroll(ScrollAction::kPageUp).position, 0);
}

TEST(UnusedDriveList, InsertSortedKeepsSlotOrderAndRefusesDuplicates) {
  UnusedDriveList list;
  list.targets = 16;
  list.items = {Drive(0, 1, 10), Drive(1, 0, 10)};
  CDiskItem d = Drive(0, 5, 20);
  d.selected = 1;
  EXPECT_EQ(list.InsertSorted(d), 1);
  EXPECT_EQ(list.InsertSorted(d), 0);
  ASSERT_EQ(list.items.size(), 3u);
  EXPECT_EQ(list.items[1].target, 5);
  EXPECT_EQ(list.items[1].selected, 0);
  list.RemoveAt(7); // out of range: nothing
  EXPECT_EQ(list.items.size(), 3u);
}

TEST(UnusedDriveList, SpareTogglesRecordEachRemovedSpareOnce) {
  UnusedDriveList list;
  list.items = {Drive(0, 0, 500, kKindHotSpare), Drive(0, 1, 100), Drive(0, 2, 500, kKindHotSpare)};
  std::vector<uint16_t> removed;
  auto translate = [](const CDiskItem &d) -> uint16_t { return d.target == 2 ? 0x7FFF : uint16_t(40 + d.target); };
  int asked = 0;
  bool answer = false;
  auto ask = [&] {
    ++asked;
    return answer;
  };
  auto toggle = [&](std::initializer_list<int> which) {
    for (int i : which) list.items[size_t(i)].selected = 1;
    list.ToggleHotSpares(300, translate, ask, removed);
  };
  toggle({0, 2}); // spare 0 goes back; spare 2 has no known number and stays
  EXPECT_EQ(removed, std::vector<uint16_t>{40});
  EXPECT_EQ(list.items[0].display_kind, kKindUnconfigured);
  EXPECT_EQ(list.items[2].display_kind, kKindHotSpare);
  toggle({0}); // made a spare again: the commit must not delete it
  EXPECT_TRUE(removed.empty());
  toggle({0});
  toggle({0});
  toggle({0});
  EXPECT_EQ(removed, std::vector<uint16_t>{40});
  toggle({1}); // smaller than the largest smallest member: asked, Cancel
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(list.items[1].display_kind, kKindUnconfigured);
  answer = true;
  toggle({1});
  EXPECT_EQ(list.items[1].display_kind, kKindHotSpare);
  // The list holds 64 numbers: a 65th spare stays a spare.
  removed.assign(64, 1);
  list.items[1].selected = 1;
  list.ToggleHotSpares(0, translate, ask, removed);
  EXPECT_EQ(removed.size(), 64u);
  EXPECT_EQ(list.items[1].display_kind, kKindHotSpare);
}

TEST(DiskArrayList, GeometryFollowsDrivesPerArray) {
  WizardState w;
  struct Case {
    int drives, visible, row_height;
  };
  for (const Case &c : {Case{8, 8, 25}, Case{16, 4, 49}}) {
    DiskArrayList list(w, c.drives);
    EXPECT_EQ(list.ArraysVisible(), c.visible);
    EXPECT_EQ(list.RowHeight(), c.row_height);
  }
}

// Two arrays of three drives on a 16-drive controller; the hit tests at
// the window's pixels.
TEST(DiskArrayList, HitTestsOnLabelsCellsAndSecondLines) {
  WizardState w;
  DiskArrayList list(w, 16);
  list.LoadFromController({{Drive(0, 0, 100, 0), Drive(0, 1, 100, 0), Drive(0, 2, 100, 0)},
                           {Drive(1, 0, 50, 0), Drive(1, 1, 80, 0), Drive(1, 2, 90, 0)}});
  EXPECT_EQ(w.ArraysAtLoad, 2);
  struct Case {
    int x, y, array, member;
  };
  for (const Case &c : {Case{10, 10, 0, kLabelMember}, Case{57, 1, 0, 0}, Case{137, 23, 0, 2}, Case{177, 10, -1, -1},
                        Case{60, 30, -1, -1}, Case{10, 54, 1, kLabelMember}, Case{100, 52, 1, 1}, Case{10, 120, -1, -1},
                        Case{400, 10, -1, -1}}) {
    const DiskArrayList::Hit hit = list.HitTestSelect(c.x, c.y);
    EXPECT_EQ(hit.array, c.array) << c.x << "," << c.y;
    EXPECT_EQ(hit.member, c.member) << c.x << "," << c.y;
  }
  int position = -1;
  EXPECT_EQ(list.HitTestDrop(10, 10, position), 0);
  EXPECT_EQ(position, 0); // the label inserts first
  EXPECT_EQ(list.HitTestDrop(60, 30, position), 0);
  EXPECT_EQ(position, 3); // a free cell on the second line appends
  EXPECT_EQ(list.HitTestDrop(97, 5, position), 0);
  EXPECT_EQ(position, 1);
  // Capacity shown is the smallest member times the count.
  EXPECT_EQ(list.arrays[1].smallest_size * list.arrays[1].member_count, 150u);
  EXPECT_EQ(list.LargestSmallestMember(), 100u);
  // A logical drive pressed on array 1 limits hits to its arrays.
  list.highlight[0] = 1;
  EXPECT_EQ(list.HitTestSelect(57, 1).array, -1);
  EXPECT_EQ(list.HitTestSelect(100, 52).array, 1);
}

TEST(DiskArrayList, FullArraysTakeNoDropAndScrollIsClamped) {
  WizardState w;
  DiskArrayList list(w, 8);
  std::vector<CDiskItem> eight;
  for (uint8_t t = 0; t < 8; ++t) eight.push_back(Drive(0, t, 10, 0));
  std::vector<std::vector<CDiskItem>> arrays(10, std::vector<CDiskItem>{Drive(1, 0, 10, 0)});
  arrays[0] = eight;
  list.LoadFromController(arrays);
  int position = 0;
  EXPECT_EQ(list.HitTestDrop(60, 5, position), -1);
  EXPECT_EQ(list.HitTestDrop(60, 30, position), 1);
  EXPECT_EQ(list.SetTop(5).position, 2);
  EXPECT_TRUE(list.SetTop(5).shown);
  EXPECT_EQ(list.Scroll(ScrollAction::kPageUp).position, 0);
  EXPECT_EQ(list.HitTestDrop(60, 30, position), 1);
  list.Scroll(ScrollAction::kLineDown);
  EXPECT_EQ(list.HitTestDrop(60, 30, position), 2); // row 1 under top 1
}

TEST(LogicalDriveList, ListsThirtyTwoAndDeletedOnesByNumber) {
  LogicalDriveList list;
  LogicalDriveTable entries{};
  for (int i = 0; i < 3; ++i) {
    entries[size_t(i)].number = uint32_t(i * 2);
    entries[size_t(i)].logical_size = 2048u * 100u;
  }
  entries[1].logical_size = 0;
  entries[1].delete_mark = 4;
  list.LoadFromEngine(entries, 2);
  ASSERT_EQ(list.count, 3);
  EXPECT_EQ(list.items[1].state, 4u);
  EXPECT_EQ(list.items[2].highlight, 1u);
  EXPECT_EQ(list.items[0].logical_size, 100u);
  for (int i = 3; i < 32; ++i) EXPECT_TRUE(list.Append(list.items[0]));
  EXPECT_FALSE(list.Append(list.items[0]));
  EXPECT_FALSE(list.InsertAt(0, entries[0], 1, 0, 1));
  list.DropLast();
  EXPECT_FALSE(list.InsertAt(33, entries[0], 1, 0, 1));
  ASSERT_TRUE(list.InsertAt(1, entries[2], 1, 3, 2));
  EXPECT_EQ(list.items[1].number, 4u);
  EXPECT_EQ(list.items[1].spans[0], 3);
  EXPECT_EQ(list.items[1].spans[1], 4);
  EXPECT_EQ(list.items[1].spans[2], kSpanEnd);
  EXPECT_EQ(list.items[2].state, 4u);
  list.Layout(17 * 5 + 3);
  EXPECT_EQ(list.Scroll(ScrollAction::kThumb, 99).position, 27);
  EXPECT_EQ(list.HitTest(20, 20), 28);
  EXPECT_EQ(list.HitTest(60, 20), -1);
}

// The page's logic on an engine with a controller of two arrays (drives
// 0:0-0:1 and 0:2-0:3) and three unused drives.
class DrivePage : public EngineTest {
protected:
  void Make(int mode, int max_drives = 8) {
    engine->SetEngineLimits(FsiLimits(2, 16));
    WizardState &w = engine->Wizard();
    w.wizard_mode = mode;
    w.ExistingArraysForAdd = 2;
    DiskArraysPorts ports;
    ports.enable_apply = [this](bool on) { applies.push_back(on); };
    ports.reset_logical_plan = [this] { ++plan_resets; };
    ports.load_controller_drives = [](LogicalDriveList &l) { l.count = 2; };
    ports.show_message = [this](const std::string &t) { messages.push_back(t); };
    ports.translate = [](const CDiskItem &d) { return uint16_t(d.channel * 16 + d.target); };
    ports.ask_larger_drives = [] { return true; };
    page = std::make_unique<DiskArraysLogic>(*engine, max_drives, 32, ports);
    page->arrays.LoadFromController({{Drive(0, 0, 100, 0), Drive(0, 1, 100, 0)},
                                     {Drive(0, 2, 100, 0), Drive(0, 3, 100, 0)}});
    page->arrays.AddEmptyArray();
    page->unused.items = {Drive(1, 0, 200), Drive(1, 1, 100), Drive(1, 2, 50)};
    page->unused.Layout(400, 16);
  }
  // Drags unused drive i (cells 40 apart from x = 3) to array row at x.
  void DragUnused(int i, int row, int x = 60) {
    page->Press(PageWindow::kUnused, 5 + 40 * i, 5);
    const int y = page->arrays.RowHeight() * row + 5;
    page->Release(PageWindow::kArrays, x, y, x, y, false);
  }
  int Members(int array) { return int(page->arrays.arrays[size_t(array)].member_count); }

  std::unique_ptr<DiskArraysLogic> page;
  std::vector<bool> applies;
  std::vector<std::string> messages;
  int plan_resets = 0;
};

TEST_F(DrivePage, DropsFollowTheMode) {
  struct Case {
    int mode;
    int row;
    bool taken;
  };
  for (const Case &c : {Case{kWizardNew, 0, true}, Case{kWizardNew, 2, true}, Case{kWizardEdit, 0, false},
                        Case{kWizardEdit, 2, true}, Case{kWizardAdd, 0, false}, Case{kWizardAdd, 2, true},
                        Case{kWizardOpenConfiguration, 1, true}, Case{kWizardExpandDetails, 2, false}}) {
    Make(c.mode);
    DragUnused(0, c.row);
    EXPECT_EQ(Members(c.row) == (c.row == 2 ? 1 : 3), c.taken) << c.mode << " row " << c.row;
    EXPECT_EQ(page->unused.items.size(), c.taken ? 2u : 3u) << c.mode;
    EXPECT_EQ(page->DragState, kDragNone);
  }
  // Edit: a drop on a new array sets the mark; after that, moves out of
  // the controller's arrays stay refused.
  Make(kWizardEdit);
  DragUnused(0, 2);
  EXPECT_EQ(engine->Wizard().NewArrayTargeted, 1);
  page->Press(PageWindow::kArrays, 60, 5);
  page->Release(PageWindow::kUnused, 5, 5, 10, 300, false);
  EXPECT_EQ(Members(0), 2);
  page->Press(PageWindow::kArrays, 60, 55);
  page->Release(PageWindow::kUnused, 5, 5, 10, 300, false);
  EXPECT_EQ(Members(2), 0);
}

TEST_F(DrivePage, SeveralDrivesKeepTheirOrderAndALabelDropInsertsFirst) {
  Make(kWizardNew);
  page->unused.items[0].selected = 1;
  page->unused.items[2].selected = 1;
  DragUnused(1, 0, 10); // onto array 0's label
  const CArrayItem &a = page->arrays.arrays[0];
  ASSERT_EQ(a.member_count, 5u);
  EXPECT_EQ(a.members[0].target, 0); // 1:0, 1:1, 1:2 in slot order, then the old members
  EXPECT_EQ(a.members[0].channel, 1);
  EXPECT_EQ(a.members[1].target, 1);
  EXPECT_EQ(a.members[2].target, 2);
  EXPECT_EQ(a.members[3].channel, 0);
  EXPECT_EQ(engine->DriveGroups()[0].count, 5);
  EXPECT_EQ(engine->DriveGroups()[0].devices[0], 16);
  EXPECT_EQ(engine->DriveGroups()[3].count, 0);
}

TEST_F(DrivePage, ChangingAnExistingArrayDropsThePlanANewOneKeepsIt) {
  Make(kWizardEdit);
  engine->Wizard().DeletedLogicalDrives = {5};
  DragUnused(0, 2);
  EXPECT_EQ(engine->Wizard().LdPageRefresh, 6);
  EXPECT_EQ(engine->Wizard().ExistingLogicalDriveCount, 2);
  EXPECT_TRUE(engine->Wizard().DeletedLogicalDrives.empty());
  EXPECT_EQ(plan_resets, 0);
  Make(kWizardNew);
  engine->LogicalDriveEntries()[0].physical_size = 999;
  DragUnused(0, 1);
  EXPECT_EQ(engine->Wizard().LdPageRefresh, 2);
  EXPECT_EQ(engine->Wizard().ArraysAtLoad, 0);
  EXPECT_EQ(engine->LogicalDriveEntries()[0].physical_size, 0u);
  EXPECT_EQ(plan_resets, 1);
  EXPECT_EQ(applies.back(), false);
}

// The emptied plan uses no disk: a free disk, a hot spare and an array's
// member all come back as unconfigured drives, whatever the usage marks of
// the controller's configuration say; a dead disk does not.
TEST_F(DrivePage, ClearAllReturnsEveryWorkingDiskAndEmptiesTheTables) {
  Make(kWizardNew);
  DeviceTables &dev = engine->Devices();
  dev.records[16] = Disk(2048 * 300, kDisplayDiskReady);
  dev.usage[16] = 0;
  dev.records[17] = Disk(2048 * 200, kDeviceStandby);
  dev.usage[17] = 0;
  dev.records[0] = Disk(2048 * 100, kDeviceOnline);
  dev.usage[0] = kDeviceOnline;
  dev.records[1] = Disk(2048 * 100, kDeviceDead);
  engine->Spares().count = 1;
  engine->DriveGroups()[0].count = 2;
  page->ClearAll();
  ASSERT_EQ(page->unused.items.size(), 3u);
  EXPECT_EQ(page->unused.items[0].size, 100u);
  EXPECT_EQ(page->unused.items[2].display_kind, kKindUnconfigured);
  EXPECT_EQ(page->unused.items[2].size, 200u);
  EXPECT_EQ(page->arrays.Count(), 1);
  EXPECT_EQ(engine->Spares().count, 0);
  EXPECT_EQ(engine->DriveGroups()[0].count, 0);
  EXPECT_EQ(engine->Wizard().LdPageRefresh, 2);
}

TEST(ExpansionFreeSize, RestripesParityDrivesIn64Bits) {
  std::vector<std::pair<uint32_t, uint32_t>> restriped;
  // RAID 5 on 3 drives of 0x60000000 blocks grown to 4: 2/3 x 4/3 of it.
  const std::vector<ControllerDriveSpan> drives = {{7, 0, 1, kRaid5, 3, 0xC0000000u}, {8, 1, 1, kRaid0, 2, 100}};
  EXPECT_EQ(ExpansionFreeSize(0x40000000u, 4, 0, drives, &restriped), 0x100000000ull - 0xAAAAAAAAull);
  ASSERT_EQ(restriped.size(), 1u);
  EXPECT_EQ(restriped[0], (std::pair<uint32_t, uint32_t>{7, 0xAAAAAAAAu}));
  // No divisor: the drive counts at its size.
  EXPECT_EQ(ExpansionFreeSize(1000, 1, 0, {{7, 0, 1, kRaid5, 3, 600}}), 400u);
  EXPECT_EQ(ExpansionFreeSize(1000, 2, 1, drives), 1900u);
}

TEST_F(DrivePage, ExpansionTakesSixDrivesOnTheChosenCandidate) {
  Make(kWizardCapacityExpansion, 16);
  ExpandArrayInfo &x = engine->Wizard().expand;
  x.candidate_count = 1;
  x.candidate_arrays[0] = 1;
  x.member_size[1] = 100 * 2048;
  x.member_count[1] = 2;
  page->controller_drives = {{3, 1, 1, kRaid5, 2, 100 * 2048}};
  page->unused.items.clear();
  for (uint8_t t = 0; t < 8; ++t) page->unused.items.push_back(Drive(1, t, 100 + t));
  page->unused.items.push_back(Drive(1, 9, 50));
  page->unused.Layout(600, 16);
  // Not a candidate, then too small: refused silently.
  DragUnused(0, 0, 60);
  EXPECT_EQ(x.chosen_array, kNoArray);
  DragUnused(8, 1, 60);
  EXPECT_EQ(x.chosen_array, kNoArray);
  page->unused.ClearSelections();
  for (int i = 0; i < 7; ++i) DragUnused(0, 1, 60);
  EXPECT_EQ(x.chosen_array, 1);
  EXPECT_EQ(x.new_drive_count, 6);
  EXPECT_EQ(Members(1), 8);
  EXPECT_EQ(messages, std::vector<std::string>{kTooManyExpansionDrives});
  EXPECT_EQ(page->unused.items.size(), 3u);
  EXPECT_EQ(engine->Wizard().ExpansionStarted, 1);
  EXPECT_EQ(engine->Wizard().LdPageRefresh, 7);
  // 100 MB x 8 members less the RAID 5 drive re-striped from 2 to 8 drives.
  EXPECT_EQ(x.free_size, 800u * 2048 - (1 * 100 * 2048 * 8 / 2 / 7));
  // Every added drive dragged back: nothing chosen, nothing free.
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    page->Press(PageWindow::kArrays, 57 + 5, 5 + 49 * 1); // drops on cell 0 put the drives first
    page->Release(PageWindow::kUnused, 5, 5, 10, 400, false);
  }
  EXPECT_EQ(x.new_drive_count, 0);
  EXPECT_EQ(x.chosen_array, kNoArray);
  EXPECT_EQ(x.free_size, 0u);
  EXPECT_EQ(engine->Wizard().ExpansionStarted, 0);
  EXPECT_EQ(Members(1), 2);
}

TEST_F(DrivePage, CapacityExpansionRefusesAnArrayWithTwoDrives) {
  Make(kWizardCapacityExpansion, 16);
  ExpandArrayInfo &x = engine->Wizard().expand;
  x.candidate_count = 1;
  x.candidate_arrays[0] = 0;
  page->controller_drives = {{0, 0, 1, kRaid5, 2, 100}, {1, 0, 1, kRaid5, 2, 100}};
  DragUnused(0, 0, 60);
  EXPECT_EQ(messages, std::vector<std::string>{kMultipleSpansText});
  EXPECT_EQ(Members(0), 2);
}

TEST_F(DrivePage, CommitKeepsTheRequestsCodeWithoutLogicalDrives) {
  Make(kWizardNew);
  ExpandArrayInfo &x = engine->Wizard().expand;
  x.new_drive_raid = 0x85;
  x.initialise = 1;
  page->PrepareCommit(0, true);
  EXPECT_EQ(x.new_drive_raid, 0x85);
  EXPECT_EQ(x.initialise, 1);
  LogicalDriveEntry &e = engine->LogicalDriveEntries()[0];
  e.raid = kRaid1;
  e.write_back = 1;
  e.logical_size = 2048;
  engine->LogicalDriveEntries()[1].logical_size = 77;
  page->PrepareCommit(1, true);
  EXPECT_EQ(x.new_drive_raid, 0x81);
  EXPECT_EQ(x.initialise, 0);
  EXPECT_EQ(engine->LogicalDriveEntries()[1].logical_size, 0u);
}

} // namespace
} // namespace enginetest

namespace enginetest {
namespace {

using namespace san;

TEST(LogDrvConfRules, CapacityBoxesConvertIn64BitsAndRefuseWhatIsNotANumber) {
  // 100 MB logical on RAID 5 over 3 drives takes 150 MB (66.67 % as a double).
  EXPECT_EQ(PhysicalForLogical(100, common::CapacityUtilization(kRaid5, 3)), 150u);
  EXPECT_EQ(LogicalForPhysical(150, common::CapacityUtilization(kRaid5, 3)), 100u);
  EXPECT_EQ(PhysicalForLogical(3000000, 50.0), 6000000u); // past 32 bits of blocks, still exact
  EXPECT_EQ(PhysicalForLogical(5, 0.0), 0u);
  for (const char *bad : {"", "-5", "12a", " 5", "1.5", "99999999999999999999"})
    EXPECT_FALSE(ParseCapacityBox(bad).has_value()) << bad;
  EXPECT_EQ(ParseCapacityBox("0042").value(), 42u);
}

class LogDrvConf : public EngineTest {
protected:
  LogDrvConfLogic &Make(int mode) {
    engine->SetEngineLimits(FsiLimits(2, 16));
    engine->Wizard().wizard_mode = mode;
    LogDrvConfPorts ports;
    ports.enable_apply = [this](bool on) { applies.push_back(on); };
    logic = std::make_unique<LogDrvConfLogic>(*engine, 32, ports);
    logic->stripe_table = {8, 16, 32, 64};
    return *logic;
  }
  std::unique_ptr<LogDrvConfLogic> logic;
  std::vector<bool> applies;
};

TEST_F(LogDrvConf, InvalidCapacitiesAreRefusedBeforeTheEngineSeesThem) {
  LogDrvConfLogic &l = Make(kWizardNew);
  engine->LogicalDriveEntries()[0].physical_size = 1000u << 11; // 1000 MB free
  struct Case {
    const char *logical, *physical;
  };
  for (const Case &c : {Case{"abc", "100"}, Case{"0", "100"}, Case{"50", "0"}, Case{"-5", "10"}, Case{"500", "1001"},
                        Case{"10", "-1"}})
    EXPECT_FALSE(l.AddDrive(c.logical, c.physical, kRaid5, false, false, 0)) << c.logical << " " << c.physical;
  EXPECT_EQ(l.count, 0);
  EXPECT_EQ(engine->LogicalDriveEntries()[0].logical_size, 0u);
  // Past the 32-bit block range even when the free space says more.
  engine->LogicalDriveEntries()[0].physical_size = 0xFFFFF800u;
  EXPECT_FALSE(l.AddDrive("3000000", "2097152", kRaid0, false, false, 0));
}

TEST_F(LogDrvConf, EditDeleteRecordsTheDrivesNumberAndTheListScrollsFromTheNinth) {
  LogDrvConfLogic &l = Make(kWizardEdit);
  LogicalDriveTable &entries = engine->LogicalDriveEntries();
  const uint32_t numbers[] = {0, 2, 5};
  for (int i = 0; i < 3; ++i) {
    entries[size_t(i)].number = numbers[i];
    entries[size_t(i)].logical_size = entries[size_t(i)].physical_size = 100u << 11;
  }
  l.count = 3;
  engine->Wizard().ExistingLogicalDriveCount = 3;
  l.DeleteDrive();
  EXPECT_EQ(engine->Wizard().DeletedLogicalDrives, std::vector<uint32_t>{5});
  EXPECT_EQ(engine->Wizard().ExistingLogicalDriveCount, 2);
  EXPECT_EQ(entries[2].logical_size, 0u);
  EXPECT_EQ(LowestFreeDriveNumber(entries), 1u);
  l.count = 8;
  EXPECT_FALSE(l.ShowRows().shown);
  l.count = 9;
  const ScrollBarState bar = l.ShowRows();
  EXPECT_TRUE(bar.shown);
  EXPECT_EQ(bar.maximum, 1);
  EXPECT_EQ(l.top, 1);
  // Add Logical Drives: the controller's drives cannot be deleted.
  engine->Wizard().wizard_mode = kWizardAdd;
  engine->Wizard().ExistingLogicalDriveCount = 9;
  EXPECT_FALSE(l.DeleteEnabled());
  EXPECT_FALSE(l.DeleteDrivesEnabled());
}

TEST(DeleteLogDrvList, MarksTheLastDriveAndKeepsTotals) {
  LogicalDriveTable entries{};
  for (int i = 0; i < 4; ++i) {
    entries[size_t(i)].number = uint32_t(10 + i);
    entries[size_t(i)].logical_size = uint32_t(100 * (i + 1)) << 11;
    entries[size_t(i)].physical_size = uint32_t(200 * (i + 1)) << 11;
  }
  entries[1].delete_mark = 4; // already deleted: no row
  DeleteLogDrvList list(entries, 4);
  ASSERT_EQ(list.rows.size(), 3u);
  EXPECT_EQ(list.rows[1].number, 12u);
  EXPECT_EQ(list.rows[2].mark, 0) << "row count - 1 does not exist";
  list.Toggle(2);
  list.Toggle(0);
  EXPECT_EQ(list.drives, 2);
  EXPECT_EQ(list.logical_mb, 500u);
  EXPECT_EQ(list.physical_mb, 1000u);
  list.Toggle(0);
  EXPECT_EQ(list.drives, 1);
  EXPECT_EQ(list.logical_mb, 400u);
  list.Apply(entries);
  EXPECT_EQ(entries[3].delete_mark, 4u);
  EXPECT_EQ(entries[0].delete_mark, 0u);
  entries[2].delete_mark = 5; // the list stops at a removed entry
  EXPECT_EQ(DeleteLogDrvList(entries, 4).rows.size(), 1u);
  EXPECT_EQ(DeleteLogDrvList(entries, 4).rows[0].mark, 0);
  LogicalDriveTable plain{};
  plain[0].logical_size = plain[1].logical_size = 2048;
  EXPECT_EQ(DeleteLogDrvList(plain, 2).rows[1].mark, 1) << "the last drive marked at opening";
}

} // namespace
} // namespace enginetest

namespace enginetest {
namespace {

using namespace san;

constexpr uint32_t kMb = 2048;

// One array of four 1000 MB drives holding logical drives 0, 2 and 5 of
// 100 MB per drive each, one after the other; the rest is free.
class RndPage : public EngineTest {
protected:
  void SetUp() override {
    engine->SetEngineLimits(FsiLimits(2, 16));
    engine->Wizard().wizard_mode = kWizardEdit;
    CArrayItem array;
    array.array_number = 0;
    for (uint8_t t = 0; t < 4; ++t) {
      CDiskItem &m = array.members[t];
      m.present = 1;
      m.target = t;
      m.size = 1000;
      ++array.member_count;
    }
    arrays = {array};
    ConfigModel &model = engine->WorkingModel();
    model = ConfigModel{};
    const uint32_t numbers[] = {0, 2, 5};
    LogicalDriveTable &entries = engine->LogicalDriveEntries();
    for (int i = 0; i < 3; ++i) {
      std::vector<Piece> arms;
      for (uint8_t t = 0; t < 4; ++t) arms.push_back({0, t, uint32_t(i) * 100 * kMb, 100 * kMb});
      AddDrive(model, uint8_t(numbers[i]), kRaid5, {arms});
      entries[size_t(i)].number = numbers[i];
      entries[size_t(i)].raid = kRaid5;
      entries[size_t(i)].physical_size = 400 * kMb;
      entries[size_t(i)].logical_size = 300 * kMb;
    }
    for (uint8_t t = 0; t < 4; ++t) Describe(model, t, 1000 * kMb);
    page = std::make_unique<LogDrvConfRndLogic>(*engine, false);
    page->BuildMap(arrays, false);
    page->count = 3;
    list.LoadFromEngine(entries, 3);
  }
  // The entry shown at row (the list is short: top stays 0).
  int RowOfNumber(uint32_t number) {
    for (int r = 0; r < 8; ++r) {
      const auto v = page->Row(r);
      if (v.shown && v.drive && v.number == number) return r;
    }
    return -1;
  }
  ArrayItemList arrays;
  std::unique_ptr<LogDrvConfRndLogic> page;
  LogicalDriveList list;
};

TEST(RndRules, RaidLevelsFollowTheDriveCount) {
  EXPECT_EQ(RaidCodesForDrives(1), std::vector<uint8_t>{kRaidJbod});
  EXPECT_EQ(RaidCodesForDrives(2), (std::vector<uint8_t>{kRaid0, kRaid1}));
  EXPECT_EQ(RaidCodesForDrives(4), (std::vector<uint8_t>{kRaid0, kRaid3, kRaid5, kRaid0Plus1}));
}

TEST_F(RndPage, AddsIntoTheChosenFreeSpaceRoundedToWholeUnitsOnEveryDrive) {
  ASSERT_EQ(page->map.GetEntryCount(), 4);
  EXPECT_EQ(page->Row(3).drive, false);
  EXPECT_EQ(page->Row(3).physical_mb, 2800u);
  EXPECT_EQ(page->Row(0).logical_mb, 300u);
  EXPECT_TRUE(page->Select(3));
  const LogDrvConfRndLogic::EditRow edit = page->Edit();
  ASSERT_TRUE(edit.enabled);
  EXPECT_EQ(edit.numbers.front(), 1u);
  EXPECT_EQ(edit.raids.size(), 4u);
  // 101 MB physical on RAID 5 over 4 drives: 3/4 of it logical; the
  // physical size takes whole 4096-block units on each of the 4 drives.
  EXPECT_EQ(page->PhysicalBoxLeft("101", kRaid5).value(), LogicalFromPhysicalSize(101, 4, kRaid5));
  for (const char *bad : {"-8", "2097152", "0"})
    EXPECT_FALSE(page->AddDrive("1", bad, 1, kRaid5, false, false, 0, list, {8, 16, 32, 64})) << bad;
  EXPECT_FALSE(page->AddDrive("2097152", "3000", 1, kRaid5, false, false, 0, list, {8, 16, 32, 64}));
  ASSERT_TRUE(page->AddDrive("75", "101", 1, kRaid5, true, false, 0, list, {8, 16, 32, 64}));
  EXPECT_EQ(page->count, 4);
  const LogicalDriveEntry &e = engine->LogicalDriveEntries()[1]; // sorted by number
  EXPECT_EQ(e.number, 1u);
  EXPECT_EQ(e.physical_size % (4096 * 4), 0u);
  EXPECT_GE(e.physical_size, 101 * kMb);
  EXPECT_EQ(e.logical_size, e.physical_size / 4 * 3);
  EXPECT_EQ(list.count, 4);
  EXPECT_EQ(list.items[1].number, 1u);
  EXPECT_EQ(engine->Wizard().ArraysPageRefresh, 5);
  EXPECT_FALSE(page->HasSelection());
}

TEST_F(RndPage, AMiddleDeleteMergesFreesTheNumberAndRecordsIt) {
  ASSERT_TRUE(page->Select(RowOfNumber(2)));
  page->DeleteDrive(list);
  EXPECT_EQ(engine->Wizard().DeletedLogicalDrives, std::vector<uint32_t>{2});
  EXPECT_EQ(page->count, 2);
  EXPECT_EQ(list.count, 2);
  // The controller's drive 5 keeps its place: a gap opens before it.
  EXPECT_EQ(page->map.GetEntryCount(), 4);
  EXPECT_EQ(RowOfNumber(5), 2);
  EXPECT_FALSE(page->Row(1).drive);
  EXPECT_TRUE(page->Select(1));
  EXPECT_EQ(page->Edit().physical_mb, 400u);
  EXPECT_EQ(page->Edit().numbers[1], 2u) << "number 2 is free again";
  // Deleting 5 as well merges the gap with the free space after it.
  ASSERT_TRUE(page->Select(RowOfNumber(5)));
  page->DeleteDrive(list);
  EXPECT_EQ(page->map.GetEntryCount(), 2);
  EXPECT_EQ(page->Row(1).physical_mb, 3600u);
  // Add Logical Drives: the controller's drives cannot be selected.
  engine->Wizard().wizard_mode = kWizardAdd;
  EXPECT_FALSE(page->Select(RowOfNumber(0)));
}

TEST_F(RndPage, ClearAllTakesThePlannedDrivesFirstAndTinyFreeSpaceIsNotSelectable) {
  ASSERT_TRUE(page->Select(3));
  ASSERT_TRUE(page->AddDrive("75", "101", 1, kRaid5, false, false, 0, list, {8, 16, 32, 64}));
  page->ClearAll(list);
  EXPECT_EQ(page->count, 0);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(engine->Wizard().DeletedLogicalDrives, (std::vector<uint32_t>{0, 2, 5}));
  EXPECT_EQ(page->map.CountExtentsOfKind(kExtentExisting) + page->map.CountExtentsOfKind(kExtentNew), 0u);
  // A free piece of less than 4096 blocks per drive.
  arrays[0].members[0].size = arrays[0].members[1].size = arrays[0].members[2].size = arrays[0].members[3].size = 301;
  engine->LogicalDriveEntries() = {};
  page->count = 0;
  page->BuildMap(arrays, false); // the working model still has 0, 2 and 5: 1 MB per drive stays free
  const int free_row = page->map.GetEntryCount() - 1;
  EXPECT_FALSE(page->Row(free_row).drive);
  EXPECT_FALSE(page->Select(free_row));
}

TEST_F(RndPage, WriteCacheBoxesAreRecordedForTheCommit) {
  page->SetWriteBack(RowOfNumber(5), true);
  EXPECT_EQ(engine->Wizard().WriteCacheChanged, 1);
  EXPECT_EQ(engine->Wizard().WriteBackChangeMask, 1u << 5);
  EXPECT_EQ(engine->LogicalDriveEntries()[2].write_back, 1);
}

} // namespace
} // namespace enginetest
