/*
 * Holds the disk arrays shown on the wizard page, with their scroll position, pressed member,
 * selection and focus marks, and turns pixels into arrays and members. Arrays are loaded from the
 * controller's cells or the engine's drive groups, edited by adding and removing drives, and
 * stored back as drive groups. The wizard state is shared by reference: its mode and expansion
 * record decide what may be selected, dragged or dropped, and adding a drive updates that record.
 * Rows count from the first visible array, while the other indices are positions in the whole
 * list.
 */
#include <algorithm>

#include "clients/san/engine/drive_lists.h"

namespace san {
namespace {

bool IsExpansionMode(int mode) {
  return mode == kWizardExpand || mode == kWizardAddLogicalDrive || mode == kWizardCapacityExpansion;
}
// The modes whose added drives show as being added (kind 4).
bool AddsExpansionDrives(int mode) { return IsExpansionMode(mode) || mode == kWizardExpandDetails; }

// The count is capped at the size of the members table, so loops and hit tests built on it stay
// inside the table.
int MemberCount(const CArrayItem &a) { return int(std::min<uint32_t>(a.member_count, kArrayItemMembers)); }

} // namespace

// Besides clamping the limit to what an array item can hold, this resets the count of added drives
// in the shared wizard state, so building a list starts the expansion anew.
DiskArrayList::DiskArrayList(WizardState &wizard, int max_drives)
    : w_(wizard), max_drives_(std::clamp(max_drives, 1, kArrayItemMembers)) {
  highlight.fill(kNoHighlight);
  w_.expand.new_drive_count = 0;
}

bool DiskArrayList::InExpansionMode() const { return IsExpansionMode(w_.wizard_mode); }

void DiskArrayList::LoadFromController(const std::vector<std::vector<CDiskItem>> &controller_arrays) {
  DeleteAll();
  // Remembered so that the page can later tell a change to an array from the controller from a
  // change to one added since.
  w_.ArraysAtLoad = int(controller_arrays.size());
  for (size_t a = 0; a < controller_arrays.size(); ++a) {
    CArrayItem array;
    array.locked = w_.wizard_mode == kWizardAdd ? 1 : 0;
    array.targets_per_channel = targets;
    array.array_number = uint8_t(a);
    for (const CDiskItem &cell : controller_arrays[a]) {
      if (array.member_count >= kArrayItemMembers) break;
      CDiskItem &m = array.members[array.member_count++];
      // Only place, size and display kind are taken from the cell; selection and focus marks start
      // clear.
      m = CDiskItem{};
      m.present = 1;
      m.channel = cell.channel;
      m.target = cell.target;
      m.size = cell.size;
      m.display_kind = cell.display_kind;
    }
    // Needed because the members were filled in directly and not through the item's own add.
    array.UpdateSmallestSize();
    arrays.push_back(array);
  }
}

void DiskArrayList::LoadFromEngine(const DriveGroupList &groups, const CellGrid &grid) {
  DeleteAll();
  for (const DriveGroupEntry &g : groups) {
    // A record with count 0 ends the table; StoreToEngine writes that record after the last array.
    if (g.count == 0) break;
    CArrayItem array;
    array.targets_per_channel = targets;
    array.array_number = uint8_t(arrays.size());
    for (size_t j = 0; j < std::min<size_t>(g.count, g.devices.size()); ++j) {
      // With no targets per channel the division below is impossible, so the array is then added
      // without members.
      if (array.member_count >= kArrayItemMembers || targets == 0) break;
      CDiskItem &m = array.members[array.member_count++];
      m = CDiskItem{};
      m.present = 1;
      // A device number is channel times targets plus target: with 16 targets, device 35 is
      // channel 2, target 3.
      m.channel = uint8_t(g.devices[j] / targets);
      m.target = uint8_t(g.devices[j] % targets);
      const CDiskItem *cell = grid.At(m.channel, m.target);
      m.size = cell ? cell->size : 0;
      m.display_kind = kKindInArray;
    }
    array.UpdateSmallestSize();
    arrays.push_back(array);
  }
}

void DiskArrayList::StoreToEngine(DriveGroupList &groups) const {
  size_t g = 0;
  for (const CArrayItem &array : arrays) {
    if (g + 1 >= groups.size()) break; // the last record ends the table
    DriveGroupEntry entry;
    entry.count = uint16_t(MemberCount(array));
    for (int j = 0; j < MemberCount(array); ++j) entry.devices[size_t(j)] = SlotOfItem(array.members[size_t(j)], targets);
    groups[g++] = entry;
  }
  // The loop above stops while one record is still free, so there is room for this end mark even
  // when arrays are left over.
  groups[g] = DriveGroupEntry{};
}

// The scroll position and the pressed hit are indices into the list and would point at nothing
// once it is empty.
void DiskArrayList::DeleteAll() {
  arrays.clear();
  top = 0;
  pressed = Hit{};
}

// At most one empty array waits at the end of the list. Asking again while it is still empty
// changes nothing.
void DiskArrayList::AddEmptyArray() {
  if (!arrays.empty() && arrays.back().member_count == 0) return;
  CArrayItem array;
  array.targets_per_channel = targets;
  array.array_number = uint8_t(NextFreeArrayNumber());
  arrays.push_back(array);
}

// Gives the lowest number not in use: with arrays 0, 1 and 3 the result is 2. Gaps arise when an
// emptied array is erased.
int DiskArrayList::NextFreeArrayNumber() const {
  for (int n = 0;; ++n)
    if (std::none_of(arrays.begin(), arrays.end(), [n](const CArrayItem &a) { return a.array_number == n; }))
      return n;
}

uint32_t DiskArrayList::LargestSmallestMember() const {
  uint32_t largest = 0;
  for (const CArrayItem &a : arrays) largest = std::max(largest, a.member_count ? a.smallest_size : 0u);
  return largest;
}

// Tells which visible rows take no mouse action. In add mode the existing arrays are refused: with
// 3 of them and top at 2, row 0 is refused and row 1 is not. While a logical drive is highlighted,
// only the arrays it names are accepted.
bool DiskArrayList::RowRefused(int row) const {
  if (row < 0 || row >= Count() - top) return true;
  if (w_.wizard_mode == kWizardAdd && row < w_.ExistingArraysForAdd - top) return true;
  if (highlight[0] != kNoHighlight) {
    const uint16_t number = arrays[size_t(row + top)].array_number;
    if (number != highlight[0] && number != highlight[1]) return true;
  }
  return false;
}

DiskArrayList::Hit DiskArrayList::HitTestSelect(int x, int y) const {
  if (y < 0) return {};
  const int row = y / RowHeight();
  if (RowRefused(row)) return {};
  const int row_top = row * RowHeight();
  const int array = row + top;
  if (PixelRect{1, row_top + 5, kLabelWidth, row_top + 29}.Contains(x, y))
    return {array, kLabelMember, {1, row_top + 5, 56, row_top + 26}};
  if (x < kLabelWidth) return {};
  const int column = (x - kLabelWidth) / kCellWidth, line = (y % RowHeight()) / kLineHeight;
  if (column > 7) return {};
  // Eight members lie on a line, so column 3 of the second line is member 11.
  const int member = column + 8 * line;
  if (member >= MemberCount(arrays[size_t(array)])) return {};
  const PixelRect cell{kLabelWidth + kCellWidth * column, row_top + kLineHeight * line + 1,
                       kLabelWidth + kCellWidth * column + 41, row_top + kLineHeight * line + 26};
  if (!cell.Contains(x, y)) return {};
  return {array, member, {cell.left + 1, cell.top + 1, cell.left + 39, cell.top + 23}};
}

// Finds the array under a drop and where the drive goes in: first when dropped on the label, at
// the cell when dropped on one, otherwise after the last member. With 3 members, a drop on cell 6
// gives position 3. A full array is refused, and on a refusal insert_position is left unchanged.
int DiskArrayList::HitTestDrop(int x, int y, int &insert_position) const {
  if (y < 0) return -1;
  const int row = y / RowHeight();
  if (RowRefused(row)) return -1;
  const int array = row + top;
  const int members = MemberCount(arrays[size_t(array)]);
  if (members >= max_drives_) return -1;
  const int row_top = row * RowHeight();
  insert_position = members;
  if (PixelRect{1, row_top + 5, kLabelWidth, row_top + 29}.Contains(x, y)) {
    insert_position = 0;
  } else if (x >= kLabelWidth) {
    const int column = (x - kLabelWidth) / kCellWidth, line = (y % RowHeight()) / kLineHeight;
    const PixelRect cell{kLabelWidth + kCellWidth * column, row_top + kLineHeight * line + 1,
                         kLabelWidth + kCellWidth * column + 41, row_top + kLineHeight * line + 26};
    if (column <= 7 && column + 8 * line < max_drives_ && cell.Contains(x, y))
      insert_position = std::min(column + 8 * line, members);
  }
  return array;
}

// In the expansion modes only drives being added to the chosen array can be selected; the members
// it already had stay fixed.
bool DiskArrayList::CanSelect(int member, int array) const {
  if (array < 0 || array >= Count()) return false;
  if (InExpansionMode()) {
    if (array != w_.expand.chosen_array || member < 0 || member >= MemberCount(arrays[size_t(array)])) return false;
    return arrays[size_t(array)].members[size_t(member)].display_kind == kKindAddingToArray;
  }
  if (w_.wizard_mode == kWizardAdd) return array >= w_.ExistingArraysForAdd;
  return true;
}

// Goes by the expansion's list of new slots and not by the display kind, so only a drive recorded
// as added can be dragged out again.
bool DiskArrayList::CanDragFrom(int array, int member) const {
  if (array < 0 || array >= Count() || member < 0 || member >= MemberCount(arrays[size_t(array)])) return false;
  if (!InExpansionMode()) return true;
  if (array != w_.expand.chosen_array) return false;
  const uint16_t slot = SlotOfItem(arrays[size_t(array)].members[size_t(member)], targets);
  const ExpandArrayInfo &x = w_.expand;
  const auto end = x.new_slots.begin() + std::clamp(x.new_drive_count, 0, int(x.new_slots.size()));
  return std::find(x.new_slots.begin(), end, slot) != end;
}

int DiskArrayList::AddDrive(int array, CDiskItem item, int &insert_position) {
  if (array < 0 || array >= Count()) return 0;
  CArrayItem &target = arrays[size_t(array)];
  ExpandArrayInfo &x = w_.expand;
  if (InExpansionMode()) {
    // The table holds blocks and the item megabytes; the shift by 11 takes 2048 blocks as one, so
    // 4194304 blocks ask for a drive of at least 2048.
    if (item.size < (x.member_size[target.array_number % kMaxArrays] >> 11)) return 0;
    if (x.chosen_array != kNoArray && x.chosen_array != array) return 0;
  }
  item.selected = 0;
  item.display_kind = AddsExpansionDrives(w_.wizard_mode) ? kKindAddingToArray : kKindInArray;
  if (!target.AddDrive(item, max_drives_, insert_position)) return 0;
  if (AddsExpansionDrives(w_.wizard_mode)) {
    // The first added drive fixes the array being expanded, and the check above then refuses the
    // others.
    if (x.chosen_array == kNoArray) x.chosen_array = uint8_t(array);
    x.drive_count_after = int(target.member_count);
  }
  return 1;
}

void DiskArrayList::RemoveDrive(int array, const CDiskItem &item) {
  if (array < 0 || array >= Count()) return;
  arrays[size_t(array)].RemoveDrive(item);
  // An emptied array is erased unless it is the last, which stays as a place to drop drives.
  // Erasing moves the later arrays down, so the pressed indices no longer hold.
  if (arrays[size_t(array)].member_count == 0 && array != Count() - 1) {
    arrays.erase(arrays.begin() + array);
    pressed = Hit{};
  }
}

int DiskArrayList::MarkSelected(int array) {
  if (array < 0 || array >= Count()) return 0;
  CArrayItem &a = arrays[size_t(array)];
  for (int j = 0; j < MemberCount(a); ++j) a.members[size_t(j)].selected = 1;
  return 1;
}

void DiskArrayList::ClearAllSelections() {
  for (CArrayItem &a : arrays)
    for (CDiskItem &m : a.members) m.selected = 0;
}

int DiskArrayList::ToggleSelection(int array, int member) {
  if (array < 0 || array >= Count() || member < 0 || member >= MemberCount(arrays[size_t(array)])) return 0;
  CDiskItem &m = arrays[size_t(array)].members[size_t(member)];
  m.selected = m.selected ? 0 : 1;
  return 1;
}

void DiskArrayList::ClearFocusMarks() {
  for (CArrayItem &a : arrays)
    for (CDiskItem &m : a.members) m.focus = 0;
}

// Left and right wrap within the array, up and down stop at the first and last array. Moving from
// member 5 to an array of 3 lands on member 2.
void DiskArrayList::MoveFocus(FocusKey key) {
  if (pressed.array < 0 || pressed.array >= Count()) return;
  const Hit old = pressed;
  Hit next = pressed;
  const int count = MemberCount(arrays[size_t(old.array)]);
  const bool on_label = old.member == kLabelMember || old.member < 0;
  switch (key) {
  case FocusKey::kLeft:
    if (count) next.member = on_label || old.member == 0 ? count - 1 : old.member - 1;
    break;
  case FocusKey::kRight:
    if (count) next.member = on_label || old.member >= count - 1 ? 0 : old.member + 1;
    break;
  case FocusKey::kUp:
  case FocusKey::kDown: {
    const int to = std::clamp(old.array + (key == FocusKey::kUp ? -1 : 1), 0, Count() - 1);
    const int to_count = MemberCount(arrays[size_t(to)]);
    if (to_count == 0) break; // an empty array keeps the old position
    next.array = to;
    next.member = on_label ? 0 : std::min(old.member, to_count - 1);
    break;
  }
  }
  // Tested before the marks are cleared, so a refused move leaves the old focus in place.
  if (next.member == kLabelMember || !CanSelect(next.member, next.array)) return;
  ClearFocusMarks();
  pressed = next;
  arrays[size_t(next.array)].members[size_t(next.member)].focus = 1;
}

// The list scrolls no further than the last full view: 7 arrays with 3 visible allow a top of 0 to
// 4. The result carries what the scroll bar has to show.
ScrollBarState DiskArrayList::SetTop(int new_top) {
  const int highest = std::max(0, Count() - ArraysVisible());
  top = std::clamp(new_top, 0, highest);
  return {highest > 0, highest, top};
}

ScrollBarState DiskArrayList::Scroll(ScrollAction action, int thumb) {
  switch (action) {
  case ScrollAction::kLineUp: return SetTop(top - 1);
  case ScrollAction::kLineDown: return SetTop(top + 1);
  case ScrollAction::kPageUp: return SetTop(top - ArraysVisible());
  case ScrollAction::kPageDown: return SetTop(top + ArraysVisible());
  case ScrollAction::kThumb: return SetTop(thumb);
  }
  return SetTop(top);
}

// Until an array is chosen for expansion the labels of non-candidates are grey; afterwards all but
// the chosen one are.
bool DiskArrayList::LabelGreyed(int array) const {
  if (array < 0 || array >= Count()) return false;
  const CArrayItem &a = arrays[size_t(array)];
  if (a.locked) return true;
  if (!InExpansionMode()) return false;
  const uint8_t chosen = w_.expand.chosen_array;
  if (chosen == kNoArray) return !IsExpansionCandidate(w_.expand, a.array_number);
  return chosen != array;
}

} // namespace san
