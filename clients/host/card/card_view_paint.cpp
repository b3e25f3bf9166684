/*
 * Draws the controller view from its data record and a configuration editor, without needing a
 * window. PaintDevices and PaintLogicalDriveList each return an image that the caller places,
 * while PaintTotals draws straight onto the caller's painter at the layout's coordinates. Nothing
 * here changes the record or the editor, so the same input gives the same picture. Sizes are in
 * pixels and have to agree with the layout and hit-test arithmetic that works on the same record.
 */
#include "clients/host/card/card_view_paint.h"

#include <QFontMetrics>
#include <QPainter>
#include <array>

#include "clients/common/engine/raid_arithmetic.h"
#include "clients/host/engine/config_editor.h"
#include "clients/host/shell/bitmaps.h"

namespace host {
namespace {

// The kColour constants index this table, so entries must keep their places. Entries 15 to 18 are
// the headings of channels 0 to 3 in shared mode.
constexpr std::array<QRgb, 19> kViewColours = {
    qRgb(255, 0, 0),     qRgb(0, 128, 128),   qRgb(0, 0, 255),     qRgb(255, 255, 0), qRgb(255, 0, 255),
    qRgb(0, 255, 255),   qRgb(0, 0, 0),       qRgb(0, 255, 128),   qRgb(128, 128, 0), qRgb(128, 0, 128),
    qRgb(0, 255, 0),     qRgb(128, 255, 255), qRgb(192, 192, 192), qRgb(255, 255, 255), qRgb(128, 128, 128),
    qRgb(224, 192, 128), qRgb(224, 128, 192), qRgb(0, 255, 255),   qRgb(128, 128, 192)};

constexpr int kHeadingHeight = 16;

QFont SansFont(int pixel_height, QFont::Weight weight) {
  QFont font("Sans Serif");
  font.setStyleHint(QFont::SansSerif);
  // A pixel size, not a point size, keeps the text within the fixed 16-pixel rows whatever the
  // screen's resolution.
  font.setPixelSize(pixel_height);
  font.setWeight(weight);
  return font;
}

ItemFonts Pair(QFont normal) {
  ItemFonts fonts{normal, normal};
  fonts.highlight.setItalic(true);
  return fonts;
}

} // namespace

CardViewFonts MakeCardViewFonts() {
  // "Small Fonts" 9 thin for the cells, "MS Sans Serif" 8 for the labels;
  // the system sans face stands in for both.
  return {Pair(SansFont(9, QFont::Thin)), Pair(SansFont(10, QFont::Normal))};
}

QColor ViewColour(int index) {
  return index >= 0 && size_t(index) < kViewColours.size() ? QColor::fromRgb(kViewColours[size_t(index)])
                                                           : QColor(Qt::black);
}

void DrawFrame3d(QPainter &p, int left, int top, int width, int height, const QColor &top_left,
                 const QColor &bottom_right) {
  // The edges lie inside the given size: left 1 and width 10 draw from 1 to 10. The second colour
  // is drawn last and so takes the top-right and bottom-left corners.
  const int right = left + width - 1, bottom = top + height - 1;
  p.setPen(top_left);
  p.drawLine(left, top, right, top);
  p.drawLine(left, top, left, bottom);
  p.setPen(bottom_right);
  p.drawLine(left, bottom, right, bottom);
  p.drawLine(right, top, right, bottom);
}

const char *RowRaidText(int raid) { return raid >= 0 && raid <= 9 ? common::RaidLevelName(raid) : "Unknown"; }

QImage PaintDevices(const CardViewData &view, const CConfigEditor &editor, const CardViewFonts &fonts) {
  const int shared = view.shared_heading_row;
  const QColor box = ViewColour(shared ? kColourWhite : kColourDarkGrey);
  // The shared flag is also a factor: 1 adds a 16-pixel heading row, 0 adds nothing. The minimum
  // of 1 matters because an image with a zero side is null and cannot be painted on.
  QImage image(std::max(view.layout.devices_width, 1), std::max(view.layout.devices_height + 16 * shared, 1),
               QImage::Format_RGB32);
  image.fill(ViewColour(kColourLightGrey));
  QPainter p(&image);
  p.setFont(fonts.device.normal);
  p.setBackgroundMode(Qt::TransparentMode);
  const QPen cross(ViewColour(kColourRed), 4);
  const int h = 16 * shared + view.column_box_height;
  int x = 1;
  for (int c = 0; c < kViewChannels && c < view.limits.channel_count; ++c) {
    const ChannelLayout &ch = view.channels[size_t(c)];
    const int w = ch.box_width;
    p.fillRect(x, 1, w, h, box);
    DrawFrame3d(p, x, 1, w, h, Qt::white, Qt::black);
    DrawFrame3d(p, x + 6, 1 + 16 * shared + 16, w - 12, view.column_box_height - 22, Qt::black, Qt::white);
    p.setFont(fonts.device.normal);
    // Without the shared row the box is dark grey and the heading white. With it the box is white,
    // so channels 0 to 3 take their own colours and later ones black.
    p.setPen(!shared ? QColor(Qt::white) : c < 4 ? ViewColour(kColourFirstSharedHeading + c) : QColor(Qt::black));
    p.drawText(QRect(x, 1, w, kHeadingHeight), Qt::AlignCenter | Qt::TextSingleLine, QString("Channel %1").arg(c));
    if (shared) {
      const bool is_shared = c < kViewChannelFlags && (view.channel_flag_bytes[size_t(c)] & 0x02);
      p.setFont(is_shared ? fonts.label.highlight : fonts.label.normal);
      p.setPen(is_shared ? ViewColour(kColourBlue) : QColor(Qt::black));
      p.drawText(QRect(x, 17, w, kHeadingHeight), Qt::AlignCenter | Qt::TextSingleLine,
                 is_shared ? "Shared" : "Private");
    }
    // The target number runs on from column to column: with 8 rows and 16 targets, the first
    // column holds 0 to 7 and the second 8 to 15.
    int column_x = x + 10, bottom = 0, target = 0;
    const int top = shared ? 37 : 21;
    for (int column = 0; column < ch.columns; ++column) {
      // The white ground covers the full column height even when the targets run out partway down.
      p.fillRect(column_x - 1, top - 1, 53, view.column_height + 2, Qt::white);
      int y = top;
      for (int row = 0; row < view.rows_per_column && target < ch.targets; ++row, ++target, y += 16)
        DrawMember(editor.FindPhysicalDevice(c, target), p, column_x, y, fonts.device);
      // Keeps the end of the longest column, where the failure cross starts: 8 rows from 21 end at
      // 21 + 8 * 16 = 149.
      bottom = std::max(bottom, y);
      column_x += view.column_width;
    }
    // One bit per channel: a mask of 0x05 crosses out channels 0 and 2. The cross is drawn after
    // the cells so that it lies over them.
    if (view.channel_failure_mask & (1u << c)) {
      p.setPen(cross);
      p.drawLine(x, bottom, x + w, 1);
      p.drawLine(x + w, bottom, x, 1);
    }
    x += w + 6;
  }
  return image;
}

QImage PaintLogicalDriveList(const CardViewData &view, const CConfigEditor &editor, const CardViewFonts &fonts) {
  const ViewLayout &l = view.layout;
  QImage image(std::max(22 * l.char_width, 1), std::max(l.ld_area_height, 1), QImage::Format_RGB32);
  image.fill(ViewColour(kColourLightGrey));
  QPainter p(&image);
  p.setBackgroundMode(Qt::TransparentMode);
  DrawFrame3d(p, 0, 0, image.width(), image.height(), ViewColour(kColourDarkGrey), Qt::white);
  int shown = 0;
  // Starts at the scroll position and stops at the first limit reached. With position 3, 20 rows
  // and 8 visible, it draws rows 3 to 10.
  for (int position = view.list_position;
       position >= 0 && position < kLogicalDriveRows && position < view.row_count && shown < view.visible_rows;
       ++position, ++shown) {
    const CLogDrvItem *drive = editor.GetLogicalDrive(position);
    if (!drive) break;
    // The height follows the count of rows shown, not the list position, so the first visible row
    // is at the top after any scrolling.
    const int x = 1, y = 5 + kRowHeight * shown;
    const bool blue = drive->GetArrayFlag() != 0;
    p.setFont(blue ? fonts.label.highlight : fonts.label.normal);
    p.setPen(blue ? ViewColour(kColourBlue) : QColor(Qt::black));
    DrawNumber(p, x + 2, y, drive->number);
    DrawBitmapResource(p, drive->GetStateBitmap(), x + 19, y - 1, 31, 16);
    DrawNumber(p, x + 52, y, drive->size);
    // drawText takes a baseline here, so the font's ascent is added to the row's top.
    p.drawText(x + 7 * l.char_width + 52, y + QFontMetrics(p.font()).ascent(), RowRaidText(drive->raid));
  }
  return image;
}

void PaintTotals(QPainter &p, const CardViewData &view, const CardViewFonts &fonts) {
  const ViewLayout &l = view.layout;
  const int width = 22 * l.char_width;
  p.setFont(fonts.label.normal);
  p.setPen(Qt::black);
  const int ascent = QFontMetrics(p.font()).ascent();
  // Each total's strip is cleared before its text, so a shorter number leaves nothing of a longer
  // one behind.
  p.fillRect(l.ld_area_left, l.total_logical_y, width, l.line, ViewColour(kColourLightGrey));
  p.drawText(l.ld_area_left, l.total_logical_y + ascent,
             QString::asprintf("%s  %lu MB", "Total Logical Capacity:", (unsigned long)view.total_logical_mb));
  p.fillRect(l.ld_area_left, l.total_physical_y, width, l.line, ViewColour(kColourLightGrey));
  p.drawText(l.ld_area_left, l.total_physical_y + ascent,
             QString::asprintf("%s %lu MB", "Total Physical Capacity:", (unsigned long)view.total_physical_mb));
}

} // namespace host
