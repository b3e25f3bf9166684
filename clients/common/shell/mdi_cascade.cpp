/*
 * Places the visible child windows from the bottom of the stack to the top, each from a running
 * corner that moves by one title bar height per window.
 */
#include "clients/common/shell/mdi_cascade.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include "clients/common/shell/mdi_frame.h"

namespace common {

void CascadeSubWindows(QMdiArea &area) {
  const QSize room = area.viewport()->size();
  QPoint at(0, 0);
  for (QMdiSubWindow *sub : area.subWindowList(QMdiArea::StackingOrder)) {
    if (!sub->isVisible() || sub->isMinimized()) continue;
    if (sub->isMaximized()) sub->showNormal();
    const QSize least = sub->minimumSizeHint().expandedTo(sub->minimumSize());
    if (at.x() + least.width() > room.width() || at.y() + least.height() > room.height()) at = QPoint(0, 0);
    // With a room 800 wide and at.x() 100, a window 750 wide is cut to 700. The minimum is applied
    // last, so it wins even in an area smaller than itself.
    const QSize size = sub->size().boundedTo(room - QSize(at.x(), at.y())).expandedTo(least);
    sub->setGeometry(QRect(at, size));
    // One title bar (with the frame above it) further for the next.
    const int step = SubWindowDecoration(*sub).height();
    at += QPoint(step, step);
  }
}

} // namespace common
