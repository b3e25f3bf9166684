// The window scrolling the controller view and the Target ID view share:
// two scroll bars over the view, the positions in the layout's units, the
// ranges after a resize and the view point of a window point. The view's
// own controls (its buttons and labels) move with the picture.
#pragma once

#include <QPoint>

#include "clients/host/card/card_view_geometry.h"

class QScrollBar;
class QWidget;

namespace host {

class ViewScroller {
public:
  // Bars over view (hidden until needed) for the layout's content and units.
  ViewScroller(QWidget &view, ViewLayout &layout);
  // Resize: the ranges for the view's client size, positions back to 0.
  void Resize(int width, int height);
  // OnHScroll, OnVScroll: a bar's code; the view repaints when it moved.
  void OnHScroll(ScrollCode code, int thumb);
  void OnVScroll(ScrollCode code, int thumb);
  // The view point of a window point, and where the picture's origin goes.
  QPoint ToView(const QPoint &window_point) const { return window_point - Origin(); }
  QPoint Origin() const;
  const WindowScroll &Scroll() const { return scroll_; }
  QScrollBar *HorizontalBar() const { return h_bar_; }
  QScrollBar *VerticalBar() const { return v_bar_; }

private:
  // The picture and the view's controls moved to the positions.
  void MoveTo(WindowScroll next);
  void Place();
  QWidget &view_;
  ViewLayout &layout_;
  WindowScroll scroll_;
  QScrollBar *h_bar_ = nullptr;
  QScrollBar *v_bar_ = nullptr;
};

} // namespace host
