// The main frame's help commands: contents (57667, 57671), F1 on the
// active view (57670) and Shift+F1's context help mode (57669), whose
// next click asks the help context of the window clicked.
#include <QApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>

#include "clients/common/shell/context_help.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/shell/command_ids.h"
#include "clients/san/shell/main_frame.h"

namespace san {
namespace {

// The context help mode: swallows the next mouse press and asks the help
// context of the window under it; Escape leaves the mode.
class HelpHitTest : public QObject {
public:
  explicit HelpHitTest(CClientApp &app) : app_(app) {
    qApp->installEventFilter(this);
    QApplication::setOverrideCursor(Qt::WhatsThisCursor);
  }
  ~HelpHitTest() override { QApplication::restoreOverrideCursor(); }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
      deleteLater();
      return true;
    }
    if (event->type() != QEvent::MouseButtonPress) return false;
    const auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget) return false;
    app_.HelpContext(common::HelpContextOf(widget).value_or(cmd::kMainFrameHelpId));
    qApp->removeEventFilter(this);
    deleteLater();
    return true;
  }

private:
  CClientApp &app_;
};

} // namespace

void CMainFrame::OnHelpContents() { app_.WinHelp(0, plat::HELP_FINDER); }

void CMainFrame::OnHelp() {
  const QMdiSubWindow *active = MdiArea()->activeSubWindow();
  std::optional<uint32_t> context = active ? common::HelpContextOf(active->widget()) : std::nullopt;
  app_.HelpContext(context.value_or(cmd::kMainFrameHelpId));
}

void CMainFrame::OnContextHelp() { new HelpHitTest(app_); }

} // namespace san
