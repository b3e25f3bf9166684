// How the controller window, the Target ID view and the configuration
// pages draw the items: the choice of picture by bitmap number (plain
// functions) and the painting of member bars, device pictures and
// logical-drive pictures. The pictures are the project's own, painted by
// number at the sizes the numbers stand for.
#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <string>

#include "clients/common/shell/state_box.h"
#include "clients/san/engine/array_items.h"

namespace san {

// Picture numbers.
inline constexpr int kBitmapEmptySlot = 261;
inline constexpr int kBitmapTargetView = 652;
inline constexpr int kBitmapArrayMember = 588;
inline constexpr int kBitmapTargetPanel = 265; // 80 x 282, the Target ID view's panel
inline constexpr int kDeviceBitmapOther = 518;
// The configuration pages' pictures: a free array cell (40 x 24), a disk
// array (56 x 24), an unmarked row (16 x 16), free space selected and not
// (31 x 16).
inline constexpr int kBitmapFreeCell = 258;
inline constexpr int kBitmapArray = 659;
inline constexpr int kBitmapUnmarked = 678;
inline constexpr int kBitmapFreeSelected = 775;
inline constexpr int kBitmapFree = 776;
// The logical-drive pictures of a new and an existing drive (31 x 16).
inline constexpr int kBitmapNewLogicalDrive = 257;
inline constexpr int kBitmapLogicalDrive = 229;

// The member bar's picture (51 x 16) of a slot.
int MemberBarBitmap(const CDiskItem &item);
// The device picture's (40 x 24) number: selected x 8 + display kind for
// kinds 0-7, 518 for anything else.
int DeviceBitmap(const CDiskItem &item);
// The logical-drive picture (31 x 16) of highlight x 6 + state.
int LogicalDriveBitmap(uint32_t state, uint32_t highlight);
// The texts of a member bar: left and right (either may be empty).
struct MemberTexts {
  std::string left, right;
};
MemberTexts MemberBarTexts(const CDiskItem &item);
// The RAID column's text: the name of codes 0-9, "Unknown" above.
std::string RaidColumnText(uint8_t raid);

// The picture of number id (a null image for a number the client lacks).
QImage ItemBitmap(int id);
// The client's fonts: the installed sans face at a pixel height, bold
// from weight 600.
QFont ItemFont(int pixel_height, int weight = 400);

// DrawMember: the slot's member bar at (x, y).
void DrawMember(QPainter &painter, const CDiskItem &item, int x, int y);
using common::DrawFrame3d;
// DrawDevice: the slot's device picture at (x, y); nothing for an empty slot.
void DrawDevice(QPainter &painter, const CDiskItem &item, int x, int y);

} // namespace san
