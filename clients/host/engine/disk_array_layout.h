// Where the Disk Arrays page's panes put things: the bands of the disk
// array pane (label box, member area, one slot per drive), the two rows of
// the unused-drive pane and the rows of the logical-drive pane, their
// scroll ranges, and the hit tests over the rectangles the layout stores in
// the items. Pixels, as the panes draw them; rectangles are (left, top,
// right, bottom) with the right and bottom edges outside.
#pragma once

#include <array>
#include <cstdint>

namespace host {

class CConfigEditor;
struct CDiskItem;

using PaneRect = std::array<int32_t, 4>;

inline bool RectHolds(const PaneRect &r, int x, int y) { return x >= r[0] && x < r[2] && y >= r[1] && y < r[3]; }
inline PaneRect Inflated(const PaneRect &r, int by) { return {r[0] - by, r[1] - by, r[2] + by, r[3] + by}; }

inline constexpr int kDriveCellWidth = 40, kDriveCellHeight = 24;
inline constexpr int kArrayLabelWidth = 56;
inline constexpr int kMemberAreaLeft = 57;
inline constexpr int kUnusedRowHeight = 25;
inline constexpr int kLogicalRowHeight = 17;
// The disk array pane shows eight drive rows.
inline constexpr int kArrayRowsInView = 8;

// The disk array pane's bands for the controller's drives-per-array limit.
struct DiskArrayGeometry {
  // newer: firmware newer than 6.09 (10 drives a row and four spare slots).
  DiskArrayGeometry(bool newer, int drive_limit);
  int drives_per_row;
  int rows_per_array;
  int arrays_per_view;
  int band_height;
  int slots; // per array: the limit, + 4 dedicated spares with newer firmware

  // The largest first visible array for count arrays (0 when all fit).
  int LastFirstArray(int count) const { return count > arrays_per_view ? count - arrays_per_view : 0; }
  // Slot k of the band whose top is y.
  PaneRect Slot(int band_top, int k) const;
};

// Lays the arrays out from first (at most arrays_per_view of them): each
// shown array's label and member area, each shown drive's hit rectangle;
// every other rectangle empty.
void LayOutArrays(const CConfigEditor &editor, const DiskArrayGeometry &g, int first);

// What a point in the disk array pane hits: an array's label (drive
// kHitLabel) or one of its drives, with the matched rectangle inflated by
// one pixel; array -1 for nothing.
inline constexpr int kHitLabel = -2;
struct ArrayHit {
  int drive = -1;
  int array = -1;
  PaneRect frame{};
  bool operator==(const ArrayHit &) const = default;
};
ArrayHit HitTestArrays(const CConfigEditor &editor, int x, int y);

// The array whose member area holds the point, and where a drop there
// goes (the drive under the point, else after the last drive). In mode 2
// the arrays that existed before the wizard (index below existing) end the
// search. array -1: none.
struct DropTarget {
  int array = -1;
  int position = 0;
  bool operator==(const DropTarget &) const = default;
};
DropTarget ArrayAt(const CConfigEditor &editor, int x, int y, int mode, int existing);

// The unused-drive pane: drives per row from its drawing width (client
// width less the scroll bar and 2), two rows shown, the last first row.
struct UnusedPaneGeometry {
  UnusedPaneGeometry(int client_width, int scroll_width, int count);
  int drawing_width;
  int drives_per_row;
  int visible;  // two rows
  int last_row; // 0 when every drive fits
  bool bar;     // the scroll bar shows: more drives than fit
};
// Hit rectangles of the drives shown from first_row; the others empty.
void LayOutUnusedDrives(CConfigEditor &editor, const UnusedPaneGeometry &g, int first_row);
// Index of the unused drive under the point, -1 for none.
int HitTestUnused(const CConfigEditor &editor, int x, int y);

// The logical-drive pane: rows of 17 pixels; the scroll range over count
// rows (0 when they fit).
inline int LogicalRowsVisible(int height) { return height / kLogicalRowHeight; }
inline int LogicalLastFirstRow(int count, int height) {
  const int visible = LogicalRowsVisible(height);
  return count > visible ? count - visible : 0;
}
// The icon cell of row r, which is the row's hit rectangle.
inline PaneRect LogicalRowIcon(int r) {
  const int y = 3 + r * kLogicalRowHeight;
  return {19, y - 1, 50, y + 15};
}

// Clamps a scroll step to 0 .. last.
inline int ClampScroll(int position, int last) { return position < 0 ? 0 : (position > last ? last : position); }

} // namespace host
