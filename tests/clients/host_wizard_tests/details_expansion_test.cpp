// The Disk Arrays page activated for an expansion of firmware up to 6.09
// that the Details sheet shows (modes 7 and 11): the target array, the
// drives that join it and the planned logical drive of the added space.
#include <gtest/gtest.h>

#include "clients/host/engine/details_expansion.h"
#include "clients/host/engine/disk_arrays_editing.h"
#include "clients/host/engine/logical_drive_item.h"
#include "clients/host/engine/wizard_modes.h"
#include "tests/clients/host_config_tests/editor_fixture.h"

namespace {

using namespace host;
using hostconfig::EditorTest;

constexpr uint32_t kArrayDriveBlocks = 1000 * kBlocksPerMb; // each drive of the arrays as read

// Firmware 6.00: arrays 0 (drives 0-2) and 1 (drives 3-4) as read, drives
// 5-7 unused; drive 7 is smaller than the members when small_last is set.
class DetailsExpansion : public EditorTest {
protected:
  void Start(int mode, bool small_last = false) {
    Describe(0x600, true);
    view.newer_than_609 = 0;
    for (int t = 0; t < 8; ++t) {
      const uint32_t mb = small_last && t == 7 ? 500 : 1000;
      Disk(t, mb * kBlocksPerMb);
      ViewDrive(0, t, mb);
    }
    wizard.mode = kWizardNewManual;
    page = std::make_unique<DiskArraysEditing>(editor, wizard, sheet, &boxes, DiskArraysContext{});
    page->ClearAll();
    for (int t = 0; t < 3; ++t) ASSERT_TRUE(page->MoveIntoArray(0, 0));
    page->AddArray();
    for (int t = 0; t < 2; ++t) ASSERT_TRUE(page->MoveIntoArray(0, 1));
    for (int i = 0; i < editor.GetDriveGroupCount(); ++i) editor.GetDriveGroup(i)->exists = 1;
    editor.loaded = 1;
    ExpandArrayInfo &x = wizard.expand;
    x = ExpandArrayInfo{};
    x.expandable_count = 2;
    x.expandable_arrays = {0, 1};
    x.member_size[0] = x.member_size[1] = kArrayDriveBlocks;
    x.member_count[0] = 3;
    x.member_count[1] = 2;
    x.raid = 5;
    answers.initialise = 1;
    wizard.mode = mode;
    wizard.pending_change = 3;
    DiskArraysContext ctx;
    ctx.spans = {{1, 3, 5, 2000 * kBlocksPerMb, 0}};
    sheet = {};
    page = std::make_unique<DiskArraysEditing>(editor, wizard, sheet, &boxes, ctx);
  }
  std::vector<int> Targets(int a) {
    std::vector<int> t;
    const CArrayItem *array = editor.GetDriveGroup(a);
    for (int k = 0; array && k < array->GetDriveCount(); ++k) t.push_back(array->GetDrive(k)->target);
    return t;
  }

  DiskArraysSheetValues sheet;
  std::unique_ptr<DiskArraysEditing> page;
};

TEST_F(DetailsExpansion, TheTargetIsTheSmallestListedArrayADriveFits) {
  Start(kWizardDetailsExpansion);
  ExpandArrayInfo &x = wizard.expand;
  // Array 1 has fewer members than array 0.
  EXPECT_EQ(ChooseExpansionTarget(editor, x), 1);
  x.member_count[1] = 3;
  EXPECT_EQ(ChooseExpansionTarget(editor, x), 0) << "the first on ties";
  // No unused drive fits array 1's members: array 0, though it has more.
  x.member_count[1] = 2;
  x.member_size[1] = 2000 * kBlocksPerMb;
  EXPECT_EQ(ChooseExpansionTarget(editor, x), 0);
  // None fits anywhere: the first listed.
  x.member_size[0] = 2000 * kBlocksPerMb;
  x.expandable_arrays = {1, 0};
  EXPECT_EQ(ChooseExpansionTarget(editor, x), 1);
  x.expandable_count = 0;
  EXPECT_EQ(ChooseExpansionTarget(editor, x), -1);
}

// Mode 11: array 1 grows by the drives as large as its members; the record
// takes the added drives, the capacity, the planned row and the initialise
// answer; a planned logical drive of the added space is selected in the
// first group; Apply is on and the page's entry action is 6.
TEST_F(DetailsExpansion, ModeElevenGrowsTheChosenArrayAndPlansItsSpace) {
  Start(kWizardDetailsExpansion, true);
  page->Activate();
  const ExpandArrayInfo &x = wizard.expand;
  EXPECT_EQ(x.target_array, 1);
  EXPECT_EQ(Targets(1), (std::vector<int>{3, 4, 5, 6})) << "drive 7 is too small";
  EXPECT_EQ(Targets(0), (std::vector<int>{0, 1, 2}));
  ASSERT_EQ(x.added_count, 2u);
  EXPECT_EQ(x.added_slots[0], 5);
  EXPECT_EQ(x.added_slots[1], 6);
  EXPECT_EQ(x.resulting_count, 4u);
  ASSERT_EQ(editor.available.size(), 1u);
  EXPECT_EQ(editor.available[0]->target, 7);
  // Array 1 holds no logical drive of the spans: all 4 x 1000 MB are new.
  EXPECT_EQ(x.expansion_capacity, 4 * kArrayDriveBlocks);
  EXPECT_EQ(x.expansion_row_added, 1u);
  EXPECT_EQ(x.initialise, 1u);
  EXPECT_EQ(wizard.page_entry_action, 6);
  EXPECT_EQ(wizard.mode, kWizardDetailsExpansion);
  EXPECT_TRUE(page->apply_enabled);
  const CLogDrvItem *planned = editor.GetConfigAt(0)->logical_drives.back().get();
  EXPECT_EQ(planned->number, 0u);
  EXPECT_EQ(planned->size, 3000u) << "RAID 5 over four 1000 MB drives";
  EXPECT_EQ(planned->selected, 1);
  EXPECT_EQ(planned->state, kLogDrvOnline);
}

// Mode 7 keeps the record's target, becomes mode 11 and adds a planned
// logical drive only when the proposal had one.
TEST_F(DetailsExpansion, ModeSevenGrowsTheProposedArray) {
  for (const uint32_t row : {0u, 1u}) {
    Start(kWizardAssistedExpand);
    ExpandArrayInfo &x = wizard.expand;
    x.target_array = 0;
    x.expansion_row_added = row;
    x.expansion_capacity = 4 * kArrayDriveBlocks;
    page->Activate();
    EXPECT_EQ(wizard.mode, kWizardDetailsExpansion) << row;
    EXPECT_EQ(wizard.page_entry_action, 6) << row;
    EXPECT_EQ(Targets(0), (std::vector<int>{0, 1, 2, 5, 6, 7})) << row;
    EXPECT_EQ(x.added_count, 3u) << row;
    EXPECT_EQ(editor.GetLogicalDriveCount(0), int(row)) << row;
    EXPECT_TRUE(page->apply_enabled) << row;
  }
}

// With newer firmware the page leaves both modes alone.
TEST_F(DetailsExpansion, NewerFirmwareAddsNothing) {
  Start(kWizardDetailsExpansion);
  DiskArraysContext ctx;
  ctx.newer = true;
  page = std::make_unique<DiskArraysEditing>(editor, wizard, sheet, &boxes, ctx);
  page->Activate();
  EXPECT_EQ(wizard.expand.added_count, 0u);
  EXPECT_EQ(editor.available.size(), 3u);
}

} // namespace
