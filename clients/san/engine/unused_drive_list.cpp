/*
 * Builds and edits the list of drives the current plan leaves unused, held as one row of items
 * that is drawn in a two-row scrolling grid. One of the three loaders fills the list in slot order
 * and clears the focus; InsertSorted and RemoveAt then keep it in step as drives leave or join the
 * plan. Layout must run before Scroll, HitTest, ItemOrigin or MoveFocus, because it sets the
 * column count, capacity and scroll limit they use. ToggleHotSpares changes the kind of the
 * selected items, and StoreSpares writes the resulting spares back as slots with sizes in blocks.
 */
#include <algorithm>

#include "clients/san/engine/drive_lists.h"

namespace san {
namespace {

// A device number the server could not translate.
constexpr uint16_t kUnknownDevice = 0x7FFF;
// Room of the list of spares the commit deletes.
constexpr size_t kRemovedSpareRoom = 64;

// In these two modes the loaders that take the mode leave out free drives; LoadFromCells still
// lists hot spares.
bool InExpansionPair(int mode) { return mode == kWizardAddLogicalDrive || mode == kWizardCapacityExpansion; }

CDiskItem FreshItem(uint8_t channel, uint8_t target, uint32_t size, uint32_t kind) {
  CDiskItem item;
  item.present = 1;
  item.channel = channel;
  item.target = target;
  item.size = size;
  item.display_kind = kind;
  return item;
}

} // namespace

// The stored count is clamped to the array's length, so a count out of range cannot read past the
// candidates; a negative one means no candidate.
int IsExpansionCandidate(const ExpandArrayInfo &expand, uint32_t array_number) {
  const int count = std::clamp(expand.candidate_count, 0, int(expand.candidate_arrays.size()));
  for (int i = 0; i < count; ++i)
    if (expand.candidate_arrays[size_t(i)] == array_number) return 1;
  return 0;
}

// The first group with count 0 ends the list, so groups stored after it are not searched. Within a
// group only the first count devices are compared; entries behind them may be stale.
bool IsDriveInAnyGroup(const DriveGroupList &groups, uint16_t slot) {
  for (const DriveGroupEntry &g : groups) {
    if (g.count == 0) break;
    const auto end = g.devices.begin() + std::min<size_t>(g.count, g.devices.size());
    if (std::find(g.devices.begin(), end, slot) != end) return true;
  }
  return false;
}

bool IsInSpareList(const SpareList &spares, uint16_t slot) {
  const auto end = spares.devices.begin() + std::min<size_t>(spares.count, spares.devices.size());
  return std::find(spares.devices.begin(), end, slot) != end;
}

// Walking channels first and targets second leaves the items in ascending slot order, which
// InsertSorted relies on. It also sets targets, the divisor and slot multiplier that the other
// methods use.
void UnusedDriveList::LoadFromCells(const CellGrid &grid, int mode) {
  items.clear();
  targets = uint8_t(grid.targets);
  for (int c = 0; c < grid.channels; ++c)
    for (int t = 0; t < grid.targets; ++t) {
      const CDiskItem *cell = grid.At(c, t);
      if (!cell) continue;
      if (IsFreeDriveCell(*cell) && !InExpansionPair(mode))
        items.push_back(FreshItem(uint8_t(c), uint8_t(t), cell->size, kKindUnconfigured));
      else if (cell->display_kind == kKindHotSpare)
        items.push_back(FreshItem(uint8_t(c), uint8_t(t), cell->size, kKindHotSpare));
    }
  focus = -1;
}

// Unlike the other two loaders this one does not set targets but uses the value already there;
// while that is 0 the list stays empty, which also avoids dividing by zero.
void UnusedDriveList::LoadFromDeviceTable(const DeviceTables &devices, int device_limit, int mode) {
  items.clear();
  const int limit = std::clamp(device_limit, 0, kMaxDevices);
  // The plan is empty: every disk of the controller in working order is
  // unconfigured in it, whatever the controller's configuration makes of
  // it (the usage marks describe that configuration, not the empty plan).
  for (int d = 0; d < limit && targets != 0; ++d) {
    const DeviceRecord &record = devices.records[size_t(d)];
    const bool working = record.state_code == kDisplayDiskReady || record.state_code == kDeviceOnline ||
                         record.state_code == kDeviceStandby;
    if (!record.present || record.peripheral_type != kPeripheralDisk || !working || record.size == 0 ||
        InExpansionPair(mode))
      continue;
    // The table index is split into channel and target: with 15 targets, device 17 becomes channel
    // 1, target 2. The shift by 11 turns 512-byte blocks into megabytes, the unit of item sizes.
    items.push_back(FreshItem(uint8_t(d / targets), uint8_t(d % targets), record.size >> 11, kKindUnconfigured));
  }
  focus = -1;
}

void UnusedDriveList::LoadFromCellsOutsideGroups(const CellGrid &grid, const DriveGroupList &groups,
                                                 const SpareList &spares) {
  items.clear();
  targets = uint8_t(grid.targets);
  for (int c = 0; c < grid.channels; ++c)
    for (int t = 0; t < grid.targets; ++t) {
      const CDiskItem *cell = grid.At(c, t);
      if (!cell || !cell->present || cell->display_kind >= 9) continue;
      // Groups and spares name a drive by slot, channel times targets plus target, so channel 1,
      // target 2 with 15 targets is slot 17. The item's kind comes from the plan's spare list, not
      // from the cell's own kind.
      const uint16_t slot = uint16_t(c * grid.targets + t);
      if (IsDriveInAnyGroup(groups, slot)) continue;
      const uint32_t kind = IsInSpareList(spares, slot) ? kKindHotSpare : kKindUnconfigured;
      items.push_back(FreshItem(uint8_t(c), uint8_t(t), cell->size, kind));
    }
  focus = -1;
}

void UnusedDriveList::RemoveAt(int i) {
  if (i < 0 || i >= int(items.size())) return;
  items.erase(items.begin() + i);
}

// Needs the items in ascending slot order. With slots 3 and 7 present, slot 5 goes in before 7; a
// slot already present returns 0 and changes nothing. The copy enters unselected, whatever the
// source item was.
int UnusedDriveList::InsertSorted(const CDiskItem &item) {
  const uint16_t slot = SlotOfItem(item, targets);
  auto at = items.begin();
  for (; at != items.end(); ++at) {
    const uint16_t s = SlotOfItem(*at, targets);
    if (s == slot) return 0;
    if (s > slot) break;
  }
  CDiskItem copy = item;
  copy.selected = 0;
  items.insert(at, copy);
  return 1;
}

// Returns to the top and recomputes the grid, so it has to run again when the item count or width
// changes. At least one column is kept however narrow the window is.
ScrollBarState UnusedDriveList::Layout(int client_width, int scroll_bar_width) {
  const int usable = client_width - scroll_bar_width - 2;
  columns = std::max(1, (usable - kLeft) / kCellWidth);
  capacity = 2 * columns;
  const int count = int(items.size());
  top = 0;
  if (count > capacity) {
    // The row count is rounded up, less the two visible rows. With 5 columns and 12 items that is
    // (12 + 4) / 5 - 2 = 1, so one step down shows the last row.
    highest = (count + columns - 1) / columns - 2;
    return {true, highest, 0};
  }
  highest = 0;
  return {};
}

ScrollBarState UnusedDriveList::Scroll(ScrollAction action, int thumb) {
  switch (action) {
  case ScrollAction::kLineUp:
  case ScrollAction::kPageUp: --top; break;
  case ScrollAction::kLineDown:
  case ScrollAction::kPageDown: ++top; break;
  case ScrollAction::kThumb: top = thumb; break;
  }
  // One clamp covers line, page and thumb moves; a list that fits has highest 0 and therefore
  // stays at the top.
  top = std::clamp(top, 0, highest);
  return {highest > 0, highest, top};
}

int UnusedDriveList::HitTest(int x, int y) {
  if (x < kLeft || y < 0) return -1;
  const int row = y / kRowHeight, column = (x - kLeft) / kCellWidth;
  if (column >= columns) return -1;
  // Compares against the items left from the first visible row on. With 12 items, 5 columns and
  // top 1 there are 7, so row 1, column 2 (index 7) is empty space.
  if (row * columns + column >= int(items.size()) - top * columns) return -1;
  const PixelRect cell{kLeft + kCellWidth * column, kRowHeight * row + 1, kLeft + kCellWidth * column + 41,
                       kRowHeight * row + 1 + kRowHeight};
  if (!cell.Contains(x, y)) return -1;
  // Set only on a hit; a miss leaves the previous focus rectangle in place.
  focus_rect = {cell.left + 1, cell.top + 1, cell.left + 39, cell.top + 23};
  return top * columns + row * columns + column;
}

// The inverse of HitTest's index arithmetic. x and y are left untouched when the item is scrolled
// out of view or does not exist.
bool UnusedDriveList::ItemOrigin(int i, int &x, int &y) const {
  const int first = top * columns;
  if (i < first || i >= first + capacity || i >= int(items.size())) return false;
  x = kLeft + kCellWidth * ((i - first) % columns);
  y = 1 + kRowHeight * ((i - first) / columns);
  return true;
}

// The result tells whether the item is a hot spare, not whether it is now selected.
bool UnusedDriveList::ToggleSelection(int i) {
  if (i < 0 || i >= int(items.size())) return false;
  CDiskItem &item = items[size_t(i)];
  item.selected = item.selected ? 0 : 1;
  return item.display_kind == kKindHotSpare;
}

void UnusedDriveList::ClearSelections() {
  for (CDiskItem &item : items) item.selected = 0;
}

void UnusedDriveList::ClearFocusMarks() {
  for (CDiskItem &item : items) item.focus = 0;
}

void UnusedDriveList::SetFocus(int i) {
  if (i < 0 || i >= int(items.size())) return;
  if (focus >= 0 && focus < int(items.size())) items[size_t(focus)].focus = 0;
  focus = i;
  items[size_t(i)].focus = 1;
}

void UnusedDriveList::MoveFocus(FocusKey key) {
  const int count = int(items.size());
  if (count == 0) return;
  // With no focus yet (-1) the move starts from item 0, so Right goes to item 1 and Left wraps to
  // the last item. Left and Right wrap around, while Up and Down stop at the first and last item.
  const int from = std::clamp(focus, 0, count - 1);
  int to = from;
  switch (key) {
  case FocusKey::kLeft: to = from == 0 ? count - 1 : from - 1; break;
  case FocusKey::kRight: to = from == count - 1 ? 0 : from + 1; break;
  case FocusKey::kUp: to = std::max(0, from - columns); break;
  case FocusKey::kDown: to = std::min(count - 1, from + columns); break;
  }
  SetFocus(to);
}

void UnusedDriveList::ToggleHotSpares(uint32_t smallest_needed,
                                      const std::function<uint16_t(const CDiskItem &)> &translate,
                                      const std::function<bool()> &ask_larger,
                                      std::vector<uint16_t> &removed_spares) {
  for (CDiskItem &item : items) {
    if (!item.selected) continue;
    // The selection is dropped before any check, so an item that is refused below ends up
    // unselected with its kind unchanged.
    item.selected = 0;
    if (item.display_kind == kKindHotSpare) {
      // The commit deletes the spare by its device number: a drive whose
      // number is unknown, or that no longer fits the list, stays a spare.
      const uint16_t number = translate(item);
      if (number == kUnknownDevice) continue;
      // A number already listed needs no second entry and takes no room, so the drive can change
      // kind even when the list is full.
      if (std::find(removed_spares.begin(), removed_spares.end(), number) == removed_spares.end()) {
        if (removed_spares.size() >= kRemovedSpareRoom) continue;
        removed_spares.push_back(number);
      }
      item.display_kind = kKindUnconfigured;
      continue;
    }
    // The question is put once for each selected drive that is too small; a refusal skips that
    // drive only.
    if (item.size < smallest_needed && !ask_larger()) continue;
    item.display_kind = kKindHotSpare;
    // A drive made a spare again must leave the deletion list, or the commit would delete the
    // spare the plan keeps.
    if (!removed_spares.empty()) std::erase(removed_spares, translate(item));
  }
}

void UnusedDriveList::StoreSpares(SpareList &spares, std::span<uint32_t> sizes, int &size_count, bool add_default,
                                  uint32_t smallest_needed) const {
  spares = {};
  size_count = 0;
  for (const CDiskItem &item : items) {
    // With add_default, unconfigured drives that are large enough are stored as spares too, though
    // their kind in the list does not change.
    const bool spare = item.display_kind == kKindHotSpare || (add_default && item.size >= smallest_needed);
    if (!spare || spares.count >= spares.devices.size()) continue;
    spares.devices[spares.count++] = SlotOfItem(item, targets);
    // Back from megabytes to blocks; the part below 2048 blocks was lost when the size was shifted
    // down, so 4097 blocks return as 4096. A shorter sizes span ends up with fewer entries than
    // the spare list.
    if (size_t(size_count) < sizes.size()) sizes[size_t(size_count++)] = item.size << 11;
  }
}

// The need is rounded down to megabytes like the item sizes, so a drive of exactly min_blocks is
// not rejected for a lost remainder.
int UnusedDriveList::HasDriveOfSize(uint32_t min_blocks) const {
  return std::any_of(items.begin(), items.end(), [&](const CDiskItem &i) { return i.size >= (min_blocks >> 11); })
             ? 1
             : 0;
}

} // namespace san
