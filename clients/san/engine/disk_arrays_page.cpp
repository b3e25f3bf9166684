/*
 * Runs the wizard page on which drives are moved between the unused list and the disk arrays.
 * Press records what may be dragged, Release turns the drag state into a drop and carries it out
 * through AddDriveToArray, MoveMember or RemoveMember, and the keys use the same moves. After each
 * move the arrays are stored into the engine's drive groups. Outside the expansion modes a move
 * discards part or all of the logical drive plan; within them it recomputes the free space and
 * keeps the list of added slots. The wizard state carries these results on, and the ports reach
 * the window around the page.
 */
#include "clients/san/engine/disk_arrays_page.h"

#include <algorithm>

#include "clients/san/engine/config_engine.h"
#include "clients/san/engine/wizard_modes.h"

namespace san {
namespace {

bool IsExpansion(int mode) {
  return mode == kWizardExpand || mode == kWizardAddLogicalDrive || mode == kWizardCapacityExpansion;
}

// The range is half open and a span count of 0 counts as 1: first array 1 with 2 spans covers
// arrays 1 and 2.
bool SpansArray(const ControllerDriveSpan &d, int array) {
  return array >= d.first_array && array < int(d.first_array) + std::max(1, d.span_count);
}

int FirstSelected(const std::vector<CDiskItem> &items) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].selected) return int(i);
  return -1;
}

int FirstSelectedMember(const CArrayItem &a) {
  for (uint32_t j = 0; j < std::min<uint32_t>(a.member_count, kArrayItemMembers); ++j)
    if (a.members[j].selected) return int(j);
  return -1;
}

} // namespace

// Blocks left in an array once it has new_members members. RAID 3 and 5 drives are first resized,
// since their parity share shrinks as members are added. With 1000-block members, 4 afterwards,
// and a RAID 5 drive of 3000 blocks on 3 members, the drive takes 2 * 3000 * 4 / 3 / 3 = 2666
// blocks and 1334 are free.
uint32_t ExpansionFreeSize(uint32_t member_blocks, int new_members, uint8_t array,
                           const std::vector<ControllerDriveSpan> &drives,
                           std::vector<std::pair<uint32_t, uint32_t>> *restriped) {
  int64_t free = int64_t(member_blocks) * std::max(0, new_members);
  for (const ControllerDriveSpan &d : drives) {
    if (!SpansArray(d, array)) continue;
    const uint8_t code = d.raid & common::kRaidCodeMask;
    uint64_t size = d.physical_blocks;
    // Both divisors are tested here: a drive without members, or a new count of one, keeps its
    // present size.
    if ((code == kRaid3 || code == kRaid5) && d.members > 0 && new_members > 1) {
      size = uint64_t(d.members - 1) * d.physical_blocks * uint64_t(new_members) / uint64_t(d.members) /
             uint64_t(new_members - 1);
      if (restriped) restriped->emplace_back(d.number, uint32_t(std::min<uint64_t>(size, 0xFFFFFFFFu)));
    }
    free -= int64_t(size);
  }
  // The sum is signed so that drives larger than the array give 0 instead of wrapping.
  return uint32_t(std::clamp<int64_t>(free, 0, 0xFFFFFFFF));
}

DiskArraysLogic::DiskArraysLogic(ConfigEngine &engine, int max_drives, int max_arrays, DiskArraysPorts ports)
    : arrays(engine.Wizard(), max_drives), engine_(engine), w_(engine.Wizard()), ports_(std::move(ports)),
      max_arrays_(max_arrays) {
  const uint8_t targets = std::max<uint8_t>(engine.Limits().targets_per_channel, 1);
  // Both lists must use the same value, since slot numbers made from either are compared with each
  // other. It is at least 1, so dividing by it is possible.
  unused.targets = arrays.targets = targets;
}

bool DiskArraysLogic::ExpansionMode() const { return IsExpansion(w_.wizard_mode); }

// In edit mode an existing array is never changed, and nothing moves before a new array has been
// the target of a drop.
bool DiskArraysLogic::EditRefuses(bool existing) const {
  return w_.wizard_mode == kWizardEdit && (existing || !w_.NewArrayTargeted);
}

void DiskArraysLogic::StoreArrays() { arrays.StoreToEngine(engine_.DriveGroups()); }

// Gives the keys a position to go on from after a removal. An array without members is still
// pressed but has nothing to mark.
void DiskArraysLogic::PressMember0(int array) {
  if (array < 0 || array >= arrays.Count()) return;
  arrays.pressed = {array, 0, {}};
  if (arrays.arrays[size_t(array)].member_count) arrays.arrays[size_t(array)].members[0].focus = 1;
}

// ---- Moves ----

bool DiskArraysLogic::AddDriveToArray(int unused_index) {
  // Moves one unused drive into the array DropTargetArray. The checks come first, so a refusal
  // leaves both lists and the wizard state as they were.
  if (unused_index < 0 || unused_index >= int(unused.items.size())) return false;
  const int target = DropTargetArray;
  // An array shared by several logical drives cannot be used for a capacity expansion.
  if (w_.wizard_mode == kWizardCapacityExpansion &&
      std::count_if(controller_drives.begin(), controller_drives.end(),
                    [&](const ControllerDriveSpan &d) { return SpansArray(d, target); }) > 1) {
    ports_.show_message(kMultipleSpansText);
    return false;
  }
  // One expansion request carries six drives; a seventh stays unused.
  if (ExpansionMode() && w_.expand.new_drive_count >= kMaxExpansionDrives) {
    ports_.show_message(kTooManyExpansionDrives);
    return false;
  }
  CDiskItem item = unused.items[size_t(unused_index)];
  item.display_kind = kKindInArray;
  item.focus = 0;
  if (!arrays.AddDrive(target, item, ArrayInsertPosition)) return false;
  if (ExpansionMode()) {
    // Uses the member count that adding the drive has just updated, so it has to come after the
    // add.
    RecomputeExpansion();
    // True only for the first added drive, since the count is raised below. That drive is what
    // makes the expansion ready to apply.
    if (w_.expand.new_drive_count == 0) {
      ports_.enable_apply(true);
      w_.ExpansionStarted = 1;
    }
    w_.expand.new_slots[size_t(w_.expand.new_drive_count++)] = SlotOfItem(item, unused.targets);
  } else {
    // The logical drives were planned for the old arrays, so Apply stays off after this until
    // something enables it again.
    DiscardPlan(target < w_.ArraysAtLoad);
    ports_.enable_apply(false);
  }
  unused.RemoveAt(unused_index);
  // Removing the item shifted the ones after it, so the old focus index is dropped before the
  // first drive gets the focus.
  unused.focus = -1;
  unused.SetFocus(0);
  focus_window = PageWindow::kUnused;
  StoreArrays();
  return true;
}

// Each success takes a drive out of the unused list, so the search starts from the beginning
// again. Stopping at the first refusal keeps the loop from trying the same drive for ever.
void DiskArraysLogic::AddSelectedDrives() {
  if (arrays.Count() == 0) return;
  for (int i = FirstSelected(unused.items); i >= 0; i = FirstSelected(unused.items))
    if (!AddDriveToArray(i)) break;
}

bool DiskArraysLogic::MoveMember(int target, int source, int member) {
  if (arrays.pressed.array < 0) return false;
  if (source < 0 || source >= arrays.Count() || member < 0 ||
      member >= int(arrays.arrays[size_t(source)].member_count))
    return false;
  CDiskItem item = arrays.arrays[size_t(source)].members[size_t(member)];
  item.focus = 0;
  // Added to the target before it leaves the source, so a refused add loses no drive.
  if (!arrays.AddDrive(target, item, ArrayInsertPosition)) return false;
  // Has to come before the removal, which can erase the source array and shift the indices tested
  // here.
  DiscardPlan(target < w_.ArraysAtLoad || source < w_.ArraysAtLoad);
  const int before = arrays.Count();
  arrays.RemoveDrive(source, item);
  // An unchanged count means that the source array was not erased and its index still names it.
  if (arrays.Count() == before) PressMember0(source);
  StoreArrays();
  ports_.enable_apply(false);
  return true;
}

void DiskArraysLogic::MoveSelectedMembers() {
  // The indices are tested on each pass because a move can erase an emptied array and shorten the
  // list.
  while (DragSourceArray >= 0 && DragSourceArray < arrays.Count() && DropTargetArray >= 0 &&
         DropTargetArray < arrays.Count()) {
    const int member = FirstSelectedMember(arrays.arrays[size_t(DragSourceArray)]);
    if (member < 0 || !MoveMember(DropTargetArray, DragSourceArray, member)) break;
  }
}

// Returns a member to the unused list and undoes what adding it recorded. The drive goes into the
// unused list first, so if that is refused the array stays whole.
bool DiskArraysLogic::RemoveMember(int source, int member) {
  if (source < 0 || source >= arrays.Count() || member < 0 ||
      member >= int(arrays.arrays[size_t(source)].member_count))
    return false;
  CDiskItem item = arrays.arrays[size_t(source)].members[size_t(member)];
  item.display_kind = kKindUnconfigured;
  item.focus = 0;
  if (!unused.InsertSorted(item)) return false;
  const int before = arrays.Count();
  arrays.RemoveDrive(source, item);
  if (arrays.Count() == before) PressMember0(source);
  focus_window = PageWindow::kArrays;
  StoreArrays();
  if (ExpansionMode()) {
    ExpandArrayInfo &x = w_.expand;
    const uint16_t slot = SlotOfItem(item, unused.targets);
    const auto end = x.new_slots.begin() + std::clamp(x.new_drive_count, 0, int(x.new_slots.size()));
    const auto at = std::find(x.new_slots.begin(), end, slot);
    if (at != end) {
      // Closes the gap in the added slots: with 5, 9 and 12, taking out 9 leaves 5 and 12 and a
      // count of 2.
      std::copy(at + 1, end, at);
      --x.new_drive_count;
    }
    if (source == x.chosen_array) x.drive_count_after = int(arrays.arrays[size_t(source)].member_count);
    // With the last added drive gone the expansion has not begun: Apply goes off and another array
    // can be chosen. The choice is released before the recompute, which then only takes back a
    // planned new drive and marks the logical drive page for refresh.
    if (x.new_drive_count == 0) {
      w_.ExpansionStarted = 0;
      ports_.enable_apply(false);
      x.chosen_array = kNoArray;
      RecomputeExpansion();
      x.free_size = 0;
    } else {
      RecomputeExpansion();
    }
  } else {
    DiscardPlan(source < w_.ArraysAtLoad);
    ports_.enable_apply(false);
  }
  return true;
}

void DiskArraysLogic::RemoveSelectedMembers() {
  while (DragSourceArray >= 0 && DragSourceArray < arrays.Count()) {
    const int member = FirstSelectedMember(arrays.arrays[size_t(DragSourceArray)]);
    if (member < 0 || !RemoveMember(DragSourceArray, member)) break;
  }
}

// Drops logical drives planned on arrays that have changed. If an array from the controller
// changed, the whole plan goes; if only new arrays did, the controller's logical drives are loaded
// again and the additions are lost.
void DiskArraysLogic::DiscardPlan(bool existing_changed) {
  LogicalDriveTable &entries = engine_.LogicalDriveEntries();
  if (existing_changed || w_.ArraysAtLoad == 0) {
    // Setting this to 0 also sends later calls down this branch, since the controller's own plan
    // can no longer be restored.
    w_.ArraysAtLoad = 0;
    entries[0].physical_size = 0;
    logical.Clear();
    if (ports_.reset_logical_plan) ports_.reset_logical_plan();
    w_.LdPageRefresh = 2;
    return;
  }
  w_.LdPageRefresh = 6;
  if (ports_.load_controller_drives) ports_.load_controller_drives(logical);
  w_.ExistingLogicalDriveCount = logical.count;
  w_.DeletedLogicalDrives.clear();
}

// Brings the expansion figures in line with the chosen array's current member count. A new logical
// drive already planned in the free space is taken back first, because its size was based on the
// old figures.
void DiskArraysLogic::RecomputeExpansion() {
  ExpandArrayInfo &x = w_.expand;
  if (x.create_new) {
    logical.DropLast();
    if (ports_.take_back_expansion_drive) ports_.take_back_expansion_drive();
    x.create_new = 0;
  }
  if (x.chosen_array != kNoArray) {
    // The request's per-drive size: the whole of the chosen array's
    // smallest member, as the automatic expansion asks; the grown drive
    // and a new drive from the added space are measured from it.
    x.size_index = 0;
    x.size_table[0] = x.member_size[x.chosen_array % kMaxArrays];
    std::vector<std::pair<uint32_t, uint32_t>> restriped;
    x.free_size = ExpansionFreeSize(x.member_size[x.chosen_array % kMaxArrays], x.drive_count_after, x.chosen_array,
                                    controller_drives, &restriped);
    LogicalDriveTable &entries = engine_.LogicalDriveEntries();
    // Entries are matched by drive number and not by position; a logical size of 0 marks an entry
    // not in use, which is skipped.
    for (const auto &[number, blocks] : restriped)
      for (LogicalDriveEntry &e : entries)
        if (e.logical_size != 0 && e.number == number) e.physical_size = blocks;
  }
  w_.LdPageRefresh = 7;
}

// ---- Mouse ----

void DiskArraysLogic::Press(PageWindow window, int x, int y) {
  // Done for both lists and before the mode check, so one press leaves no second focus mark
  // behind.
  unused.ClearFocusMarks();
  arrays.ClearFocusMarks();
  if (w_.wizard_mode == kWizardExpandDetails) return;
  switch (window) {
  case PageWindow::kUnused: {
    unused_pressed = unused.HitTest(x, y);
    if (unused_pressed < 0) {
      // A press beside the drives gives the mark cleared above back to the drive that had the
      // focus.
      if (unused.focus >= 0 && unused.focus < int(unused.items.size())) unused.items[size_t(unused.focus)].focus = 1;
      return;
    }
    unused.SetFocus(unused_pressed);
    // A drive without a size can take the focus but cannot be dragged into an array.
    if (unused.items[size_t(unused_pressed)].size != 0) {
      DragSourceIndex = unused_pressed;
      DragState = kDragFromUnused;
    }
    return;
  }
  case PageWindow::kArrays: {
    // In expand mode the arrays do not react until an array is chosen and at least one drive has
    // been added to it.
    if (w_.wizard_mode == kWizardExpand && (w_.expand.chosen_array == kNoArray || w_.expand.new_drive_count == 0))
      return;
    arrays.pressed = arrays.HitTestSelect(x, y);
    const DiskArrayList::Hit &hit = arrays.pressed;
    if (hit.array < 0 || hit.member == kLabelMember) return;
    if (!arrays.CanDragFrom(hit.array, hit.member)) {
      arrays.pressed = {};
      return;
    }
    arrays.arrays[size_t(hit.array)].members[size_t(hit.member)].focus = 1;
    // Release reads the source from these fields, so they are set together with the drag state.
    DragSourceArray = hit.array;
    DragSourceIndex = hit.member;
    DragState = kDragFromArray;
    return;
  }
  case PageWindow::kLogical:
    if (w_.wizard_mode == kWizardExpand && (w_.expand.chosen_array == kNoArray || w_.expand.new_drive_count == 0))
      return;
    logical.pressed = logical.HitTest(x, y);
    return;
  case PageWindow::kNone: return;
  }
}

// The release that ends a double click would toggle the selection once more; the flag makes the
// window's release handler skip it.
void DiskArraysLogic::DoubleClick(PageWindow window) {
  const int mode = w_.wizard_mode;
  if (mode == kWizardExpand || mode == kWizardExpandDetails || mode == kWizardAddLogicalDrive ||
      mode == kWizardCapacityExpansion)
    return;
  if (window == PageWindow::kUnused) unused.swallow_release = true;
  if (window == PageWindow::kArrays) arrays.swallow_release = true;
  if (window == PageWindow::kLogical) logical.swallow_release = true;
}

void DiskArraysLogic::ReleaseUnused(int x, int y, bool ctrl) {
  // A member dragged here only changes the drag state; Release carries out the removal afterwards.
  if (DragState == kDragFromArray) {
    DragState = kDropMemberOnUnused;
    return;
  }
  if (unused_pressed < 0) return;
  if (unused.swallow_release) {
    unused.swallow_release = false;
  } else if (unused.HitTest(x, y) == unused_pressed) {
    // Only a release on the drive that was pressed counts as a click. Without Ctrl the other
    // selections are dropped first.
    if (!ctrl) unused.ClearSelections();
    spare_button_removes = unused.ToggleSelection(unused_pressed);
  }
  focus_window = PageWindow::kUnused;
}

void DiskArraysLogic::ReleaseArrays(int x, int y, bool ctrl) {
  if (DragState == kDragFromUnused) {
    int position = 0;
    const int target = arrays.HitTestDrop(x, y, position);
    // The drag state stays as it was, and Release ends the drag without moving anything.
    if (target < 0) return;
    if (ExpansionMode()) {
      const uint8_t chosen = w_.expand.chosen_array;
      const bool ok = chosen == kNoArray
                          ? IsExpansionCandidate(w_.expand, arrays.arrays[size_t(target)].array_number) != 0
                          : chosen == target;
      if (!ok) return;
    }
    DragState = kDropUnusedOnArray;
    return;
  }
  if (DragState == kDragFromArray) {
    int position = 0;
    const int target = arrays.HitTestDrop(x, y, position);
    // A drop on the array the member came from is no move and falls through to the click handling
    // below.
    if (target >= 0 && target != DragSourceArray) {
      DragState = kDropMemberOnArray;
      return;
    }
  }
  const DiskArrayList::Hit pressed = arrays.pressed;
  if (pressed.array >= 0 && !arrays.swallow_release) {
    const DiskArrayList::Hit hit = arrays.HitTestSelect(x, y);
    if (hit.array == pressed.array && hit.member == pressed.member) {
      if (hit.member == kLabelMember) {
        // A click on the label selects the whole array in place of the earlier selection, with or
        // without Ctrl.
        arrays.ClearAllSelections();
        arrays.MarkSelected(hit.array);
      } else {
        if (!ctrl) arrays.ClearAllSelections();
        arrays.ToggleSelection(hit.array, hit.member);
      }
    }
  }
  arrays.swallow_release = false;
  focus_window = PageWindow::kArrays;
}

void DiskArraysLogic::ReleaseLogical() {
  if (logical.pressed < 0) return;
  logical.swallow_release = false;
  const CLogDrvItem &item = logical.items[size_t(logical.pressed)];
  // Copies the clicked logical drive's arrays into the highlight, which from then on also limits
  // the rows that react to the mouse.
  std::copy(item.spans.begin(), item.spans.end(), arrays.highlight.begin());
}

void DiskArraysLogic::Release(PageWindow window, int x, int y, int arrays_x, int arrays_y, bool ctrl) {
  // Worked out for each release, whichever window it was in, from the position relative to the
  // arrays window. It is -1 when no array can take the drop.
  DropTargetArray = arrays.HitTestDrop(arrays_x, arrays_y, ArrayInsertPosition);
  const bool target_new = DropTargetArray >= w_.ExistingArraysForAdd;
  // Has to precede the EditRefuses calls below, which let nothing through in edit mode until this
  // is set.
  if (w_.wizard_mode == kWizardEdit && DropTargetArray >= 0 && target_new) w_.NewArrayTargeted = 1;
  if (w_.wizard_mode == kWizardExpandDetails) return;
  if (window == PageWindow::kUnused) ReleaseUnused(x, y, ctrl);
  else if (window == PageWindow::kArrays) ReleaseArrays(x, y, ctrl);
  else if (window == PageWindow::kLogical) ReleaseLogical();
  if (DragState == kDragNone) return;
  switch (DragState) {
  case kDropUnusedOnArray:
    if (EditRefuses(!target_new)) break;
    if (DragSourceIndex < 0 || DragSourceIndex >= int(unused.items.size())) break;
    // The dragged drive joins the selection and the first selected one goes first, so the drives
    // enter in list order: dragging drive 5 with drive 2 selected adds 2 and then 5.
    unused.items[size_t(DragSourceIndex)].selected = 1;
    DragSourceIndex = FirstSelected(unused.items);
    if (AddDriveToArray(DragSourceIndex)) AddSelectedDrives();
    break;
  case kDropMemberOnArray:
    if (EditRefuses(DragSourceArray < w_.ExistingArraysForAdd)) break;
    // The dragged member moves first, selected or not, and the selected ones follow only if that
    // worked.
    if (MoveMember(DropTargetArray, DragSourceArray, DragSourceIndex)) MoveSelectedMembers();
    break;
  case kDropMemberOnUnused:
    if (EditRefuses(DragSourceArray < w_.ExistingArraysForAdd)) break;
    if (RemoveMember(DragSourceArray, DragSourceIndex)) RemoveSelectedMembers();
    break;
  default: break;
  }
  // Also reached by drags that hit no target or were refused, so no drag outlives its release.
  DragState = kDragNone;
}

// ---- Buttons and keys ----

bool DiskArraysLogic::AddArray() {
  arrays.AddEmptyArray();
  // The value 2, set when the whole plan was discarded, must not be weakened to 6.
  if (w_.LdPageRefresh != 2) w_.LdPageRefresh = 6;
  if (arrays.Count() > arrays.ArraysVisible()) arrays.SetTop(arrays.Count() - arrays.ArraysVisible());
  return arrays.Count() < max_arrays_;
}

// Starts the page over with one empty array and all plans dropped. The unused list is read again
// from the device table instead of moving members back one by one.
void DiskArraysLogic::ClearAll() {
  w_.ArraysAtLoad = 0;
  arrays.DeleteAll();
  arrays.AddEmptyArray();
  unused.LoadFromDeviceTable(engine_.Devices(), kMaxDevices, w_.wizard_mode);
  logical.Clear();
  StoreArrays();
  arrays.SetTop(0);
  ports_.enable_apply(true);
  w_.LdPageRefresh = 2;
  engine_.Spares() = {};
  engine_.SpareSizes().fill(0);
  engine_.SpareSizeCount() = 0;
  engine_.LogicalDriveEntries() = {};
  engine_.DriveGroups() = {};
  // Comes last, after the page's tables in the engine have been emptied.
  if (ports_.init_engine) ports_.init_engine(engine_.CurrentController());
}

void DiskArraysLogic::ToggleHotSpares() {
  // The largest of the arrays' smallest member sizes is passed along, as the size a spare must
  // reach to serve each array.
  unused.ToggleHotSpares(arrays.LargestSmallestMember(), ports_.translate, ports_.ask_larger_drives,
                         w_.RemovedSpares);
  spare_button_removes = false;
  ports_.enable_apply(true);
  w_.SparesChanged = 1;
}

void DiskArraysLogic::StoreSpares() {
  unused.StoreSpares(engine_.Spares(), engine_.SpareSizes(), engine_.SpareSizeCount(), add_default_spares,
                     arrays.LargestSmallestMember());
}

// Closes the tables before the commit. With a count of 3, entry 3 gets a logical size of 0 as the
// end mark, and entry 2, the last drive, supplies the RAID code and initialise flag of the
// expansion request.
void DiskArraysLogic::PrepareCommit(int count, bool store_spares) {
  LogicalDriveTable &entries = engine_.LogicalDriveEntries();
  if (count >= 0 && count < int(entries.size())) entries[size_t(count)].logical_size = 0;
  // Stored before the marks are refreshed, so that the refresh comes after the new spare table.
  if (store_spares) StoreSpares();
  engine_.RefreshHotSpareMarks();
  // With no logical drive the request keeps its own RAID code and flag.
  if (count > 0 && count <= int(entries.size())) {
    const LogicalDriveEntry &last = entries[size_t(count - 1)];
    w_.expand.new_drive_raid = uint8_t(last.raid | (last.write_back ? kWriteBackBit : 0));
    w_.expand.initialise = int(last.initialise);
  }
}

// The return value says whether the key was used. The two Alt keys work whatever has the focus;
// the others need the focus in the unused or the arrays window.
bool DiskArraysLogic::OnKeyDown(PageKey key, PageWindow focus) {
  if (w_.wizard_mode == kWizardExpandDetails) return false;
  switch (key) {
  case PageKey::kAltU:
    if (unused.items.empty()) return true;
    unused.ClearFocusMarks();
    arrays.ClearFocusMarks();
    unused.focus = -1;
    unused.SetFocus(0);
    focus_window = PageWindow::kUnused;
    return true;
  case PageKey::kAltD: {
    if (arrays.Count() == 0) return true;
    unused.ClearFocusMarks();
    arrays.ClearFocusMarks();
    int array = 0;
    if (ExpansionMode()) {
      // An array already chosen is kept; otherwise the first candidate in the list is chosen for
      // the expansion.
      if (w_.expand.chosen_array != kNoArray) return true;
      array = -1;
      for (int a = 0; a < arrays.Count() && array < 0; ++a)
        if (IsExpansionCandidate(w_.expand, arrays.arrays[size_t(a)].array_number)) array = a;
      if (array < 0) return true;
      arrays.pressed = {array, kLabelMember, {}};
      w_.expand.chosen_array = uint8_t(array);
    } else if (w_.wizard_mode == kWizardAdd) {
      // In add mode the existing arrays are passed over. If there is no array after them the key
      // is used up without effect.
      if (w_.ExistingArraysForAdd >= arrays.Count()) return true;
      array = std::max(0, w_.ExistingArraysForAdd);
    }
    if (!ExpansionMode() && arrays.arrays[size_t(array)].member_count) {
      PressMember0(array);
      focus_window = PageWindow::kArrays;
    }
    return true;
  }
  case PageKey::kOther: return false;
  default: break;
  }
  if (focus != PageWindow::kArrays && focus != PageWindow::kUnused) return false;
  const DiskArrayList::Hit pressed = arrays.pressed;
  switch (key) {
  case PageKey::kSpace:
    if (focus == PageWindow::kUnused) spare_button_removes = unused.ToggleSelection(unused.focus);
    else arrays.ToggleSelection(pressed.array, pressed.member);
    return true;
  case PageKey::kLeft:
  case PageKey::kRight:
  case PageKey::kUp:
  case PageKey::kDown: {
    const FocusKey k = key == PageKey::kLeft    ? FocusKey::kLeft
                       : key == PageKey::kRight ? FocusKey::kRight
                       : key == PageKey::kUp    ? FocusKey::kUp
                                                : FocusKey::kDown;
    if (focus == PageWindow::kUnused) unused.MoveFocus(k);
    else arrays.MoveFocus(k);
    return true;
  }
  case PageKey::kInsert:
    // From the unused window the drives go into a new array. AddArray adds none when the last one
    // is still empty, and in both cases the last array is the target.
    if (focus == PageWindow::kUnused || pressed.array < 0) {
      AddArray();
      DropTargetArray = arrays.Count() - 1;
    } else {
      DropTargetArray = pressed.array;
    }
    ArrayInsertPosition = kArrayItemMembers;
    AddSelectedDrives();
    unused.focus = -1;
    unused.SetFocus(0);
    return true;
  case PageKey::kDelete:
    // Edit mode allows no removal by key; the key still counts as used.
    if (w_.wizard_mode == kWizardEdit || pressed.array < 0) return true;
    DragSourceArray = pressed.array;
    RemoveSelectedMembers();
    return true;
  default: return false;
  }
}

// Prefers a candidate for which a large enough unused drive exists and, among those, the one with
// the fewest members. With 5, 3 and 3 members, all reachable, the second is taken, as a tie keeps
// the earlier one. If none is reachable the first candidate is chosen, and without candidates
// nothing changes.
void DiskArraysLogic::ChooseArrayToExpand() {
  ExpandArrayInfo &x = w_.expand;
  const int count = std::clamp(x.candidate_count, 0, int(x.candidate_arrays.size()));
  if (count == 0) return;
  auto reaches = [&](uint8_t a) { return unused.HasDriveOfSize(x.member_size[a % kMaxArrays]) != 0; };
  int chosen = 0;
  for (int i = 0; i < count; ++i)
    if (reaches(x.candidate_arrays[size_t(i)])) {
      chosen = i;
      break;
    }
  for (int i = chosen + 1; i < count; ++i) {
    const uint8_t a = x.candidate_arrays[size_t(i)];
    if (reaches(a) && x.member_count[a % kMaxArrays] < x.member_count[x.candidate_arrays[size_t(chosen)] % kMaxArrays])
      chosen = i;
  }
  x.chosen_array = x.candidate_arrays[size_t(chosen)];
}

// Fills the chosen array from the unused list, up to the limit of one request, and records the
// slots afresh.
void DiskArraysLogic::AddExpansionDrivesAutomatically() {
  ExpandArrayInfo &x = w_.expand;
  x.new_drive_count = 0;
  if (x.chosen_array == kNoArray || x.chosen_array >= arrays.Count()) return;
  const uint32_t needed_mb = x.member_size[x.chosen_array % kMaxArrays] >> 11;
  for (size_t i = 0; i < unused.items.size() && x.new_drive_count < kMaxExpansionDrives;) {
    CDiskItem item = unused.items[i];
    int position = kArrayItemMembers;
    // The add is the last condition, so it is tried only for an unconfigured drive that is large
    // enough.
    if (item.display_kind != kKindUnconfigured || item.size < needed_mb ||
        !arrays.AddDrive(x.chosen_array, item, position)) {
      ++i;
      continue;
    }
    x.new_slots[size_t(x.new_drive_count++)] = SlotOfItem(item, unused.targets);
    // The next drive moves into position i, so the index goes up only when a drive is skipped.
    unused.RemoveAt(int(i));
  }
  StoreArrays();
}

} // namespace san
