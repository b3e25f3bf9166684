#include "clients/common/shell/context_help.h"

#include <QContextMenuEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QVariant>
#include <QWidget>

#include "clients/platform/interaction.h"

namespace common {
namespace {

constexpr const char *kHelpContextProperty = "kivHelpContext";

// The id in w's own object name "idc<id>"; 0 for another name.
uint32_t OwnId(const QWidget *w) {
  const QString name = w->objectName();
  return name.startsWith("idc") ? name.mid(3).toUInt() : 0;
}

} // namespace

uint32_t ControlId(const QWidget *w) {
  for (; w; w = w->parentWidget())
    if (const uint32_t id = OwnId(w)) return id;
  return 0;
}

ContextHelp::ContextHelp(QWidget *window, const uint32_t *pairs, HelpFunction help)
    : QObject(window), window_(window), pairs_(pairs), help_(std::move(help)) {
  window->installEventFilter(this);
}

bool ContextHelp::eventFilter(QObject *watched, QEvent *event) {
  // F1 in a box over the window: the window's own page.
  if (event->type() == plat::BoxHelpEventType()) {
    if (watched == window_) {
      Ask(nullptr, plat::HELP_WM_HELP, window_);
    } else if (watched == dialog_ && AnswersForDialog()) {
      Ask(nullptr, plat::HELP_WM_HELP, dialog_);
    } else {
      return false;
    }
    event->accept();
    return true;
  }
  const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
  const bool f1 = key && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F1;
  // F1 is the window's own: a shortcut of the window it belongs to (the
  // frame's F1, which a tool window passes on) must not take it first.
  if (f1 && event->type() == QEvent::ShortcutOverride) {
    if (static_cast<QKeyEvent *>(event)->modifiers() != Qt::NoModifier) return false;
    if (watched == window_ || (watched == dialog_ && AnswersForDialog())) {
      event->accept();
      return true;
    }
    return false;
  }
  if (watched == dialog_ && watched != window_) {
    if (!f1 || !AnswersForDialog()) return false;
    Ask(dialog_->focusWidget(), plat::HELP_WM_HELP, dialog_);
    return true;
  }
  if (watched != window_) return false;
  if (event->type() == QEvent::Show) WatchDialog();
  if (f1) {
    Ask(window_->focusWidget(), plat::HELP_WM_HELP, window_);
    return true;
  }
  if (event->type() == QEvent::ContextMenu) {
    const QWidget *child = window_->childAt(static_cast<QContextMenuEvent *>(event)->pos());
    if (child) Ask(child, plat::HELP_CONTEXTMENU, window_);
    return true;
  }
  return false;
}

void ContextHelp::WatchDialog() {
  // The page's dialog is known once the page is shown in it.
  QWidget *top = window_->window();
  if (top == window_ || !qobject_cast<QDialog *>(top)) top = nullptr;
  if (top == dialog_) return;
  if (dialog_) dialog_->removeEventFilter(this);
  dialog_ = top;
  if (top) top->installEventFilter(this);
}

bool ContextHelp::AnswersForDialog() const {
  // Only the page shown answers, and only for a dialog without help of its
  // own.
  if (!window_->isVisible()) return false;
  for (const QObject *child : dialog_->children()) {
    const auto *help = dynamic_cast<const ContextHelp *>(child);
    if (help && help->window_ == dialog_) return false;
  }
  return true;
}

void ContextHelp::Ask(const QWidget *control, uint32_t command, const QWidget *scope) {
  if (!help_) return;
  // Only controls inside the scope count, not the scope's own name.
  uint32_t id = 0;
  if (control && control != scope && scope->isAncestorOf(control))
    for (const QWidget *w = control; w && w != scope && !id; w = w->parentWidget()) id = OwnId(w);
  // F1 always asks: a control the table does not list (or none) gets the
  // window's own topic, else the contents page, from the help routine. A
  // right click asks only for a control with an id.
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
