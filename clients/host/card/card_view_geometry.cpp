/*
 * Turns mouse points into device cells and logical drives, moves the right-click highlight and
 * computes scroll positions, by arithmetic on the view's record. A hit test measures from the
 * area's corner, divides by the cell or row size, and records the selection frame only once a
 * drive is found there. A miss returns -1 and leaves the frame as it was. The right-click path
 * relies on right_pressed_drive being set beforehand, and rebuilds the member marks from nothing
 * instead of adjusting them.
 */
#include "clients/host/card/card_view_geometry.h"

#include <algorithm>

#include "clients/host/engine/config_editor.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/link/server_connection.h"

namespace host {

int HitTestDevice(CardViewData &view, CClientApp &app, int x, int y) {
  const int x0 = view.devices_rect.left + 1;
  // The devices area starts below the shared heading row in shared mode.
  const int y0 = view.devices_rect.top + kCellTop;
  // Points above or left of the area must go before the divisions: integer division rounds toward
  // zero, so y0 - 3 would otherwise count as row 0.
  if (y < y0 || x < x0) return -1;
  const int row = (y - y0) / kCellHeight;
  if (row >= view.rows_per_column) return -1;
  int channel = -1, start = 0;
  // Each box owns the gap to its right: widths of 70 and 130 cover 0 to 75 and 76 to 211. A point
  // in the gap still picks the channel and is left to the column and cell checks below.
  for (int c = 0, sum = 0; c < kViewChannels && c < view.limits.channel_count; ++c) {
    const int step = view.channels[size_t(c)].box_width + kBoxGap;
    if (x - x0 < sum + step) {
      channel = c;
      start = sum;
      break;
    }
    sum += step;
  }
  if (channel < 0) return -1;
  const ChannelLayout &layout = view.channels[size_t(channel)];
  const int offset = x - x0 - start - kColumnLeft;
  if (offset < 0) return -1;
  const int column = offset / view.column_width;
  if (column >= layout.columns) return -1;
  // Targets run down a column first: with 8 rows per column, column 1 and row 3 give target 11.
  // The range tests stand before DriveItem because they bound its index.
  const int target = column * view.rows_per_column + row;
  if (target >= layout.targets || target >= kViewTargets || !view.DriveItem(channel, target).present) return -1;
  const int left = x0 + start + kColumnLeft + column * view.column_width, top = y0 + row * kCellHeight;
  if (x >= left + kCellWidth || y >= top + kCellHeight) return -1;
  view.selection_frame = {left + 1, top + 1, left + kCellWidth - 2, top + kCellHeight - 1};
  app.m_CurrentTarget = target;
  app.m_CurrentChannel = channel;
  return view.CellOf(channel, target);
}

int HitTestLogicalDrive(CardViewData &view, const CConfigEditor &editor, int x, int y) {
  const int x0 = view.ld_rect.left + 1, y0 = view.ld_rect.top + kListRowTop;
  if (y < y0) return -1;
  const int row = (y - y0) / kRowHeight;
  // With the list scrolled to 4, a point in the third visible row asks for position 6.
  const int position = view.list_position + row;
  if (position < 0 || position >= kLogicalDriveRows) return -1;
  const CLogDrvItem *drive = editor.GetLogicalDrive(position);
  if (!drive || drive->state == kLogDrvNew) return -1;
  const int left = x0 + kLdBitmapLeft, top = y0 + row * kRowHeight - 1;
  // The row from its picture to the area's right edge answers: a user
  // points at a drive's texts as often as at its picture.
  if (x < left || x >= view.ld_rect.right || y < top || y >= top + kLdBitmapHeight) return -1;
  // The frame encloses just the picture, even when the click fell on the texts to its right.
  view.selection_frame = {x0 + 20, top + 1, x0 + 49, top + 15};
  return int(drive->number);
}

namespace {

// Searches by drive number, since a row's position need not equal it; null when no row carries the
// number.
CLogDrvItem *FindRow(const CConfigEditor &editor, int number) {
  for (int i = 0; i < editor.GetLogicalDriveCount(0); ++i)
    if (CLogDrvItem *row = editor.GetLogicalDrive(i); row && int(row->number) == number) return row;
  return nullptr;
}

// Sets or clears the member mark of the slot's drive in the editor's
// arrays and devices and in the view's drive items (channel < 0: all).
void MarkSlot(CardViewData &view, CConfigEditor &editor, int channel, int target, bool on) {
  auto matches = [&](const CDiskItem &d) { return channel < 0 || (d.channel == channel && d.target == target); };
  for (int i = 0; i < editor.GetDriveGroupCount(); ++i) {
    CArrayItem &array = *editor.GetDriveGroup(i);
    for (int k = 0; k < array.GetDriveCount(); ++k)
      if (CDiskItem *d = array.GetDrive(k); matches(*d)) d->SetMarked(on);
  }
  for (auto &item : editor.available)
    if (matches(*item)) item->SetMarked(on);
  // The view's items are cleared here whatever on says; the one call for all slots passes false. A
  // single slot must be in range, which the caller checks.
  if (channel < 0) {
    for (CDiskItem &d : view.drive_items) d.SetMarked(false);
  } else {
    view.DriveItem(channel, target).SetMarked(on);
  }
}

} // namespace

// In right_pressed_drive, -1 means no press to answer and leaves the marks alone, while -2 means
// the highlight was just removed, so the marks are cleared and not set again. Example: with drive
// 2 highlighted, a click on 5 moves the highlight and marks to 5; a second click on 5 removes
// both. A release away from the pressed drive keeps the highlight and redraws its marks.
void RightButtonUp(CardViewData &view, CConfigEditor &editor, const CServerConnection &link, int hit) {
  if (view.right_pressed_drive >= 0 && hit == view.right_pressed_drive) {
    if (CLogDrvItem *old = FindRow(editor, view.highlighted_drive)) old->selected = 0;
    if (hit == view.highlighted_drive) {
      view.highlighted_drive = -1;
      view.right_pressed_drive = -2;
    } else {
      view.highlighted_drive = hit;
      if (CLogDrvItem *row = FindRow(editor, hit)) row->selected = 1;
    }
  }
  if (view.right_pressed_drive == -1) return;
  MarkSlot(view, editor, -1, -1, false);
  if (view.right_pressed_drive == -2 || view.highlighted_drive < 0 ||
      size_t(view.highlighted_drive) >= link.m_LogicalDrives.size())
    return;
  const auto &record = link.m_LogicalDrives[size_t(view.highlighted_drive)];
  // The inner max stops a negative product from turning into a huge size_t.
  const size_t limit = std::min<size_t>(record.members.size(),
                                        size_t(std::max(editor.MaxArrayDrives() * editor.MaxSpansPerDrive(), 0)));
  for (size_t m = 0; m < std::min<size_t>(record.member_count, limit); ++m) {
    const auto &member = record.members[m];
    // A member outside the view's geometry must be skipped before DriveItem is indexed with it.
    if (member.channel >= view.limits.channel_count || member.channel >= kViewChannels ||
        member.target >= view.limits.targets_per_channel ||
        member.target >= kViewTargets || !view.DriveItem(member.channel, member.target).present)
      continue;
    MarkSlot(view, editor, member.channel, member.target, true);
  }
}

bool ScrollLogicalDriveList(CardViewData &view, int drives, ScrollCode code, int thumb) {
  // The last allowed first row leaves the list's end in view: 20 drives with 8 visible rows give
  // 12.
  const int next = NextScrollPosition(code, view.list_position, 5, thumb, drives - view.visible_rows);
  if (next == view.list_position) return false;
  view.list_position = next;
  return true;
}

void UpdateScrollRanges(ViewLayout &layout, int width, int height, WindowScroll &scroll) {
  if (width <= 0 || height <= 0) return;
  const int v_unit = std::max(layout.v_unit, 1), h_unit = std::max(layout.h_unit, 1);
  // The added unit makes the last partial step reachable: 100 pixels of overflow at 16 per unit
  // give 7, where 6 would leave 4 pixels hidden.
  layout.v_scroll_max = layout.content_height > height ? (layout.content_height - height) / v_unit + 1 : 0;
  layout.h_scroll_max = layout.content_width > width ? (layout.content_width - width) / h_unit + 1 : 0;
  scroll = WindowScroll{};
}

int ScrollStep(ScrollCode code, int position, int thumb, int maximum) {
  return NextScrollPosition(code, position, 5, thumb, maximum);
}

} // namespace host
