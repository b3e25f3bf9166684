/*
 * Paints a state light and the two-tone edge around it. DrawStateBox works out the box, fills it,
 * draws the state's sign and ends with DrawFrame3d, which leaves its own pen set in the painter;
 * the save and restore in DrawStateBox keep that from its caller.
 */
#include "clients/common/shell/state_box.h"

#include <QPaintDevice>
#include <QPainter>

namespace common {

namespace {
const QColor kLightGrey(192, 192, 192), kDarkGrey(128, 128, 128);
} // namespace

QRect DrawStateBox(QPainter &p, const QRect &rect, int state) {
  const QPaintDevice *device = p.device();
  const int dpi_x = device ? device->logicalDpiX() : 1, dpi_y = device ? device->logicalDpiY() : 1;
  // On a device of 600 by 300 dpi a height of 16 gives a width of 32, which looks square there.
  const int width = dpi_y > 0 ? rect.height() * dpi_x / dpi_y : rect.height();
  const QRect box(rect.left(), rect.top(), width, rect.height());
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  p.fillRect(box, kLightGrey);
  const QRect inside = box.adjusted(1, 1, -1, -1);
  switch (state) {
  case 0: p.fillRect(inside, QColor(0, 255, 0)); break;
  case 1:
    p.setPen(QColor(255, 255, 0));
    p.setBrush(QColor(255, 255, 0));
    // The outline reaches one pixel past the rectangle's right and bottom, so the disc is made
    // smaller to stay inside.
    p.drawEllipse(inside.adjusted(0, 0, -1, -1));
    break;
  case 4: break;
  default:
    p.setPen(QPen(QColor(255, 0, 0), 2));
    p.drawLine(inside.topLeft(), inside.bottomRight());
    p.drawLine(inside.bottomLeft(), inside.topRight());
    break;
  }
  // The sunken frame, one pixel further right and down.
  const QRect frame = box.adjusted(0, 0, 1, 1);
  DrawFrame3d(p, frame, kDarkGrey, Qt::white);
  p.restore();
  return frame;
}

void DrawFrame3d(QPainter &p, QRect r, QColor top_left, QColor bottom_right) {
  p.setPen(top_left);
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.setPen(bottom_right);
  // Drawn last, so the top right and bottom left corners take this colour.
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
}

} // namespace common
