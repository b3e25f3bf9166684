#include "clients/host/card/item_drawing.h"

#include <QColor>
#include <QPainter>
#include <array>

#include "clients/common/shell/text_fit.h"
#include "clients/host/shell/bitmaps.h"

namespace host {
namespace {

// Device pictures (40 x 24) by state index, 9 for a dedicated spare.
using DeviceTable = std::array<int, 10>;
constexpr DeviceTable kDefaultDevices = {247, 249, 248, 585, 657, 586, 247, 587, 782, 1832};
constexpr DeviceTable kMarkedDevices = {253, 255, 256, 585, 656, 586, 253, 587, 782, 1831};
constexpr std::array<DeviceTable, 4> kChannelDevices = {{
    {760, 768, 776, 755, 749, 772, 760, 764, 783, 1827},
    {761, 769, 777, 756, 750, 773, 761, 765, 784, 1828},
    {762, 770, 778, 757, 753, 774, 762, 766, 785, 1829},
    {763, 771, 779, 758, 754, 775, 763, 767, 786, 1830},
}};
// Member bars (51 x 16) by state index.
constexpr std::array<int, 20> kMemberBars = {237, 242, 241, 234, 657, 240, 266, 267, 1825, 268,
                                             236, 269, 270, 553, 641, 642, 603, 553, 553, 238};

// Windows rectangles (left, top, right, bottom) as Qt's.
QRect Box(int left, int top, int right, int bottom) { return QRect(left, top, right - left, bottom - top); }

void FocusRect(QPainter &dc, const QRect &r) {
  QPen dotted(QColor(Qt::black), 1, Qt::DotLine);
  dc.save();
  dc.setPen(dotted);
  dc.setBrush(Qt::NoBrush);
  dc.drawRect(r.adjusted(0, 0, -1, -1));
  dc.restore();
}

} // namespace

ItemFonts MakeItemFonts(int pixel_height) {
  ItemFonts fonts;
  fonts.normal.setFamily("Sans Serif");
  fonts.normal.setStyleHint(QFont::SansSerif);
  fonts.normal.setPixelSize(pixel_height);
  fonts.highlight = fonts.normal;
  fonts.highlight.setItalic(true);
  return fonts;
}

int DeviceBitmapId(const CDiskItem &item, int newer_than_609) {
  const int index = item.dedicated ? 9 : item.state;
  if (index < 0 || index > 9) return 0;
  const DeviceTable *table = &kDefaultDevices;
  if (item.Marked())
    table = &kMarkedDevices;
  else if (newer_than_609 && item.channel >= 0 && item.channel < 4)
    table = &kChannelDevices[size_t(item.channel)];
  return (*table)[size_t(index)];
}

int MemberBitmapId(const CDiskItem &item) {
  if (!item.present) return kMemberNotPresent;
  if (item.status_mark) return kMemberStatusMark;
  if (item.Marked()) return kMemberMarked;
  if (item.alert_mark) return kMemberAlertMark;
  if (item.dedicated) return kMemberDedicated;
  if (item.state < 0 || item.state >= int(kMemberBars.size())) return kMemberNotPresent;
  return kMemberBars[size_t(item.state)];
}

void DrawDevice(CDiskItem &item, QPainter &dc, int x, int y, int newer_than_609) {
  if (!item.present) return;
  DrawBitmapResource(dc, DeviceBitmapId(item, newer_than_609), x, y, kDeviceWidth, kDeviceHeight);
  item.hit = {x, y, x + kDeviceWidth, y + kDeviceHeight};
  // The texts' ink keeps a pixel of ground from the picture's edge and the
  // focus frame (lines at 1 and 37, 1 and 21).
  const QRect room = Box(x + 3, y + 3, x + 36, y + 20);
  common::DrawCellLines(dc, room, QString::number(item.size), QString("%1-%2").arg(item.channel).arg(item.target));
  if (item.flags & kItemFocus) FocusRect(dc, Box(x + 1, y + 1, x + 38, y + 22));
}

void DrawMember(const CDiskItem &item, QPainter &dc, int x, int y, const ItemFonts &fonts) {
  DrawBitmapResource(dc, MemberBitmapId(item), x, y, kMemberWidth, kMemberHeight);
  if (!item.present) return;
  dc.save();
  const bool blue = item.shared && item.state < kDriveFirstNonDisk;
  dc.setFont(blue ? fonts.highlight : fonts.normal);
  dc.setPen(blue ? QColor::fromRgb(kHighlightRgb) : QColor(Qt::black));
  dc.setBackgroundMode(Qt::TransparentMode);
  // The texts' ink keeps a pixel of ground from the bar's frame (lines at
  // 0 and 50, 0 and 15) and from the focus frame (1 and 48, 1 and 13); the
  // size starts at 18 unless the target reaches further.
  const QRect room(x + 3, y + 3, 44, 9);
  if (!item.Marked()) {
    const bool sized = item.state < kDriveFirstNonDisk && !item.status_mark;
    common::DrawTextInkPair(dc, room, QString::number(item.target), sized ? QString::number(item.size) : QString(),
                            x + 18);
  } else if (item.array >= 0) {
    common::DrawTextInkPair(dc, room, QString("A%1-%2").arg(item.array).arg(item.place), QString::number(item.size),
                            room.left());
  }
  if (item.flags & kItemFocus) FocusRect(dc, Box(x + 1, y + 1, x + 49, y + 14));
  dc.restore();
}

} // namespace host
