/*
 * Scrolls a view by two child bars. A bar's action goes to OnHScroll or OnVScroll, where
 * ScrollStep gives the next position; MoveTo then shifts the view's contents by the pixel
 * difference, sets the bars again and asks for a repaint. Resize takes the same path once
 * UpdateScrollRanges has worked on the layout, which the caller owns and must keep alive.
 */
#include "clients/host/card/view_scroller.h"

#include <QScrollBar>
#include <QStyle>
#include <QWidget>

namespace host {

ViewScroller::ViewScroller(QWidget &view, ViewLayout &layout) : view_(view), layout_(layout) {
  h_bar_ = new QScrollBar(Qt::Horizontal, &view);
  h_bar_->setObjectName("hscroll");
  v_bar_ = new QScrollBar(Qt::Vertical, &view);
  v_bar_->setObjectName("vscroll");
  h_bar_->hide();
  v_bar_->hide();
  // Qt emits actionTriggered after the slider position has moved but before the value follows, so
  // the thumb is read from sliderPosition.
  QObject::connect(h_bar_, &QScrollBar::actionTriggered, &view,
                   [this](int action) { OnHScroll(ScrollCodeOf(action), h_bar_->sliderPosition()); });
  QObject::connect(v_bar_, &QScrollBar::actionTriggered, &view,
                   [this](int action) { OnVScroll(ScrollCodeOf(action), v_bar_->sliderPosition()); });
}

// Positions count layout units: position 3 with a unit of 10 gives -30, and ToView turns window x
// 5 into 35.
QPoint ViewScroller::Origin() const {
  return {-scroll_.h_position * layout_.h_unit, -scroll_.v_position * layout_.v_unit};
}

void ViewScroller::Resize(int width, int height) {
  WindowScroll next = scroll_;
  UpdateScrollRanges(layout_, width, height, next);
  MoveTo(next);
}

void ViewScroller::MoveTo(WindowScroll next) {
  const QPoint before = Origin();
  scroll_ = next;
  // The controls follow the picture; the bars keep their edges (Place).
  const QPoint by = Origin() - before;
  if (!by.isNull()) view_.scroll(by.x(), by.y());
  Place();
  view_.update();
}

void ViewScroller::Place() {
  const int extent = view_.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const bool h = layout_.h_scroll_max > 0, v = layout_.v_scroll_max > 0;
  // The ranges come before the values, because setValue clamps to the current range. Neither call
  // emits actionTriggered, so the handlers are not entered again.
  h_bar_->setRange(0, layout_.h_scroll_max);
  v_bar_->setRange(0, layout_.v_scroll_max);
  h_bar_->setValue(scroll_.h_position);
  v_bar_->setValue(scroll_.v_position);
  h_bar_->setVisible(h);
  v_bar_->setVisible(v);
  h_bar_->setGeometry(0, view_.height() - extent, view_.width() - (v ? extent : 0), extent);
  v_bar_->setGeometry(view_.width() - extent, 0, extent, view_.height() - (h ? extent : 0));
}

void ViewScroller::OnHScroll(ScrollCode code, int thumb) {
  WindowScroll next = scroll_;
  next.h_position = ScrollStep(code, scroll_.h_position, thumb, layout_.h_scroll_max);
  if (next.h_position != scroll_.h_position) MoveTo(next);
}

void ViewScroller::OnVScroll(ScrollCode code, int thumb) {
  WindowScroll next = scroll_;
  next.v_position = ScrollStep(code, scroll_.v_position, thumb, layout_.v_scroll_max);
  if (next.v_position != scroll_.v_position) MoveTo(next);
}

} // namespace host
