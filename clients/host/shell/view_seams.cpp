/*
 * Provides simple widgets that hold the place of real views, one of which also answers window
 * messages.
 */
#include "clients/host/shell/view_seams.h"

#include "clients/host/engine/client_messages.h"

namespace host {

ControllerViewPlaceholder::ControllerViewPlaceholder(QWidget *parent) : QWidget(parent) {
  setObjectName("CCardView");
  setMinimumSize(200, 120);
}

bool ControllerViewPlaceholder::event(QEvent *event) {
  // This test must come first, since the casts below are valid for window message events only.
  if (event->type() != plat::WindowMessageEvent::EventType()) return QWidget::event(event);
  if (static_cast<plat::WindowMessageEvent *>(event)->message() == WM_REFRESH_CONTROLLER) ++refresh_messages;
  if (static_cast<plat::WindowMessageEvent *>(event)->message() == plat::WM_CLOSE) close();
  // Messages without an action here count as handled too.
  return true;
}

EmptyView::EmptyView(const char *object_name, QWidget *parent) : QWidget(parent) {
  setObjectName(object_name);
  setMinimumSize(200, 120);
}

} // namespace host
