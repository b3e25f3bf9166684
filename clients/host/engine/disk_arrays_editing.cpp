/*
 * Turns mouse, key and button events on the Disk Arrays page into edits of the configuration
 * editor, the wizard record and the sheet values. A press records what was hit and opens a drag;
 * the release decides whether it was a click or a drop, carries out the move and closes the drag.
 * Drops of unused drives and of members from other arrays go through one rule, Drop, which sets
 * the drive's state and asks the editor to assign it, while removals take the reverse path back to
 * the unused drives. During an expansion the moves also keep the record's target array, added
 * slots and capacity in step with the arrays. Group indexes can shift when a drive moves, so
 * multi-drive moves hold the array pointer and look its index up again before each step.
 */
#include "clients/host/engine/disk_arrays_editing.h"

#include <algorithm>

#include "clients/host/engine/config_editor.h"
#include "clients/host/engine/details_expansion.h"
#include "clients/host/engine/wizard_modes.h"
#include "clients/host/engine/wizard_record.h"
#include "clients/platform/interaction.h"

namespace host {
namespace {

// PageEntryAction once the page has shown an expansion of older firmware.
constexpr int kPageExpansionShown = 6;
// Page state of a group whose logical drives an expansion changed.
constexpr uint32_t kPageChangedByExpansion = 6;
// ExpandArrayInfo's member sizes are kept for arrays 0-7.
constexpr int kExpansionArrays = 8;

bool ExpansionMode(int mode) { return mode == kWizardExpandOld || mode == kWizardExpandArray; }
// The first test is a range check, so it depends on the modes from kWizardAssistedNew to
// kWizardAutomaticExpand staying consecutive; a mode inserted between them becomes read-only too.
bool ReadOnlyMode(int mode) { return (mode >= kWizardAssistedNew && mode <= kWizardAutomaticExpand) || mode == kWizardDetailsExpansion; }

// Compares pointers without following them, so it can also be asked about an array that has left
// the editor; the answer is then -1.
int IndexOfArray(const CConfigEditor &editor, const CArrayItem *array) {
  for (int i = 0; i < editor.GetDriveGroupCount(); ++i)
    if (editor.GetDriveGroup(i) == array) return i;
  return -1;
}

} // namespace

// The context is moved into ctx_ first and geometry_ then reads ctx_.newer, so ctx_ must stay
// declared before geometry_ in the class. The expansion flag is set here once from the starting
// mode, while Mode() reads the record afresh at each call.
DiskArraysEditing::DiskArraysEditing(CConfigEditor &editor, WizardRecord &wizard, DiskArraysSheetValues &sheet,
                                     plat::Interaction *boxes, DiskArraysContext context)
    : editor_(editor), wizard_(wizard), sheet_(sheet), boxes_(boxes), ctx_(std::move(context)),
      geometry_(ctx_.newer, editor.MaxArrayDrives()) {
  const int mode = Mode();
  expansion = ExpansionMode(mode);
  apply_enabled = mode == kWizardDetailsExpansion || mode == kWizardDefragment;
  if (mode == kWizardDefragment) selected_array = 0;
}

int DiskArraysEditing::Mode() const { return wizard_.mode; }

// An index is a position among the editor's groups; the number is the array's own identity, which
// is what the expansion record stores. The two must not be mixed.
int DiskArraysEditing::ArrayNumberAt(int array) const {
  const CArrayItem *a = editor_.GetDriveGroup(array);
  return a ? a->number : -1;
}

bool DiskArraysEditing::InExpandableList(int array) const {
  const int number = ArrayNumberAt(array);
  const ExpandArrayInfo &x = wizard_.expand;
  // The count comes from the record, so it is capped at the size of the list before it is used as
  // a bound.
  for (uint32_t i = 0; i < std::min<uint32_t>(x.expandable_count, uint32_t(x.expandable_arrays.size())); ++i)
    if (x.expandable_arrays[i] == number) return true;
  return false;
}

void DiskArraysEditing::ClearFocusMarks() {
  for (const auto &d : editor_.available) d->flags &= ~kItemFocus;
  for (int i = 0; i < editor_.GetDriveGroupCount(); ++i) {
    CArrayItem *a = editor_.GetDriveGroup(i);
    for (int k = 0; k < a->GetDriveCount(); ++k) a->GetDrive(k)->flags &= ~kItemFocus;
  }
}

void DiskArraysEditing::DeselectUnused() {
  for (const auto &d : editor_.available) d->SetMarked(false);
}

void DiskArraysEditing::DeselectArrays() { editor_.ClearGroupSelections(); }

// In the expansion modes the editor works out which groups can grow; in other modes each array
// decides for itself. Drop reads can_grow directly after this call.
void DiskArraysEditing::RefreshCanGrow() {
  if (ExpansionMode(Mode())) {
    editor_.UpdateGroupsForMode();
    return;
  }
  for (int i = 0; i < editor_.GetDriveGroupCount(); ++i) editor_.GetDriveGroup(i)->UpdateCanGrow();
}

// ---- Mouse ----

void DiskArraysEditing::Press(DiskArraysPane pane, int x, int y) {
  const int mode = Mode();
  if (ReadOnlyMode(mode)) return;
  ClearFocusMarks();
  // Results of the previous press are dropped first, because the release compares its own hit with
  // these fields and a stale one could pass for a click.
  pressed_frame = {};
  press_hit_ = {};
  pressed_unused = -1;
  pressed_logical = -1;
  switch (pane) {
  case DiskArraysPane::kUnused: {
    if (mode == kWizardDefragment) break;
    const int i = HitTestUnused(editor_, x, y);
    pressed_unused = i;
    if (i < 0) break;
    CDiskItem &drive = *editor_.available[size_t(i)];
    pressed_frame = Inflated(drive.hit, 1);
    drive.flags |= kItemFocus;
    unused_focus = i;
    // A drive of size 0 can still be focused and selected by a click, but it does not start a
    // drag.
    if (drive.size != 0) drag_ = kDragUnused;
    break;
  }
  case DiskArraysPane::kArrays: {
    const ExpandArrayInfo &xi = wizard_.expand;
    // Expand Array on older firmware: nothing to take back before the first drop.
    if (mode == kWizardExpandOld && (xi.target_array == kNoTargetArray || xi.added_count == 0)) break;
    press_hit_ = HitTestArrays(editor_, x, y);
    if (press_hit_.array < 0) break;
    focus_array = press_hit_.array;
    focus_drive = press_hit_.drive;
    // A press on an array outside its member drives, or in Defragment Array, moves the focus but
    // starts no drag.
    if (press_hit_.drive < 0 || mode == kWizardDefragment) break;
    CMemberDiskItem *drive = editor_.GetDriveGroup(press_hit_.array)->GetDrive(press_hit_.drive);
    // An expansion gives back only the drives it added to its array.
    const bool may_leave = !ExpansionMode(mode) ||
                           (drive->state == kDriveBeingAdded && press_hit_.array == sheet_.array_expanding);
    if (!may_leave) {
      focus_drive = -1;
      break;
    }
    drive->flags |= kItemFocus;
    pressed_frame = press_hit_.frame;
    drag_ = kDragMember;
    source_array_ = press_hit_.array;
    source_drive_ = press_hit_.drive;
    break;
  }
  case DiskArraysPane::kLogical:
    if (mode == kWizardDefragment) break;
    // The loop ends at the first index for which the editor has no logical drive.
    for (int i = 0; editor_.GetLogicalDrive(i); ++i)
      if (RectHolds(editor_.GetLogicalDrive(i)->hit, x, y)) pressed_logical = i;
    break;
  case DiskArraysPane::kNone: break;
  }
}

void DiskArraysEditing::Release(DiskArraysPane pane, int x, int y, bool ctrl) {
  // Works in two stages: the first switch handles a click or raises the drag state to one with a
  // target, and the second runs the move for that state. A drag released where nothing accepts it
  // keeps its starting state, matches no case below and ends without a change.
  const int mode = Mode();
  if (ReadOnlyMode(mode)) return;
  switch (pane) {
  case DiskArraysPane::kUnused: {
    focus_pane = DiskArraysPane::kUnused;
    if (drag_ == kDragMember) {
      drag_ = kDragMemberToUnused;
      break;
    }
    const int i = HitTestUnused(editor_, x, y);
    // A click counts if press and release hit the same drive.
    if (i < 0 || i != pressed_unused) break;
    CDiskItem &drive = *editor_.available[size_t(i)];
    // Without Ctrl every mark is cleared before the toggle, so a plain click leaves the drive
    // selected even if it was selected before. With Ctrl the toggle alone applies, and a second
    // click deselects it.
    if (!ctrl) DeselectUnused();
    drive.SetMarked(!drive.Marked());
    break;
  }
  case DiskArraysPane::kArrays: {
    focus_pane = DiskArraysPane::kArrays;
    if (mode != kWizardDefragment) selected_array = -1;
    if (drag_ == kDragUnused) {
      const DropTarget t = ArrayAt(editor_, x, y, mode, ctx_.existing_arrays);
      if (t.array < 0) break;
      if (mode == kWizardExpandOld) {
        const bool chosen = wizard_.expand.target_array != kNoTargetArray;
        // Once a target is chosen, drops on other arrays are ignored; until then, any array listed
        // as expandable will do.
        if (chosen ? ArrayNumberAt(t.array) != wizard_.expand.target_array : !InExpandableList(t.array)) break;
      }
      drag_ = kDragUnusedToArray;
      drop_array_ = t.array;
      drop_position = t.position;
      break;
    }
    if (drag_ == kDragMember) {
      const DropTarget t = ArrayAt(editor_, x, y, mode, ctx_.existing_arrays);
      // A member dropped back on its own array stays where it was, since the drag state is not
      // raised.
      if (t.array >= 0 && t.array != source_array_) {
        drag_ = kDragMemberToArray;
        drop_array_ = t.array;
        drop_position = t.position;
      }
      break;
    }
    const ArrayHit hit = HitTestArrays(editor_, x, y);
    if (hit.array < 0 || hit.array != press_hit_.array || hit.drive != press_hit_.drive) break;
    CArrayItem *array = editor_.GetDriveGroup(hit.array);
    if (hit.drive == kHitLabel) {
      DeselectArrays();
      // When expanding an array, a click on the label clears the selection and does nothing more.
      if (mode == kWizardExpandArray) break;
      if (ctx_.newer) {
        selected_array = hit.array;
        if (mode == kWizardDefragment) shown_array = hit.array;
      }
      if (mode != kWizardDefragment) array->MarkMembers(1);
    } else if (mode != kWizardDefragment) {
      CMemberDiskItem *drive = array->GetDrive(hit.drive);
      if (!ctrl) DeselectArrays();
      drive->SetMarked(!drive->Marked());
    }
    break;
  }
  case DiskArraysPane::kLogical:
  case DiskArraysPane::kNone: break;
  }

  switch (drag_) {
  case kDragUnusedToArray:
    // The dragged drive may not have been selected before, so it is marked here and travels
    // together with the other marked drives.
    if (pressed_unused >= 0 && size_t(pressed_unused) < editor_.available.size())
      editor_.available[size_t(pressed_unused)]->SetMarked(true);
    MoveSelectedUnusedInto(drop_array_);
    // The pressed drive left the pane: its frame goes with it.
    pressed_unused = -1;
    pressed_frame = {};
    break;
  case kDragMemberToArray: {
    CArrayItem *source = editor_.GetDriveGroup(source_array_);
    CMemberDiskItem *dragged = source ? source->GetDrive(source_drive_) : nullptr;
    // The dragged member is moved by its own index first; the members still marked follow, and
    // only if that first move succeeded.
    if (dragged) dragged->SetMarked(false);
    if (dragged && MoveBetweenArrays(source_array_, source_drive_, drop_array_))
      MoveSelectedMembers(IndexOfArray(editor_, source), drop_array_);
    break;
  }
  case kDragMemberToUnused: {
    CArrayItem *source = editor_.GetDriveGroup(source_array_);
    CMemberDiskItem *dragged = source ? source->GetDrive(source_drive_) : nullptr;
    if (dragged) dragged->SetMarked(false);
    // Read before the removal: when the last drive leaves, the array itself may go, so its
    // selected members are not looked for afterwards.
    const bool last = source && source->GetDriveCount() == 1;
    if (dragged && RemoveFromArray(source_array_, source_drive_) && !last)
      RemoveSelectedMembers(IndexOfArray(editor_, source));
    break;
  }
  default: break;
  }
  // Reset whether or not the move succeeded, so the next release does not run it again.
  drag_ = kDragNone;
  UpdateSpareButton();
}

// ---- The drop rule and the moves ----

CArrayItem *DiskArraysEditing::Drop(int index, CDiskItem &drive) {
  // The early refusals leave the drive as it was. After the state has been changed, a refused
  // assignment restores the state but not the selection mark, which stays cleared.
  const int mode = Mode();
  CArrayItem *array = editor_.GetDriveGroup(index);
  if (!array) return nullptr;
  const int32_t state = drive.state;
  ExpandArrayInfo &x = wizard_.expand;
  if (ExpansionMode(mode)) {
    // The first drop of an expansion fixes its array; drops on any other index are refused until
    // array_expanding is -1 again.
    if (sheet_.array_expanding >= 0 && sheet_.array_expanding != index) return nullptr;
    // The record keeps member sizes of arrays 0-7 only, and in mode 3 of
    // the arrays it lists as expandable.
    if (array->number < 0 || array->number >= kExpansionArrays) return nullptr;
    if (mode == kWizardExpandOld && !InExpandableList(index)) return nullptr;
    // A drive smaller than the array's members is refused; the shift by kSizeShift brings the
    // recorded member size to the unit of drive.size.
    if (drive.size < (x.member_size[size_t(array->number)] >> kSizeShift)) return nullptr;
    if (mode == kWizardExpandOld && wizard_.expansion_started && array->number != x.target_array) return nullptr;
    drive.state = kDriveBeingAdded;
  } else if (!(drive.state == kDriveHotSpare && editor_.SharedMode())) {
    drive.state = kDriveOnline;
  }
  drive.SetMarked(false);
  // Must run before can_grow is read, as earlier moves may have changed which arrays still take a
  // drive.
  RefreshCanGrow();
  CArrayItem *joined = array->can_grow ? editor_.AssignDriveToGroup(drive, index, drop_position) : nullptr;
  if (!joined) {
    drive.state = state;
    return nullptr;
  }
  // Drives dropped together line up in order: with a drop at position 2, three drives are assigned
  // at 2, 3 and 4.
  ++drop_position;
  if (ExpansionMode(mode)) {
    // The group returned may sit at another index than the one dropped on, so the index is taken
    // from the joined array and not from the argument.
    sheet_.array_expanding = IndexOfArray(editor_, joined);
    if (mode == kWizardExpandArray || !wizard_.expansion_started) x.target_array = uint8_t(joined->number);
    x.resulting_count = uint32_t(joined->MemberCount());
    RefreshCanGrow();
  }
  return joined;
}

// Not a dry run: on true the drive has joined the array, the drop position has advanced and, in an
// expansion, the record has been updated.
bool DiskArraysEditing::CanDrop(int array, CDiskItem &drive) { return Drop(array, drive) != nullptr; }

void DiskArraysEditing::NotifyModel(CArrayItem &array, int members_changed) {
  if (array.owner) array.owner->ResetEdit(expansion ? 1 : 0, array.exists, members_changed);
}

void DiskArraysEditing::RecomputeExpansion(CArrayItem &array) {
  ExpandArrayInfo &x = wizard_.expand;
  if (!array.owner || x.target_array == kNoTargetArray) return;
  // A row planned for the previous set of drives is discarded before the capacity is worked out
  // again, so that the old plan does not stay beside the new figure.
  if (x.expansion_row_added) {
    array.owner->DiscardNewItems();
    x.expansion_row_added = 0;
  }
  x.expansion_capacity = ExpansionCapacity(x, ctx_.spans, &editor_.Engine().ld_plan);
  array.owner->snapshot.tables.pages.page_state = kPageChangedByExpansion;
}

bool DiskArraysEditing::MoveIntoArray(int unused_index, int index) {
  if (unused_index < 0 || size_t(unused_index) >= editor_.available.size()) return false;
  // This shared pointer keeps the drive alive until the end of the method, also after the unused
  // list has let go of its entry.
  const std::shared_ptr<CDiskItem> drive = editor_.available[size_t(unused_index)];
  drive->flags &= ~kItemFocus;
  CArrayItem *array = Drop(index, *drive);
  if (!array) return false;
  ExpandArrayInfo &x = wizard_.expand;
  if (expansion) {
    RecomputeExpansion(*array);
    // The first added drive starts the expansion and makes Apply available. The test has to come
    // before added_count is raised below.
    if (x.added_count == 0) {
      apply_enabled = true;
      wizard_.expansion_started = 1;
    }
    // A hot spare the expansion takes is listed in the editor: the commit
    // deletes the listed devices before the array grows onto them.
    const int32_t device = ctx_.find_device ? ctx_.find_device(drive->channel, drive->target) : -1;
    if (device >= 0 && std::find(editor_.removed_spares.begin(), editor_.removed_spares.end(), uint32_t(device)) ==
                           editor_.removed_spares.end())
      editor_.removed_spares.push_back(uint32_t(device));
    // Slots hold the device key cut to 16 bits, and RemoveFromArray looks a drive up by the same
    // value. A full slot list takes no further entry.
    if (x.added_count < x.added_slots.size())
      x.added_slots[x.added_count++] = uint16_t(editor_.GetDeviceKey(*drive));
    if (editor_.SharedMode()) NotifyModel(*array, 1);
  } else {
    if (array->owner) array->owner->MarkEdited();
    // Drop leaves a hot spare's state alone in shared mode; such a drive gets its device tag
    // cleared instead of being reported to the model as a changed member.
    if (drive->state == kDriveHotSpare) {
      if (ctx_.clear_device_tag) ctx_.clear_device_tag(drive->channel, drive->target);
    } else {
      NotifyModel(*array, 1);
    }
    apply_enabled = false;
  }
  editor_.DeleteAvailableDrive(drive.get());
  // Removing the entry shifts the indexes, so the focus returns to the first unused drive, or to
  // -1 when none is left.
  unused_focus = editor_.available.empty() ? -1 : 0;
  ++sheet_.added_drives;
  return true;
}

void DiskArraysEditing::AfterArrayLeft(bool emptied) {
  if (emptied) focus_array = -1;
  RefreshCanGrow();
  // When all arrays fit in the view again, the scroll position goes back to the start so that none
  // stays hidden.
  if (editor_.GetDriveGroupCount() <= geometry_.arrays_per_view) first_array = 0;
}

bool DiskArraysEditing::MoveBetweenArrays(int source, int index, int target) {
  CArrayItem *from = editor_.GetDriveGroup(source);
  CMemberDiskItem *member = from ? from->GetDrive(index) : nullptr;
  if (!member || focus_array < 0) return false;
  // Works on a copy: the target takes the drive first, and only then does the source give it up.
  // If Drop refuses, the source array still has its member.
  CDiskItem copy = *member;
  if (!Drop(target, copy)) return false;
  NotifyModel(*from, copy.state == kDriveHotSpare ? 0 : 1);
  // The source index is looked up again because the drop may have reordered the groups.
  const bool emptied = editor_.RemoveDriveFromArray(IndexOfArray(editor_, from), copy);
  AfterArrayLeft(emptied);
  focus_drive = 0;
  apply_enabled = false;
  return true;
}

bool DiskArraysEditing::RemoveFromArray(int index, int drive_index) {
  CArrayItem *array = editor_.GetDriveGroup(index);
  CMemberDiskItem *member = array ? array->GetDrive(drive_index) : nullptr;
  if (!member) return false;
  const uint16_t key = uint16_t(editor_.GetDeviceKey(*member));
  // A slot the unused drives hold already: nothing changes.
  if (editor_.FindAvailableDrive(key)) return false;
  CDiskItem copy = *member;
  // On newer firmware a hot spare stays a hot spare and loses only its tie to the array; other
  // drives return as unconfigured.
  if (ctx_.newer && copy.state == kDriveHotSpare)
    copy.dedicated = 0;
  else
    copy.state = kDriveUnconfigured;
  copy.flags &= ~kItemFocus;
  if (expansion && ctx_.find_device) {
    const int32_t device = ctx_.find_device(copy.channel, copy.target);
    std::vector<uint32_t> &listed = editor_.removed_spares;
    auto at = std::find(listed.begin(), listed.end(), uint32_t(device));
    // The drive was a hot spare before the expansion took it: it becomes one again, and its device
    // leaves the list so that the commit does not delete it.
    if (device >= 0 && at != listed.end()) {
      copy.state = kDriveHotSpare;
      listed.erase(at);
    }
  }
  // The unused drives receive the copy before the array loses the member, so a refusal here keeps
  // the drive in its array.
  if (!editor_.AddAvailableDriveCopy(copy)) return false;
  focus_pane = DiskArraysPane::kArrays;
  ExpandArrayInfo &x = wizard_.expand;
  if (expansion) {
    if (x.added_count > 0) --x.added_count;
    // The last slot fills the gap. With slots 5, 9, 12 and key 9 removed, the count drops to 2,
    // slot 1 takes 12 and slot 2 becomes 0, which leaves 5, 12, 0. The bound includes added_count
    // because the count was lowered just before.
    for (uint32_t i = 0; i <= x.added_count && i < x.added_slots.size(); ++i)
      if (x.added_slots[i] == key) {
        x.added_slots[i] = x.added_slots[x.added_count];
        x.added_slots[x.added_count] = 0;
        break;
      }
    // With no added drive left, the record forgets its target, so a different array can be chosen
    // for the expansion.
    if (x.added_count == 0) {
      apply_enabled = false;
      wizard_.expansion_started = 0;
      x.target_array = kNoTargetArray;
      x.expansion_capacity = 0;
    }
    RecomputeExpansion(*array);
    if (editor_.SharedMode()) NotifyModel(*array, 1);
  } else {
    NotifyModel(*array, 1);
    apply_enabled = false;
  }
  AfterArrayLeft(editor_.RemoveDriveFromArray(index, copy));
  // Counts drives brought in from the unused pane; moves between arrays do not change it. At zero
  // the expanding array is released and Drop accepts any suitable array again.
  if (--sheet_.added_drives <= 0) {
    sheet_.added_drives = 0;
    sheet_.array_expanding = -1;
  }
  return true;
}

std::string LostDrivesText(const std::vector<std::string> &addresses) {
  std::string list;
  // Three addresses read "Disks 0:1, 0:2 and 1:4 are", a single one "Disk 0:1 is". The caller
  // returns before this point when the list is empty.
  for (size_t i = 0; i < addresses.size(); ++i)
    list += (i == 0 ? "" : i + 1 == addresses.size() ? " and " : ", ") + addresses[i];
  const bool one = addresses.size() == 1;
  return std::string(one ? "Disk " : "Disks ") + list + (one ? " is" : " are") +
         " no longer free on the controller (gone, failed or used by another client), so the expansion no longer "
         "adds " + (one ? "it." : "them.");
}

std::vector<std::string> DiskArraysEditing::TakeOutLostDrives() {
  std::vector<std::string> lost;
  if (!expansion) return lost;
  const ExpandArrayInfo &x = wizard_.expand;
  auto added = [&x](uint16_t key) {
    const uint32_t n = std::min<uint32_t>(x.added_count, uint32_t(x.added_slots.size()));
    return std::find(x.added_slots.begin(), x.added_slots.begin() + n, key) != x.added_slots.begin() + n;
  };
  for (int a = 0; a < editor_.GetDriveGroupCount(); ++a) {
    // k advances only past members that stay, because a removal moves the next member into
    // position k. The group is fetched on each pass since it may vanish with its last drive.
    for (int k = 0; editor_.GetDriveGroup(a) && k < editor_.GetDriveGroup(a)->GetDriveCount();) {
      const CMemberDiskItem &member = *editor_.GetDriveGroup(a)->GetDrive(k);
      const uint16_t key = uint16_t(editor_.GetDeviceKey(member));
      // A hot spare the user dragged is listed for deletion; any other
      // added drive was unconfigured.
      const int32_t device = ctx_.find_device ? ctx_.find_device(member.channel, member.target) : -1;
      // Has to be known before the removal, as RemoveFromArray takes the device off this list.
      const bool was_spare = device >= 0 && std::find(editor_.removed_spares.begin(), editor_.removed_spares.end(),
                                                      uint32_t(device)) != editor_.removed_spares.end();
      const CDiskItem &now = editor_.ViewDrive(member.channel, member.target);
      // An added drive stays if the controller still shows it present, outside any array and in
      // the state it had before the drag.
      const bool kept = now.present && now.array < 0 && now.state == (was_spare ? kDriveHotSpare : kDriveUnconfigured);
      if (!added(key) || kept) {
        ++k;
        continue;
      }
      // The address is saved first: member refers into the array and must not be used once the
      // drive has been removed.
      lost.push_back(std::to_string(member.channel) + ":" + std::to_string(member.target));
      if (!RemoveFromArray(a, k)) break;
      // RemoveFromArray has just put the drive among the unused ones; it is deleted there so that
      // a lost drive cannot be picked again.
      editor_.DeleteAvailableDrive(editor_.FindAvailableDrive(key));
    }
  }
  if (lost.empty()) return lost;
  unused_focus = editor_.available.empty() ? -1 : 0;
  if (boxes_) {
    plat::BoxRequest box;
    box.text = LostDrivesText(lost);
    box.icon = plat::BoxIcon::Warning;
    boxes_->ShowBox(box);
  }
  return lost;
}

void DiskArraysEditing::MoveSelectedUnusedInto(int index) {
  CArrayItem *target = editor_.GetDriveGroup(index);
  // A successful move deletes entry i, so the index advances only past unmarked drives. With the
  // second and third of three drives marked, i stays 1 for both moves. The first refusal ends the
  // loop, and drives not yet tried keep their marks.
  for (size_t i = 0; i < editor_.available.size();) {
    if (!editor_.available[i]->Marked()) {
      ++i;
      continue;
    }
    // A drop may move the array into a group of its own: find it again.
    const int now = IndexOfArray(editor_, target);
    if (now < 0 || !MoveIntoArray(int(i), now)) break;
  }
}

void DiskArraysEditing::MoveSelectedMembers(int source, int target) {
  CArrayItem *from = editor_.GetDriveGroup(source);
  CArrayItem *to = editor_.GetDriveGroup(target);
  while (from && to) {
    // The search starts from the first member on each pass, since the previous move changed the
    // positions.
    int k = -1;
    for (int i = 0; i < from->GetDriveCount() && k < 0; ++i)
      if (from->GetDrive(i)->Marked()) k = i;
    if (k < 0) break;
    from->GetDrive(k)->SetMarked(false);
    // Taken before the move, because from may no longer be valid once its last member has left.
    const bool last = from->GetDriveCount() == 1;
    if (!MoveBetweenArrays(IndexOfArray(editor_, from), k, IndexOfArray(editor_, to)) || last) break;
  }
}

void DiskArraysEditing::RemoveSelectedMembers(int index) {
  CArrayItem *array = editor_.GetDriveGroup(index);
  while (array) {
    int k = -1;
    for (int i = 0; i < array->GetDriveCount() && k < 0; ++i)
      if (array->GetDrive(i)->Marked()) k = i;
    if (k < 0) break;
    const bool last = array->GetDriveCount() == 1;
    if (!RemoveFromArray(IndexOfArray(editor_, array), k) || last) break;
  }
}

// ---- Buttons ----

void DiskArraysEditing::AddArray() {
  editor_.AddEmptyArray();
  const int count = editor_.GetDriveGroupCount();
  add_array_enabled = count < ctx_.array_limit;
  // When there are more arrays than fit, the view scrolls on by one, limited to the last position
  // that the geometry allows.
  if (add_array_enabled && count > geometry_.arrays_per_view)
    first_array = ClampScroll(first_array + 1, geometry_.LastFirstArray(count));
}

void DiskArraysEditing::DeleteArray() {
  if (selected_array < 0) return;
  CArrayItem *array = editor_.GetDriveGroup(selected_array);
  if (!array) return;
  // Marked members go back to the unused drives and the array is kept; the array itself is removed
  // here only when it has no drives. An array with drives but no marks loses just its selection.
  bool any = false;
  for (int i = 0; i < array->GetDriveCount(); ++i) any = any || array->GetDrive(i)->Marked();
  if (any)
    RemoveSelectedMembers(selected_array);
  else if (array->GetDriveCount() == 0)
    editor_.RemoveDriveGroup(selected_array);
  selected_array = -1;
  focus_array = -1;
  focus_drive = -1;
  if (editor_.GetDriveGroupCount() <= geometry_.arrays_per_view) first_array = 0;
}

void DiskArraysEditing::ClearAll() {
  add_array_enabled = true;
  // The edits are cleared before the unused drives are collected, so the collection sees the
  // drives that the arrays have given up.
  editor_.ClearEdits(0);
  editor_.AddEmptyArray();
  first_array = 0;
  selected_array = -1;
  focus_array = -1;
  focus_drive = -1;
  unused_focus = -1;
  editor_.CollectAvailableDrives();
  apply_enabled = true;
  if (ctx_.restart_engine) ctx_.restart_engine();
}

void DiskArraysEditing::MakeSpare() {
  editor_.mark_edited = 1;
  const uint32_t largest = editor_.GetLargestMemberSize();
  for (const auto &drive : editor_.available) {
    if (!drive->Marked()) continue;
    drive->SetMarked(false);
    if (drive->state == kDriveHotSpare) {
      drive->state = kDriveUnconfigured;
      if (ctx_.clear_device_tag) ctx_.clear_device_tag(drive->channel, drive->target);
      continue;
    }
    // A drive at least as large as the largest member becomes a spare without a question. With a
    // largest member of 1000, a drive of 900 needs the user's OK, and without an interaction
    // object it is not taken.
    bool take = drive->size >= largest;
    if (!take && boxes_) {
      plat::BoxRequest box;
      box.text = kSmallSpareQuestion;
      box.buttons = plat::BoxButtons::OkCancel;
      box.icon = plat::BoxIcon::Question;
      take = boxes_->ShowBox(box) == plat::IDOK;
    }
    if (take) drive->state = kDriveHotSpare;
  }
  if (!editor_.SharedMode() && !editor_.groups.empty()) editor_.groups.front()->MarkEdited();
  sheet_.spares_changed = 1;
  apply_enabled = true;
  UpdateSpareButton();
}

void DiskArraysEditing::UpdateSpareButton() {
  int selected = 0;
  bool first_spare = false, mixed = false;
  for (const auto &drive : editor_.available) {
    if (!drive->Marked()) continue;
    const bool spare = drive->state == kDriveHotSpare;
    if (selected++ == 0)
      first_spare = spare;
    else if (spare != first_spare)
      mixed = true;
  }
  // The text follows the first selected drive. If spares and other drives are selected together,
  // the button is disabled, since one press would turn some into spares and others back.
  make_spare_text = first_spare ? kRemoveSpareText : kMakeSpareText;
  make_spare_enabled = selected > 0 && !mixed;
}

// ---- Activation ----

void DiskArraysEditing::Activate() {
  editor_.ReleaseAll();
  editor_.ReleaseCurrent();
  // A page entry action of 0 leaves the Apply state as it was.
  if (wizard_.page_entry_action) apply_enabled = wizard_.page_entry_action != kPageReread;
  switch (wizard_.pending_change) {
  case 1:
  case 4:
    if (!editor_.SharedMode()) editor_.ReloadCurrent();
    break;
  case 3:
    // Runs for the first load only. The controller view is re-read before the engine reapplies its
    // arrays, and the editor loads last so that it picks up their result.
    if (!editor_.loaded) {
      if (ctx_.reload_view) ctx_.reload_view();
      editor_.Engine().ReapplyDiskArrays();
      editor_.ReloadAll();
    }
    if (Mode() == kWizardNewManual)
      ClearAll();
    else if (!ctx_.newer && (Mode() == kWizardAssistedExpand || Mode() == kWizardDetailsExpansion))
      ActivateOlderExpansion();
    break;
  default: break;
  }
  // The change is used up here; otherwise the next activation would handle it again and could
  // clear the user's edits.
  wizard_.pending_change = 0;
  first_array = 0;
  UpdateSpareButton();
  RefreshCanGrow();
}

// An expansion of older firmware that the Details sheet shows: mode 11
// chooses the array and plans the added space itself; mode 7 grows the
// array its proposal chose and keeps its planned row.
void DiskArraysEditing::ActivateOlderExpansion() {
  ExpandArrayInfo &x = wizard_.expand;
  // Must be read before the mode is overwritten two lines below, since the rest of the method
  // depends on which mode the page was entered in.
  const bool details = Mode() == kWizardDetailsExpansion;
  wizard_.page_entry_action = kPageExpansionShown;
  wizard_.mode = kWizardDetailsExpansion;
  if (details) {
    // A negative result means that no array qualifies, which the record expresses as
    // kNoTargetArray.
    const int target = ChooseExpansionTarget(editor_, x);
    x.target_array = target < 0 ? kNoTargetArray : uint8_t(target);
    x.added_count = 0;
  }
  AddQualifyingDrives(*this, editor_, x);
  if (details) {
    x.expansion_capacity = ExpansionCapacity(x, ctx_.spans, &editor_.Engine().ld_plan);
    x.expansion_row_added = 1;
    x.initialise = uint32_t(editor_.Settings().initialise);
  }
  if (details || x.expansion_row_added) AddExpansionLogicalDrive(editor_, x);
  apply_enabled = true;
}

// ---- Keys ----

bool DiskArraysEditing::FocusAllowed(int index, int drive) const {
  const int mode = Mode();
  // Arrays already on the controller occupy the first indexes, so the focus may enter only the
  // ones added after them.
  if (mode == kWizardAddLogicalDrives) return index >= ctx_.existing_arrays;
  if (mode == kWizardExpandOld) {
    const CArrayItem *array = editor_.GetDriveGroup(index);
    const CMemberDiskItem *d = array ? array->GetDrive(drive) : nullptr;
    return array && array->number == wizard_.expand.target_array && (drive < 0 || (d && d->state == kDriveBeingAdded));
  }
  return true;
}

void DiskArraysEditing::SetFocus(DiskArraysPane pane, int index, int drive) {
  // Old marks go first, so at most one drive carries the focus flag. An index outside the list is
  // still stored but marks nothing.
  ClearFocusMarks();
  if (pane == DiskArraysPane::kUnused) {
    unused_focus = index;
    if (index >= 0 && size_t(index) < editor_.available.size()) editor_.available[size_t(index)]->flags |= kItemFocus;
    return;
  }
  focus_array = index;
  focus_drive = drive;
  CArrayItem *array = editor_.GetDriveGroup(index);
  if (CMemberDiskItem *d = array ? array->GetDrive(drive) : nullptr) d->flags |= kItemFocus;
}

bool DiskArraysEditing::HandleKey(DiskArraysKey key) {
  const int mode = Mode();
  // False means the key was not used. In the other modes a key counts as used even when it changes
  // nothing.
  if (mode == kWizardDetailsExpansion || ReadOnlyMode(mode)) return false;
  const int arrays = editor_.GetDriveGroupCount();
  const int unused = int(editor_.available.size());
  switch (key) {
  case DiskArraysKey::kAltU:
    if (unused == 0) return true;
    focus_pane = DiskArraysPane::kUnused;
    SetFocus(DiskArraysPane::kUnused, 0, -1);
    break;
  case DiskArraysKey::kAltD: {
    if (arrays == 0) return true;
    int index = 0;
    if (mode == kWizardExpandOld) {
      ExpandArrayInfo &x = wizard_.expand;
      // While a target is set, the key changes nothing; without one, it takes the first expandable
      // array as the target, provided that array is among the groups.
      if (x.target_array != kNoTargetArray || x.expandable_count == 0) return true;
      index = -1;
      for (int i = 0; i < arrays && index < 0; ++i)
        if (editor_.GetDriveGroup(i)->number == x.expandable_arrays[0]) index = i;
      if (index < 0) return true;
      x.target_array = x.expandable_arrays[0];
      focus_array = index;
      return true;
    }
    if (mode == kWizardAddLogicalDrives) {
      if (ctx_.existing_arrays >= arrays) return true;
      index = ctx_.existing_arrays;
    }
    if (editor_.GetDriveGroup(index)->GetDriveCount() > 0) {
      focus_pane = DiskArraysPane::kArrays;
      SetFocus(DiskArraysPane::kArrays, index, 0);
    } else {
      focus_array = index;
    }
    break;
  }
  case DiskArraysKey::kSpace:
    if (focus_pane == DiskArraysPane::kUnused && unused_focus >= 0 && unused_focus < unused) {
      CDiskItem &d = *editor_.available[size_t(unused_focus)];
      d.SetMarked(!d.Marked());
    } else if (focus_pane == DiskArraysPane::kArrays) {
      CArrayItem *array = editor_.GetDriveGroup(focus_array);
      if (CMemberDiskItem *d = array ? array->GetDrive(focus_drive) : nullptr) d->SetMarked(!d->Marked());
    }
    break;
  case DiskArraysKey::kLeft:
  case DiskArraysKey::kRight:
  case DiskArraysKey::kUp:
  case DiskArraysKey::kDown: {
    const int step = key == DiskArraysKey::kLeft || key == DiskArraysKey::kUp ? -1 : 1;
    const bool rows = key == DiskArraysKey::kUp || key == DiskArraysKey::kDown;
    if (focus_pane == DiskArraysPane::kUnused) {
      if (unused == 0) break;
      const int by = rows ? step * unused_per_row : step;
      // C++ keeps the sign in a remainder, so the count is added and the remainder taken again.
      // With 5 drives, Left from 0 gives -1, then 4, the last drive. No focus counts as 0.
      SetFocus(DiskArraysPane::kUnused, ((std::max(unused_focus, 0) + by) % unused + unused) % unused, -1);
    } else if (focus_pane == DiskArraysPane::kArrays && focus_array >= 0 && focus_array < arrays) {
      if (!rows) {
        const int count = editor_.GetDriveGroup(focus_array)->GetDriveCount();
        if (count == 0) break;
        const int next = ((std::max(focus_drive, 0) + step) % count + count) % count;
        if (FocusAllowed(focus_array, next)) SetFocus(DiskArraysPane::kArrays, focus_array, next);
      } else {
        const int next = ((focus_array + step) % arrays + arrays) % arrays;
        const int count = editor_.GetDriveGroup(next)->GetDriveCount();
        if (count == 0) break;
        // The position is kept between arrays as far as possible: from drive 5 into an array of 3
        // drives, the focus lands on drive 2.
        const int drive = std::min(std::max(focus_drive, 0), count - 1);
        if (FocusAllowed(next, drive)) SetFocus(DiskArraysPane::kArrays, next, drive);
      }
    }
    break;
  }
  case DiskArraysKey::kInsert:
    if (focus_pane == DiskArraysPane::kArrays && focus_array >= 0 && focus_array < arrays) {
      // Drives inserted by key go after the array's present members.
      drop_position = editor_.GetDriveGroup(focus_array)->GetDriveCount();
      MoveSelectedUnusedInto(focus_array);
    } else {
      AddArray();
      // Without a focused array the drives go into the last group, looked up after AddArray so
      // that a newly added one is found.
      const int last = editor_.GetLastDriveGroupIndex();
      drop_position = last >= 0 ? editor_.GetDriveGroup(last)->GetDriveCount() : 0;
      MoveSelectedUnusedInto(last);
    }
    break;
  case DiskArraysKey::kDelete: DeleteArray(); break;
  }
  UpdateSpareButton();
  return true;
}

} // namespace host
