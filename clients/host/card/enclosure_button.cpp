/*
 * Paints a raised or pressed button by hand, with a square status box at its left and the caption
 * centred in the rest; setting the status requests a repaint, which reads the stored value.
 */
#include "clients/host/card/enclosure_button.h"

#include <QPainter>
#include <QStyleOptionButton>

#include "clients/common/shell/state_box.h"

namespace host {

namespace {
constexpr QColor kFace(192, 192, 192); // colour 12
} // namespace

CEnclosureButton::CEnclosureButton(QWidget *parent) : QPushButton("Enclosure", parent) {
  setObjectName(QString("idc%1").arg(kEnclosureButtonId));
}

void CEnclosureButton::SetState(int status) {
  status_ = status;
  update();
}

void CEnclosureButton::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const QRect r = rect();
  p.fillRect(r, kFace);
  // Raised, or pressed while the button is down.
  const bool down = isDown();
  common::DrawFrame3d(p, r, down ? Qt::black : Qt::white, down ? Qt::white : Qt::black);
  QRect box(r.left() + 4, r.top() + 4, 0, 0);
  // The height is fixed first and then copied to the width: a button 24 high gives a box of 16 x
  // 16.
  box.setBottom(r.bottom() - 4);
  box.setWidth(box.height());
  QRect text = r;
  text.setLeft(box.right() + 1);
  p.setPen(Qt::black);
  p.drawText(text, Qt::AlignCenter | Qt::TextSingleLine, "Enclosure");
  common::DrawStateBox(p, box, status_);
}

} // namespace host
