// The controller view's picture as arithmetic: where the mouse hits a
// device cell or a logical-drive row, how a right-click highlights a
// logical drive's member drives, and how the logical-drive list and the
// window scroll. Plain functions over the view's record, so tests call
// them without a window; the window (card_view_mouse.cpp) binds them to
// the mouse and the scroll bars.
#pragma once

#include "clients/host/card/card_view_data.h"
#include "clients/host/card/scroll_steps.h"

namespace host {

struct CClientApp;
class CConfigEditor;
class CServerConnection;

inline constexpr int kCellWidth = 51, kCellHeight = 16, kCellTop = 21, kColumnLeft = 10, kBoxGap = 6;
inline constexpr int kListRowTop = 5;
inline constexpr int kLdBitmapLeft = 19, kLdBitmapWidth = 32, kLdBitmapHeight = 17;

// The drive items of every device cell, the rows per column and the
// channels the view lays out; what the hit test reads.
// HitTestDevice: the cell (channel x targets per channel + target) under
// the view point (x, y), or -1 (between boxes or columns, below the last
// row, a target without a present drive). A hit records the selection
// frame and makes its channel and target the application's current ones.
int HitTestDevice(CardViewData &view, CClientApp &app, int x, int y);

// HitTestLogicalDrive: the number of the logical drive whose state picture
// holds (x, y), or -1 (no drive at that row, an empty row, off the
// picture). A hit records the selection frame.
int HitTestLogicalDrive(CardViewData &view, const CConfigEditor &editor, int x, int y);

// RightButtonUp: the right button went up on drive hit (-1: off any
// drive). On the drive pressed: pressing the highlighted drive again
// removes its highlight, another drive takes it. Then the member marks of
// the editor's arrays and devices and of the view's drive items follow the
// highlighted drive's members in the connection's logical-drive table.
void RightButtonUp(CardViewData &view, CConfigEditor &editor, const CServerConnection &link, int hit);

// ScrollLogicalDriveList: the list's first row after code (line 1, page
// 5, thumb), kept within 0 to drives - visible rows. True when it moved.
bool ScrollLogicalDriveList(CardViewData &view, int drives, ScrollCode code, int thumb);

// The window's scrolling, in units of the layout (horizontal: 4 x char,
// vertical: line x 4 / 3).
struct WindowScroll {
  int h_position = 0, v_position = 0;
};
// UpdateScrollRanges: the maxima for a client area of width x height (0
// when the content fits; nothing before the size is known); positions
// back to 0.
void UpdateScrollRanges(ViewLayout &layout, int width, int height, WindowScroll &scroll);
// ScrollStep: the new position after code (page: 5 units), clamped to
// 0..maximum.
int ScrollStep(ScrollCode code, int position, int thumb, int maximum);

} // namespace host
