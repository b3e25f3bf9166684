// Help of the clients' windows: one answerer for every dialog and property
// page (F1 over the focused control, a right click on a child control),
// and the help contexts of views, which the frame's F1 and Shift+F1 ask.
//
// A control is known by its object name "idc<id>" (its control id); a
// window's pair table lists (control id, help context) pairs and ends with
// control id 0.
#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <optional>

#include "clients/platform/help.h"

class QWidget;

namespace common {

// The application's help routine (DoWinHelp).
using HelpFunction = std::function<int(const plat::HelpRequest &)>;

// ControlId: the id of the nearest widget from w upwards whose object
// name is "idc<id>"; 0 when there is none.
uint32_t ControlId(const QWidget *w);

// ContextHelp answers, for the window it is made for (it becomes the
// window's child and event filter): F1 that no control took, with the
// focused control, as HELP_WM_HELP; a context menu request that no
// control took, over a child of the window, as HELP_CONTEXTMENU. Both
// carry the window's pair table. F1 with no control of the window in
// focus, or one without an id, asks with control id 0 (the help routine
// then opens the window's own topic, else the contents page,
// plat::HelpRouter); a context menu request over such a control or over
// the window itself asks nothing.
//
// F1 in a box over the window (plat::BoxHelpEventType) asks as F1 with no
// control in focus does: the window's own page.
//
// A window inside a dialog (a property sheet's or a wizard's page) also
// answers F1 on the dialog's own controls (its tab bar, its buttons)
// while it is the page shown, unless the dialog has a ContextHelp of its
// own: it asks with the focused control's id and its own table, so a
// button its table lists opens that section and any other control the
// page's own topic.
class ContextHelp : public QObject {
public:
  ContextHelp(QWidget *window, const uint32_t *pairs, HelpFunction help);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  // Asks for control, counted only when it lies inside scope.
  void Ask(const QWidget *control, uint32_t command, const QWidget *scope);
  // Watches the dialog the window is shown in (see above).
  void WatchDialog();
  bool AnswersForDialog() const;
  QWidget *window_;
  const uint32_t *pairs_;
  HelpFunction help_;
  QPointer<QWidget> dialog_;
};

// The help context of a view (a property of the widget).
void SetHelpContext(QWidget *view, uint32_t context);
// The help context of w or of its nearest ancestor that has one.
std::optional<uint32_t> HelpContextOf(const QWidget *w);

} // namespace common
