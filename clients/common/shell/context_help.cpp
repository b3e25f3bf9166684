#include "clients/common/shell/context_help.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QVariant>
#include <QWidget>

namespace common {
namespace {

constexpr const char *kHelpContextProperty = "kivHelpContext";

} // namespace

uint32_t ControlId(const QWidget *w) {
  for (; w; w = w->parentWidget()) {
    const QString name = w->objectName();
    if (name.startsWith("idc")) return name.mid(3).toUInt();
  }
  return 0;
}

ContextHelp::ContextHelp(QWidget *window, const uint32_t *pairs, HelpFunction help)
    : QObject(window), window_(window), pairs_(pairs), help_(std::move(help)) {
  window->installEventFilter(this);
}

bool ContextHelp::eventFilter(QObject *watched, QEvent *event) {
  if (watched != window_) return false;
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F1) {
    Ask(window_->focusWidget(), plat::HELP_WM_HELP);
    return true;
  }
  if (event->type() == QEvent::ContextMenu) {
    const QWidget *child = window_->childAt(static_cast<QContextMenuEvent *>(event)->pos());
    if (child) Ask(child, plat::HELP_CONTEXTMENU);
    return true;
  }
  return false;
}

void ContextHelp::Ask(const QWidget *control, uint32_t command) {
  if (!help_) return;
  // Only controls inside this window count, not the window's own name.
  const bool inside = control && control != window_ && window_->isAncestorOf(control);
  const uint32_t id = inside ? ControlId(control) : 0;
  // F1 always asks: a control the table does not list (or none) gets the
  // window's own topic from the help routine. A right click asks only
  // for a control with an id.
  if (!id && command != plat::HELP_WM_HELP) return;
  help_(plat::HelpRequest{id, command, reinterpret_cast<uintptr_t>(pairs_)});
}

void SetHelpContext(QWidget *view, uint32_t context) { view->setProperty(kHelpContextProperty, context); }

std::optional<uint32_t> HelpContextOf(const QWidget *w) {
  for (; w; w = w->parentWidget()) {
    const QVariant v = w->property(kHelpContextProperty);
    if (v.isValid()) return v.toUInt();
  }
  return std::nullopt;
}

} // namespace common
