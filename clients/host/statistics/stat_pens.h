// How the Statistics View draws an item: its colour from the 13-colour
// table by its colour index, and its pen from its pen style (0 solid,
// 6 inside frame at width 2, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot).
#pragma once

#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <array>

#include "clients/host/statistics/stat_item.h"

namespace host {

inline const std::array<QColor, 13> &StatColours() {
  static const std::array<QColor, 13> colours{
      QColor(255, 0, 0),   QColor(0, 128, 128), QColor(0, 0, 255),     QColor(255, 255, 0), QColor(255, 0, 255),
      QColor(0, 255, 255), QColor(0, 0, 0),     QColor(0, 255, 128),   QColor(128, 128, 0), QColor(128, 0, 128),
      QColor(0, 255, 0),   QColor(128, 255, 255), QColor(128, 128, 128)};
  return colours;
}

// The colour of index; black for an index outside the table.
inline QColor StatColour(uint8_t index) { return index < StatColours().size() ? StatColours()[index] : QColor(Qt::black); }

inline Qt::PenStyle StatPenStyle(uint8_t style) {
  switch (style) {
  case 1: return Qt::DashLine;
  case 2: return Qt::DotLine;
  case 3: return Qt::DashDotLine;
  case 4: return Qt::DashDotDotLine;
  default: return Qt::SolidLine;
  }
}

inline QPen StatPen(uint8_t style, uint8_t colour) {
  QPen pen(StatColour(colour));
  pen.setStyle(StatPenStyle(style));
  pen.setWidth(style == 6 ? 2 : 1);
  return pen;
}

inline QPen ItemPen(const StatItem &item) { return StatPen(item.penStyle, item.colour); }

// The owner-drawn parts of lists and combos: a framed swatch of a colour,
// or a line of a pen, as icons that views show closed and open.
inline constexpr QSize kSwatchSize(36, 12);

inline QIcon SwatchIcon(uint8_t colour) {
  QPixmap pixmap(kSwatchSize);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  const QRect r(QPoint(0, 1), kSwatchSize - QSize(1, 3));
  p.fillRect(r, StatColour(colour));
  p.setPen(QColor(128, 128, 128));
  p.drawRect(r);
  return QIcon(pixmap);
}

inline QIcon LineIcon(uint8_t style, uint8_t colour) {
  QPixmap pixmap(kSwatchSize);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setPen(StatPen(style, colour));
  p.drawLine(0, kSwatchSize.height() / 2, kSwatchSize.width(), kSwatchSize.height() / 2);
  return QIcon(pixmap);
}

} // namespace host
