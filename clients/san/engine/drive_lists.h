// The lists behind the Disk Arrays page's three drawn windows: the unused
// drives, the disk arrays with their members, and the logical drives. Each
// keeps its items, lays them out in pixels, answers hit tests and moves
// its focus mark; the windows (clients/san/wizard/) only paint them and
// pass the mouse and keys on. Sizes in the items are MB.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "clients/san/engine/array_items.h"
#include "clients/san/engine/config_model.h"
#include "clients/san/engine/engine_types.h"

namespace san {

class ConfigEngine;

// A window rectangle: left and top inside, right and bottom outside.
struct PixelRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  bool operator==(const PixelRect &) const = default;
};

// The controller window's drive cells as the loaders read them: channel c,
// target t is cells[c x stride + t].
struct CellGrid {
  std::span<const CDiskItem> cells;
  int channels = 0;
  int targets = 0;
  int stride = 126;
  const CDiskItem *At(int c, int t) const {
    const size_t i = size_t(c) * size_t(stride) + size_t(t);
    return i < cells.size() ? &cells[i] : nullptr;
  }
};

// Display kinds the lists give drives.
inline constexpr uint32_t kKindInArray = 0;
inline constexpr uint32_t kKindUnconfigured = 1;
inline constexpr uint32_t kKindHotSpare = 2;

// IsFreeDriveCell: a controller-window cell the wizard offers as an
// unconfigured drive: drawn unconfigured, or a disk its controller keeps
// in no configuration however the window draws its state.
inline bool IsFreeDriveCell(const CDiskItem &cell) {
  return cell.present && (cell.display_kind == kKindUnconfigured || cell.in_no_configuration);
}

// Arrow keys of the focus moves.
enum class FocusKey { kLeft, kRight, kUp, kDown };
// Scroll bar actions.
enum class ScrollAction { kLineUp, kLineDown, kPageUp, kPageDown, kThumb };

// What a layout or scroll leaves the window's scroll bar with.
struct ScrollBarState {
  bool shown = false;
  int maximum = 0; // range 0..maximum
  int position = 0;
};

// The slot number of an item (channel x targets + target).
inline uint16_t SlotOfItem(const CDiskItem &item, uint8_t targets) {
  return uint16_t(item.channel * targets + item.target);
}

// IsExpansionCandidate: 1 when the array number is among the expansion
// request's candidates.
int IsExpansionCandidate(const ExpandArrayInfo &expand, uint32_t array_number);
// IsDriveInAnyGroup / IsInSpareList: the slot lies in a drive group up to
// the first empty one / in the spare list.
bool IsDriveInAnyGroup(const DriveGroupList &groups, uint16_t slot);
bool IsInSpareList(const SpareList &spares, uint16_t slot);

// ---- CUnusedDrvWnd's list ----

class UnusedDriveList {
public:
  static constexpr int kLeft = 3, kCellWidth = 40, kRowHeight = 25;

  // Loaders (the list is emptied first). mode: WizardMode.
  // LoadFromCells: free drive cells (IsFreeDriveCell), listed as
  // unconfigured (not in modes 15 and 16), and hot spares.
  void LoadFromCells(const CellGrid &grid, int mode);
  // LoadFromDeviceTable (Clear All): every present disk of the engine's
  // device table in working order (ready, online or hot spare) with a
  // size, as unconfigured: the emptied plan uses none of them; none in
  // modes 15 and 16.
  void LoadFromDeviceTable(const DeviceTables &devices, int device_limit, int mode);
  // LoadFromCellsOutsideGroups: present cells of kind below 9 outside the
  // groups; hot spare when in the spare list, else unconfigured.
  void LoadFromCellsOutsideGroups(const CellGrid &grid, const DriveGroupList &groups, const SpareList &spares);

  void RemoveAt(int i); // out-of-range indexes do nothing
  // 0 when the slot is listed already (nothing inserted), else 1: a copy,
  // unselected, before the first item with a higher slot.
  int InsertSorted(const CDiskItem &item);

  // Layout: columns and capacity for the usable width (client width less
  // the scroll bar's and 2), top 0; the scroll bar it needs. Columns are at
  // least 1 however narrow the window.
  ScrollBarState Layout(int client_width, int scroll_bar_width);
  ScrollBarState Scroll(ScrollAction action, int thumb = 0);
  // Item index under the point, -1 for none; focus_rect keeps the cell's.
  int HitTest(int x, int y);
  // Top-left of visible item i's picture, or false when it is not shown.
  bool ItemOrigin(int i, int &x, int &y) const;

  // Flips drive i's selection; true when it is a hot spare ("Remove
  // &Spare"). Out-of-range indexes do nothing (false).
  bool ToggleSelection(int i);
  void ClearSelections();
  void ClearFocusMarks();
  void SetFocus(int i); // focus index and its mark
  void MoveFocus(FocusKey key);

  // ToggleHotSpares: every selected drive is deselected; a hot spare
  // becomes unconfigured and its device number (translate) joins
  // removed_spares, unless the number is unknown (0x7FFF: the drive stays
  // a spare) or the list holds 64; an unconfigured drive becomes a spare
  // when it reaches smallest_needed MB, or when ask_larger says yes; a
  // number already recorded leaves the list when its drive is a spare again.
  void ToggleHotSpares(uint32_t smallest_needed, const std::function<uint16_t(const CDiskItem &)> &translate,
                       const std::function<bool()> &ask_larger, std::vector<uint16_t> &removed_spares);
  // StoreSpares: the spare list (slots) and sizes (blocks): hot spares, and
  // with add_default every listed drive reaching smallest_needed MB.
  void StoreSpares(SpareList &spares, std::span<uint32_t> sizes, int &size_count, bool add_default,
                   uint32_t smallest_needed) const;
  // 1 when some drive's MB reach min_blocks >> 11.
  int HasDriveOfSize(uint32_t min_blocks) const;

  std::vector<CDiskItem> items;
  uint8_t targets = 16;
  int columns = 1;
  int capacity = 2;
  int top = 0;
  int highest = 0;
  int focus = -1;
  PixelRect focus_rect;
  bool swallow_release = false;
};

// ---- CArrayWnd's list ----

inline constexpr uint16_t kNoHighlight = 0xFFFF;
inline constexpr int kLabelMember = 0xFFFE;
inline constexpr int kArrayHighlights = 18;

class DiskArrayList {
public:
  // wizard: the mode, ExistingArraysForAdd, ArraysAtLoad and the expansion
  // request; max_drives: MaxDrivesPerArray (8 or 16). Building the list sets
  // the request's added drive count to 0.
  DiskArrayList(WizardState &wizard, int max_drives);

  static constexpr int kLabelWidth = 57, kCellWidth = 40, kLineHeight = 24;
  int LinesPerArray() const { return (max_drives_ + 7) / 8; }
  int ArraysVisible() const { return 8 / LinesPerArray(); }
  int RowHeight() const { return LinesPerArray() * kLineHeight + 1; }
  int MaxDrives() const { return max_drives_; }
  int Count() const { return int(arrays.size()); }

  // LoadFromController: one array per controller array (members' channel,
  // target, size and kind from the cells), locked in mode 2; ArraysAtLoad
  // becomes the count.
  void LoadFromController(const std::vector<std::vector<CDiskItem>> &controller_arrays);
  // LoadFromEngine: one array per non-empty drive group (sizes from the
  // cells), kind 0.
  void LoadFromEngine(const DriveGroupList &groups, const CellGrid &grid);
  // StoreToEngine: the arrays in order, then an empty group.
  void StoreToEngine(DriveGroupList &groups) const;
  void DeleteAll();
  // An empty array with the next free number, unless the last one is empty.
  void AddEmptyArray();
  int NextFreeArrayNumber() const;
  uint32_t LargestSmallestMember() const;

  // The pressed item of a hit: array index and member (kLabelMember for the
  // label, -1 none).
  struct Hit {
    int array = -1;
    int member = -1;
    PixelRect rect;
  };
  Hit HitTestSelect(int x, int y) const;
  // Array index for a drop, -1 for none; insert_position: 0 on the label,
  // the cell's position on a cell, else the member count.
  int HitTestDrop(int x, int y, int &insert_position) const;
  bool CanSelect(int member, int array) const;
  bool CanDragFrom(int array, int member) const;

  // AddDrive: 1 when the drive joined the array; in the expansion modes
  // only a drive reaching the member size, into the chosen array (the
  // first one added chooses it), as kind 4. insert_position moves on.
  int AddDrive(int array, CDiskItem item, int &insert_position);
  // RemoveDrive: the member goes; an emptied array that is not the last goes
  // too (and the pressed array is cleared).
  void RemoveDrive(int array, const CDiskItem &item);
  // 0 for indexes out of range.
  int MarkSelected(int array);
  void ClearAllSelections();
  int ToggleSelection(int array, int member);
  void ClearFocusMarks();
  void MoveFocus(FocusKey key);

  ScrollBarState SetTop(int new_top);
  ScrollBarState Scroll(ScrollAction action, int thumb = 0);
  // The array's label greyed in the paint.
  bool LabelGreyed(int array) const;
  bool InExpansionMode() const;

  ArrayItemList arrays;
  int top = 0;
  Hit pressed;
  std::array<uint16_t, kArrayHighlights> highlight;
  bool swallow_release = false;
  uint8_t targets = 16;

private:
  bool RowRefused(int row) const;
  WizardState &w_;
  int max_drives_;
};

// ---- CLogDrvWnd's list ----

inline constexpr int kLogDrvListSize = 32;

class LogicalDriveList {
public:
  static constexpr int kRowHeight = 17;

  // From the engine's entries while one has state 4 or a logical size;
  // highlighted from existing_count on.
  void LoadFromEngine(const LogicalDriveTable &entries, int existing_count);
  // The first count items of the controller window's pane.
  void LoadFromControllerView(std::span<const CLogDrvItem> pane, int count);
  // InsertAt and Append: false (nothing changes) when the list is full or
  // position is out of range.
  bool InsertAt(int position, const LogicalDriveEntry &entry, uint32_t highlight, int first_array, int array_count);
  void RemoveAt(int position);
  bool Append(const CLogDrvItem &item);
  void DropLast();
  void Clear() { count = 0; pressed = -1; }

  int HitTest(int x, int y);
  ScrollBarState Layout(int client_height);
  ScrollBarState Scroll(ScrollAction action, int thumb = 0);

  std::array<CLogDrvItem, kLogDrvListSize> items{};
  int count = 0;
  int top = 0;
  int rows_visible = kLogDrvListSize;
  int pressed = -1;
  PixelRect focus_rect;
  bool swallow_release = false;
};

} // namespace san
