// How drive and logical-drive items look: the choice of bitmap by state
// (plain functions the tests read as tables) and the fonts an item draws
// with, and the painting of a drive item (DrawDevice, DrawMember);
// CLogDrvItem::GetStateBitmap picks the row icon.
#pragma once

#include <QFont>

class QPainter;

#include "clients/host/engine/disk_item.h"

namespace host {

// The controller view's fonts an item draws with: the plain face and its
// italic highlight form (shared drives, highlighted rows).
struct ItemFonts {
  QFont normal;
  QFont highlight;
};

// The view's fonts: the system sans face at a pixel height, plain and
// italic.
ItemFonts MakeItemFonts(int pixel_height);

// Bitmap ids of the member bar (51 x 16) that are not by state.
inline constexpr int kMemberNotPresent = 261;
inline constexpr int kMemberStatusMark = 652;
inline constexpr int kMemberMarked = 588;
inline constexpr int kMemberAlertMark = 268;
inline constexpr int kMemberDedicated = 788;
// The empty array slot (40 x 24) of the panes that lay out arrays.
inline constexpr int kEmptyArraySlot = 258;
// The array label (56 x 24).
inline constexpr int kArrayLabel = 659;

inline constexpr int kDeviceWidth = 40, kDeviceHeight = 24;
inline constexpr int kMemberWidth = 51, kMemberHeight = 16;

// DeviceBitmapId: the device picture (40 x 24) of the item: the marked
// table when flag bit 0 is set, else with firmware newer than 6.09 its
// channel's table (channels 0-3), else the default table; index 9 for a
// dedicated spare, else the state index. 0 for a state outside 0-9.
int DeviceBitmapId(const CDiskItem &item, int newer_than_609);

// MemberBitmapId: the member bar's bitmap, first rule that applies: not
// present, status mark, marked, alert mark, dedicated spare, else by state
// index 0-19 (261, the empty bar, for a state outside the table).
int MemberBitmapId(const CDiskItem &item);

// The colour of shared drives, arrays and highlighted rows.
inline constexpr unsigned kHighlightRgb = 0x0000FF;

// DrawDevice: the item's 40 x 24 picture at (x, y) with the size above the
// address, in the painter's font and pen; it becomes the item's hit
// rectangle. Nothing for an item that is not present.
void DrawDevice(CDiskItem &item, QPainter &dc, int x, int y, int newer_than_609);
// DrawMember: the item's 51 x 16 bar of the controller view at (x, y): the
// bitmap, then (when present) the target and size, or "A<array>-<place>"
// for a marked array drive; shared disks in the blue highlight font.
void DrawMember(const CDiskItem &item, QPainter &dc, int x, int y, const ItemFonts &fonts);

} // namespace host
