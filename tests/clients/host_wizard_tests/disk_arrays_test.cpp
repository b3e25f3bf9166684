// The Disk Arrays page without its panes: the band and pane geometry, the
// hit tests, and tables of synthetic mouse and key steps checked on the
// configuration editor and the expansion record, per wizard mode.
#include <gtest/gtest.h>

#include "clients/host/engine/disk_arrays_editing.h"
#include "clients/host/engine/wizard_modes.h"
#include "tests/clients/host_config_tests/editor_fixture.h"

namespace {

using namespace host;
using hostconfig::EditorTest;

constexpr uint32_t kDriveBlocks = 1000 * kBlocksPerMb; // each of the eight drives

TEST(DiskArrayGeometryTest, BandsFollowTheFirmwareAndTheDriveLimit) {
  struct Case {
    bool newer;
    int limit;
    int per_row, rows, per_view, band, slots;
  };
  for (const Case &c : {Case{true, 16, 10, 2, 4, 49, 20}, Case{false, 8, 8, 1, 8, 25, 8},
                        Case{false, 16, 8, 2, 4, 49, 16}, Case{true, 8, 10, 1, 8, 25, 12}}) {
    const DiskArrayGeometry g(c.newer, c.limit);
    EXPECT_EQ(g.drives_per_row, c.per_row) << c.newer << " " << c.limit;
    EXPECT_EQ(g.rows_per_array, c.rows) << c.newer << " " << c.limit;
    EXPECT_EQ(g.arrays_per_view, c.per_view) << c.newer << " " << c.limit;
    EXPECT_EQ(g.band_height, c.band) << c.newer << " " << c.limit;
    EXPECT_EQ(g.slots, c.slots) << c.newer << " " << c.limit;
    // The scroll range: arrays beyond one view.
    EXPECT_EQ(g.LastFirstArray(c.per_view), 0);
    EXPECT_EQ(g.LastFirstArray(c.per_view + 3), 3);
  }
  // Slot 10 of a newer band starts its second row at the left.
  const DiskArrayGeometry g(true, 16);
  EXPECT_EQ(g.Slot(50, 10), (PaneRect{57, 74, 97, 98}));
  EXPECT_EQ(g.Slot(50, 19), (PaneRect{417, 74, 457, 98}));
}

TEST(DiskArrayGeometryTest, UnusedPaneRowsAndScrollRange) {
  struct Case {
    int width, count;
    int per_row, visible, last_row;
    bool bar;
  };
  // 400 wide less a 16-pixel bar and 2: (382 - 3) / 40 = 9 drives a row.
  for (const Case &c : {Case{400, 18, 9, 18, 0, false}, Case{400, 19, 9, 18, 1, true}, Case{400, 40, 9, 18, 3, true},
                        Case{60, 5, 1, 2, 3, true}, Case{10, 0, 1, 2, 0, false}}) {
    const UnusedPaneGeometry g(c.width, 16, c.count);
    EXPECT_EQ(g.drives_per_row, c.per_row) << c.width << " " << c.count;
    EXPECT_EQ(g.visible, c.visible) << c.width << " " << c.count;
    EXPECT_EQ(g.last_row, c.last_row) << c.width << " " << c.count;
    EXPECT_EQ(g.bar, c.bar) << c.width << " " << c.count;
  }
  EXPECT_EQ(LogicalRowsVisible(181), 10);
  EXPECT_EQ(LogicalLastFirstRow(12, 181), 2);
  EXPECT_EQ(LogicalLastFirstRow(10, 181), 0);
  EXPECT_EQ(ClampScroll(-1, 3), 0);
  EXPECT_EQ(ClampScroll(5, 3), 3);
}

// The editor of a new-interface controller with firmware 7.00 (or 6.00)
// and eight 1000 MB drives on channel 0, the page's logic over it.
class DiskArrays : public EditorTest {
protected:
  void Start(int mode, bool newer = true, int existing = 0) {
    if (!newer) Describe(0x600, true);
    view.newer_than_609 = newer ? 1 : 0;
    wizard.mode = mode;
    for (int t = 0; t < 8; ++t) {
      Disk(t, kDriveBlocks);
      ViewDrive(0, t, 1000);
    }
    DiskArraysContext ctx;
    ctx.newer = newer;
    ctx.existing_arrays = existing;
    ctx.array_limit = 64;
    ctx.clear_device_tag = [this](int channel, int target) { cleared_tags.push_back(channel * 16 + target); };
    page = std::make_unique<DiskArraysEditing>(editor, wizard, sheet, &boxes, ctx);
    page->ClearAll();
    LayOut();
  }
  void LayOut() {
    LayOutArrays(editor, page->Geometry(), page->first_array);
    LayOutUnusedDrives(editor, UnusedPaneGeometry(634, 16, int(editor.available.size())), 0);
  }
  // The centre of unused drive i, of drive k of array a, of array a's label
  // and of its member area's free end.
  static std::pair<int, int> Centre(const PaneRect &r) { return {(r[0] + r[2]) / 2, (r[1] + r[3]) / 2}; }
  std::pair<int, int> Unused(size_t i) { return Centre(editor.available[i]->hit); }
  std::pair<int, int> Member(int a, int k) { return Centre(editor.GetDriveGroup(a)->GetDrive(k)->hit); }
  std::pair<int, int> Label(int a) { return Centre(editor.GetDriveGroup(a)->label); }
  std::pair<int, int> FreeEnd(int a) {
    const PaneRect &r = editor.GetDriveGroup(a)->member_area;
    return {r[2] - 5, r[3] - 5};
  }
  void Click(DiskArraysPane pane, std::pair<int, int> at, bool ctrl = false) {
    page->Press(pane, at.first, at.second);
    page->Release(pane, at.first, at.second, ctrl);
    LayOut();
  }
  void Drag(DiskArraysPane from, std::pair<int, int> a, DiskArraysPane to, std::pair<int, int> b) {
    page->Press(from, a.first, a.second);
    page->Release(to, b.first, b.second, false);
    LayOut();
  }
  std::vector<int> Targets(int a) {
    std::vector<int> t;
    const CArrayItem *array = editor.GetDriveGroup(a);
    for (int k = 0; array && k < array->GetDriveCount(); ++k) t.push_back(array->GetDrive(k)->target);
    return t;
  }
  std::vector<int> UnusedTargets() {
    std::vector<int> t;
    for (const auto &d : editor.available) t.push_back(d->target);
    return t;
  }

  DiskArraysSheetValues sheet;
  std::unique_ptr<DiskArraysEditing> page;
  std::vector<int> cleared_tags;
};

using P = DiskArraysPane;

TEST_F(DiskArrays, HitTestsFindLabelsDrivesAndDropPositions) {
  Start(kWizardNewManual);
  Drag(P::kUnused, Unused(0), P::kArrays, FreeEnd(0));
  Drag(P::kUnused, Unused(0), P::kArrays, FreeEnd(0));
  page->AddArray();
  LayOut();
  Drag(P::kUnused, Unused(0), P::kArrays, FreeEnd(1));
  ASSERT_EQ(Targets(0), (std::vector<int>{0, 1}));
  ASSERT_EQ(Targets(1), (std::vector<int>{2}));

  const auto [lx, ly] = Label(1);
  EXPECT_EQ(HitTestArrays(editor, lx, ly).drive, kHitLabel);
  EXPECT_EQ(HitTestArrays(editor, lx, ly).array, 1);
  const auto [mx, my] = Member(0, 1);
  const ArrayHit hit = HitTestArrays(editor, mx, my);
  EXPECT_EQ(hit, (ArrayHit{1, 0, Inflated(editor.GetDriveGroup(0)->GetDrive(1)->hit, 1)}));
  EXPECT_EQ(HitTestArrays(editor, 600, 5).array, -1);

  // A drop on a drive goes before it, elsewhere in the band after the last.
  EXPECT_EQ(ArrayAt(editor, mx, my, kWizardNewManual, 0), (DropTarget{0, 1}));
  const auto [ex, ey] = FreeEnd(0);
  EXPECT_EQ(ArrayAt(editor, ex, ey, kWizardNewManual, 0), (DropTarget{0, 2}));
  // Adding logical drives: the arrays the controller had take no drives.
  EXPECT_EQ(ArrayAt(editor, ex, ey, kWizardAddLogicalDrives, 1).array, -1);
  const auto [fx, fy] = FreeEnd(1);
  EXPECT_EQ(ArrayAt(editor, fx, fy, kWizardAddLogicalDrives, 1), (DropTarget{1, 1}));
  EXPECT_EQ(HitTestUnused(editor, 1, 1), -1);
  EXPECT_EQ(HitTestUnused(editor, Unused(2).first, Unused(2).second), 2);
}

TEST_F(DiskArrays, DragsMoveDrivesBetweenTheUnusedPaneAndTheArrays) {
  Start(kWizardNewManual);
  ASSERT_EQ(UnusedTargets(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  // Three drives selected with Ctrl; dragging one of them takes all three in list order.
  Click(P::kUnused, Unused(4));
  Click(P::kUnused, Unused(1), true);
  Drag(P::kUnused, Unused(2), P::kArrays, FreeEnd(0));
  EXPECT_EQ(Targets(0), (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(UnusedTargets(), (std::vector<int>{0, 3, 5, 6, 7}));
  for (int k = 0; k < 3; ++k) EXPECT_EQ(editor.GetDriveGroup(0)->GetDrive(k)->state, kDriveOnline);
  EXPECT_EQ(sheet.added_drives, 3);
  EXPECT_FALSE(page->apply_enabled);
  EXPECT_EQ(page->DragState(), kDragNone);
  // The dragged drive left the pane: no sunken frame stays where it was.
  EXPECT_EQ(page->pressed_unused, -1);
  EXPECT_EQ(page->pressed_frame, PaneRect{});

  // A member dragged back becomes unconfigured, in slot order.
  Drag(P::kArrays, Member(0, 1), P::kUnused, {5, 5});
  EXPECT_EQ(Targets(0), (std::vector<int>{1, 4}));
  EXPECT_EQ(UnusedTargets(), (std::vector<int>{0, 2, 3, 5, 6, 7}));
  EXPECT_EQ(editor.available[1]->state, kDriveUnconfigured);
  EXPECT_EQ(sheet.added_drives, 2);

  // A member onto another array; an empty source array goes.
  page->AddArray();
  LayOut();
  Drag(P::kUnused, Unused(0), P::kArrays, FreeEnd(1));
  Click(P::kArrays, Member(1, 0)); // the focus array
  Drag(P::kArrays, Member(1, 0), P::kArrays, FreeEnd(0));
  EXPECT_EQ(Targets(0), (std::vector<int>{1, 4, 0}));
  EXPECT_EQ(editor.GetDriveGroupCount(), 1);

  // A click on a label selects the array and all its drives; Delete gives them back.
  Click(P::kArrays, Label(0));
  EXPECT_EQ(page->selected_array, 0);
  EXPECT_TRUE(page->HandleKey(DiskArraysKey::kDelete));
  LayOut();
  EXPECT_EQ(editor.GetDriveGroupCount(), 0);
  EXPECT_EQ(UnusedTargets(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(sheet.added_drives, 0);
}

TEST_F(DiskArrays, PressesAndKeysDoNothingInReadOnlyModes) {
  for (int mode : {5, 7, 9, kWizardDetailsExpansion}) {
    Start(kWizardNewManual);
    wizard.mode = mode;
    Drag(P::kUnused, Unused(0), P::kArrays, FreeEnd(0));
    EXPECT_EQ(Targets(0), std::vector<int>{}) << mode;
    EXPECT_FALSE(page->HandleKey(DiskArraysKey::kInsert)) << mode;
    EXPECT_EQ(editor.available.size(), 8u) << mode;
  }
}

TEST_F(DiskArrays, KeysMoveTheFocusAndInsertSelectedDrives) {
  Start(kWizardNewManual);
  page->unused_per_row = 5;
  EXPECT_TRUE(page->HandleKey(DiskArraysKey::kAltU));
  EXPECT_EQ(page->unused_focus, 0);
  EXPECT_TRUE(page->HandleKey(DiskArraysKey::kLeft)); // wraps to the last drive
  EXPECT_EQ(page->unused_focus, 7);
  EXPECT_TRUE(page->HandleKey(DiskArraysKey::kDown)); // one row: 7 + 5 wraps to 4
  EXPECT_EQ(page->unused_focus, 4);
  page->HandleKey(DiskArraysKey::kSpace);
  page->HandleKey(DiskArraysKey::kRight);
  page->HandleKey(DiskArraysKey::kSpace);
  // Insert without a focus array: the (empty) last array takes them.
  page->HandleKey(DiskArraysKey::kInsert);
  LayOut();
  EXPECT_EQ(Targets(0), (std::vector<int>{4, 5}));
  // A second array, then Up and Down wrap between the arrays.
  Click(P::kUnused, Unused(0));
  page->focus_pane = P::kUnused;
  page->HandleKey(DiskArraysKey::kInsert);
  LayOut();
  ASSERT_EQ(editor.GetDriveGroupCount(), 2);
  EXPECT_EQ(Targets(1), (std::vector<int>{0}));
  EXPECT_TRUE(page->HandleKey(DiskArraysKey::kAltD));
  EXPECT_EQ(page->focus_array, 0);
  page->HandleKey(DiskArraysKey::kRight);
  EXPECT_EQ(page->focus_drive, 1);
  page->HandleKey(DiskArraysKey::kDown); // keeps the position, limited to the last drive
  EXPECT_EQ(page->focus_array, 1);
  EXPECT_EQ(page->focus_drive, 0);
  page->HandleKey(DiskArraysKey::kDown);
  EXPECT_EQ(page->focus_array, 0);
}

TEST_F(DiskArrays, AltDInModeTwoFindsOnlyNewArrays) {
  Start(kWizardNewManual, true, 1);
  Drag(P::kUnused, Unused(0), P::kArrays, FreeEnd(0));
  wizard.mode = kWizardAddLogicalDrives;
  page->focus_array = -1;
  EXPECT_TRUE(page->HandleKey(DiskArraysKey::kAltD));
  EXPECT_EQ(page->focus_array, -1);
  // The existing array takes no drop either.
  Drag(P::kUnused, Unused(0), P::kArrays, FreeEnd(0));
  EXPECT_EQ(Targets(0), (std::vector<int>{0}));
}

TEST_F(DiskArrays, MakeSpareAsksAboutASmallSpare) {
  Start(kWizardNewManual);
  // A 500 MB drive beside the 1000 MB members.
  editor.available.back()->size = 500;
  Click(P::kUnused, Unused(0));
  Click(P::kUnused, Unused(1), true);
  Drag(P::kUnused, Unused(0), P::kArrays, FreeEnd(0));
  Click(P::kUnused, Unused(5));
  EXPECT_TRUE(page->make_spare_enabled);
  EXPECT_EQ(page->make_spare_text, kMakeSpareText);
  boxes.ExpectBox(kSmallSpareQuestion, plat::IDCANCEL);
  page->MakeSpare();
  EXPECT_EQ(editor.available[5]->state, kDriveUnconfigured);
  Click(P::kUnused, Unused(5));
  boxes.ExpectBox(kSmallSpareQuestion, plat::IDOK);
  page->MakeSpare();
  EXPECT_EQ(editor.available[5]->state, kDriveHotSpare);
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(sheet.spares_changed, 1);
  EXPECT_TRUE(page->apply_enabled);

  // A spare and an unconfigured drive together: the button is off.
  Click(P::kUnused, Unused(5));
  EXPECT_EQ(page->make_spare_text, kRemoveSpareText);
  Click(P::kUnused, Unused(0), true);
  EXPECT_FALSE(page->make_spare_enabled);
  // Remove Spare over the spare alone clears its device tag.
  Click(P::kUnused, Unused(5));
  page->MakeSpare();
  EXPECT_EQ(editor.available[5]->state, kDriveUnconfigured);
  EXPECT_EQ(cleared_tags, (std::vector<int>{7}));
}

TEST_F(DiskArrays, SparesDraggedIntoArraysByFirmware) {
  struct Case {
    bool newer;
    int32_t state_in_array;
    int32_t state_back;
  };
  for (const Case &c : {Case{true, kDriveHotSpare, kDriveHotSpare}, Case{false, kDriveOnline, kDriveUnconfigured}}) {
    Start(kWizardNewManual, c.newer);
    Click(P::kUnused, Unused(0));
    Click(P::kUnused, Unused(1), true);
    Drag(P::kUnused, Unused(0), P::kArrays, FreeEnd(0));
    editor.available[0]->state = kDriveHotSpare;
    Drag(P::kUnused, Unused(0), P::kArrays, FreeEnd(0));
    ASSERT_EQ(Targets(0).size(), 3u) << c.newer;
    EXPECT_EQ(editor.GetDriveGroup(0)->GetDrive(2)->state, c.state_in_array) << c.newer;
    Drag(P::kArrays, Member(0, 2), P::kUnused, {5, 5});
    EXPECT_EQ(editor.available[0]->state, c.state_back) << c.newer;
    EXPECT_EQ(editor.available[0]->dedicated, 0) << c.newer;
  }
}

// Expansion: pci0-like arrays read as arrays 0 and 1 (members 0-2 and 3-4).
class DiskArraysExpansion : public DiskArrays {
protected:
  void StartExpansion(int mode) {
    Start(kWizardNewManual, mode == kWizardExpandArray);
    Click(P::kUnused, Unused(0));
    Click(P::kUnused, Unused(1), true);
    Click(P::kUnused, Unused(2), true);
    Drag(P::kUnused, Unused(0), P::kArrays, FreeEnd(0));
    page->AddArray();
    LayOut();
    Click(P::kUnused, Unused(0));
    Click(P::kUnused, Unused(1), true);
    Drag(P::kUnused, Unused(0), P::kArrays, FreeEnd(1));
    // Now the arrays are as read; the page starts over in the mode.
    wizard.mode = mode;
    sheet = {};
    ExpandArrayInfo &x = wizard.expand;
    x.expandable_count = 2;
    x.expandable_arrays = {0, 1};
    x.member_size[0] = x.member_size[1] = kDriveBlocks;
    x.member_count[0] = 3;
    x.member_count[1] = 2;
    x.target_array = kNoTargetArray;
    x.added_count = 0;
    wizard.expansion_started = mode == kWizardExpandArray;
    DiskArraysContext ctx;
    ctx.newer = mode == kWizardExpandArray;
    ctx.spans = {{1, 3, 5, 2000 * kBlocksPerMb, 0}};
    page = std::make_unique<DiskArraysEditing>(editor, wizard, sheet, &boxes, ctx);
    for (int i = 0; i < editor.GetDriveGroupCount(); ++i) editor.GetDriveGroup(i)->exists = 1;
    LayOut();
  }
};

TEST_F(DiskArraysExpansion, TheFirstDropChoosesTheTarget) {
  for (int mode : {kWizardExpandOld, kWizardExpandArray}) {
    StartExpansion(mode);
    EXPECT_TRUE(page->expansion);
    EXPECT_FALSE(page->apply_enabled);
    Drag(P::kUnused, Unused(0), P::kArrays, FreeEnd(0));
    EXPECT_EQ(Targets(0), (std::vector<int>{0, 1, 2, 5})) << mode;
    EXPECT_EQ(editor.GetDriveGroup(0)->GetDrive(3)->state, kDriveBeingAdded) << mode;
    const ExpandArrayInfo &x = wizard.expand;
    EXPECT_EQ(x.target_array, 0) << mode;
    EXPECT_EQ(x.added_count, 1u) << mode;
    EXPECT_EQ(x.added_slots[0], 5) << mode;
    EXPECT_EQ(x.resulting_count, 4u) << mode;
    // 4 x 1000 MB less the RAID 5 of 2000 MB over 3 drives spread over 4.
    EXPECT_EQ(x.expansion_capacity, 4 * kDriveBlocks - uint32_t(uint64_t(2) * 2000 * kBlocksPerMb * 4 / 3 / 3))
        << mode;
    EXPECT_TRUE(page->apply_enabled) << mode;
    EXPECT_EQ(wizard.expansion_started, 1) << mode;
    EXPECT_EQ(sheet.array_expanding, 0) << mode;
    // Another array is refused; the array's own drives cannot leave.
    Drag(P::kUnused, Unused(0), P::kArrays, FreeEnd(1));
    EXPECT_EQ(Targets(1), (std::vector<int>{3, 4})) << mode;
    Drag(P::kArrays, Member(0, 0), P::kUnused, {5, 5});
    EXPECT_EQ(Targets(0).size(), 4u) << mode;
    // The added drive goes back: no target, Apply off.
    Drag(P::kArrays, Member(0, 3), P::kUnused, {5, 5});
    EXPECT_EQ(Targets(0), (std::vector<int>{0, 1, 2})) << mode;
    EXPECT_EQ(x.target_array, kNoTargetArray) << mode;
    EXPECT_EQ(x.added_count, 0u) << mode;
    EXPECT_EQ(x.expansion_capacity, 0u) << mode;
    EXPECT_FALSE(page->apply_enabled) << mode;
    EXPECT_EQ(sheet.array_expanding, -1) << mode;
  }
}

TEST_F(DiskArraysExpansion, RefusedDrops) {
  struct Case {
    int mode;
    const char *what;
    std::function<void()> change;
  };
  const Case cases[] = {
      {kWizardExpandArray, "a drive smaller than the members",
       [this] { editor.available[0]->size = 999; }},
      {kWizardExpandOld, "an array outside the expandable list",
       [this] { wizard.expand.expandable_count = 1, wizard.expand.expandable_arrays[0] = 1; }},
      {kWizardExpandArray, "an array numbered 8 or more",
       [this] { editor.GetDriveGroup(0)->number = 8; }},
  };
  for (const Case &c : cases) {
    StartExpansion(c.mode);
    c.change();
    Drag(P::kUnused, Unused(0), P::kArrays, FreeEnd(0));
    EXPECT_EQ(Targets(0).size(), 3u) << c.what;
    EXPECT_EQ(editor.available.size(), 3u) << c.what;
    EXPECT_EQ(editor.available[0]->state, kDriveUnconfigured) << c.what;
    EXPECT_EQ(wizard.expand.target_array, kNoTargetArray) << c.what;
  }
}

TEST_F(DiskArrays, RemovingADriveWhoseSlotIsUnusedAlreadyChangesNothing) {
  Start(kWizardNewManual);
  Click(P::kUnused, Unused(0));
  Click(P::kUnused, Unused(1), true);
  Drag(P::kUnused, Unused(0), P::kArrays, FreeEnd(0));
  // The same slot appears among the unused drives (a stale copy).
  editor.InsertAvailableDrive(0, 1);
  const size_t unused = editor.available.size();
  EXPECT_FALSE(page->RemoveFromArray(0, 1));
  EXPECT_EQ(Targets(0), (std::vector<int>{0, 1}));
  EXPECT_EQ(editor.GetDriveGroup(0)->GetDrive(1)->state, kDriveOnline);
  EXPECT_EQ(editor.available.size(), unused);
  EXPECT_EQ(sheet.added_drives, 2);
}

} // namespace
