// The controller view's picture: the channel boxes with a cell per device
// (crossed out for a failed channel), the logical-drive list and the two
// totals, each drawn from the view's record and its first configuration
// editor. The window (CCardView::paintEvent) places them; tests render
// them without a window.
#pragma once

#include <QColor>
#include <QImage>

#include "clients/host/card/card_view_data.h"
#include "clients/host/card/item_drawing.h"

class QPainter;

namespace host {

class CConfigEditor;

// The view's fonts: the device font and the label font, each with its
// italic highlight form (the system sans face at the Part's heights).
struct CardViewFonts {
  ItemFonts device;
  ItemFonts label;
};
CardViewFonts MakeCardViewFonts();

// ViewColour: entry index of the view's 19-colour table; black outside it.
QColor ViewColour(int index);
inline constexpr int kColourRed = 0, kColourBlue = 2, kColourLightGrey = 12, kColourWhite = 13,
                     kColourDarkGrey = 14, kColourFirstSharedHeading = 15;

// The devices bitmap: the devices area, 16 pixels taller in shared mode.
QImage PaintDevices(const CardViewData &view, const CConfigEditor &editor, const CardViewFonts &fonts);
// The logical-drive list bitmap (22 x char wide): rows from the list
// position. A RAID index above 9 reads "Unknown".
QImage PaintLogicalDriveList(const CardViewData &view, const CConfigEditor &editor, const CardViewFonts &fonts);
// The two totals, directly on the window's painter.
void PaintTotals(QPainter &p, const CardViewData &view, const CardViewFonts &fonts);
// DrawFrame3d: top and left edges in one colour, bottom and right in the other.
void DrawFrame3d(QPainter &p, int left, int top, int width, int height, const QColor &top_left,
                 const QColor &bottom_right);

// The RAID text of a row: the level's name, "Unknown" above 9.
const char *RowRaidText(int raid);
// The message of a refresh that read a row with a RAID index above 9.
inline constexpr const char *kUnexpectedData = "UnExpected data received from server";

} // namespace host
