#include "clients/san/state_box.h"

#include <QPainter>

namespace san {

void DrawStateBox(QPainter &p, const QRect &rect, int state) {
  // Square on a screen whose pixels are square: as wide as it is high.
  const QRect box(rect.left(), rect.top(), rect.height(), rect.height());
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  p.fillRect(box, QColor(192, 192, 192));
  const QRect inside = box.adjusted(1, 1, -1, -1);
  switch (state) {
  case 0: p.fillRect(inside, QColor(0, 255, 0)); break;
  case 1:
    p.setPen(QColor(255, 255, 0));
    p.setBrush(QColor(255, 255, 0));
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
  p.setPen(QColor(128, 128, 128));
  p.drawLine(frame.topLeft(), frame.topRight());
  p.drawLine(frame.topLeft(), frame.bottomLeft());
  p.setPen(Qt::white);
  p.drawLine(frame.bottomLeft(), frame.bottomRight());
  p.drawLine(frame.topRight(), frame.bottomRight());
  p.restore();
}

} // namespace san
