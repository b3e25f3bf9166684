// The Global Status view's selection: presses on offline and connecting
// tiles, clicks with Shift and Ctrl, the double click that opens the
// controller view, and the arrow keys.
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>

#include "clients/host/shell/client_app.h"
#include "clients/host/shell/global_status_wnd.h"
#include "clients/host/shell/main_menu.h"
#include "clients/host/shell/server_list.h"

namespace host {

// While a controller view or target id view is open, clicks fall through to the base class; the
// arrow keys do not ask this.
bool CGlobalStatusWnd::MouseActs() const { return !app_.m_ControllerViewWnd && !app_.m_TargetIdView; }

void CGlobalStatusWnd::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton || !MouseActs()) return QAbstractScrollArea::mousePressEvent(event);
  double_click_consumed_ = false;
  const int32_t hit = HitTest(event->position().toPoint());
  if (hit == kNoTile) return;
  // The focus names the tile a release may select. It is cleared first, so after a failed retry or
  // on a connecting server the release finds kNoTile and selects nothing.
  list_.SetFocus(kNoTile);
  const size_t server = ServerOfTile(hit);
  const std::string name = list_.GetServerName(server);
  switch (list_.GetServerState(server)) {
  case CServerStatus::kOffline:
    if (common::RetryOfflineServer(name, app_.ServerBoxes(), [&] { return list_.Probe(server) == 1; }))
      list_.SetFocus(hit);
    viewport()->repaint();
    break;
  case CServerStatus::kConnecting:
    app_.ShowBox(common::ServerText(common::kStillConnecting, name), plat::BoxIcon::Information);
    break;
  default: list_.SetFocus(hit); break;
  }
}

// Works from the last tile selected: Shift takes in the range ShiftRange gives, Ctrl this tile
// too, and a plain click selects it alone. Only a release on the focused tile counts, and one on
// the last selected tile changes nothing.
void CGlobalStatusWnd::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton || !MouseActs()) return QAbstractScrollArea::mouseReleaseEvent(event);
  if (list_.Focus() == kNoTile) return;
  // Qt sends press, release, double click, release; this drops the second release, so that it
  // leaves the selection alone.
  if (double_click_consumed_) {
    double_click_consumed_ = false;
    return;
  }
  const int32_t hit = HitTest(event->position().toPoint());
  if (hit != list_.Focus()) return;
  const std::vector<int32_t> &selection = list_.Selection();
  if (selection.empty()) {
    list_.SelectTile(hit);
  } else if (selection.back() != hit) {
    const int last = int(ServerOfTile(selection.back())), index = int(ServerOfTile(hit));
    if (event->modifiers() & Qt::ShiftModifier) {
      const common::IndexRange range = common::ShiftRange(last, index);
      for (int i = range.first; i <= range.last; ++i) list_.SelectTile(TileOf(size_t(i)));
    } else if (event->modifiers() & Qt::ControlModifier) {
      list_.SelectTile(hit);
    } else {
      list_.ClearSelection();
      list_.SelectTile(hit);
    }
  }
  viewport()->update();
}

void CGlobalStatusWnd::mouseDoubleClickEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton || !MouseActs()) return QAbstractScrollArea::mouseDoubleClickEvent(event);
  if (list_.Focus() == kNoTile) {
    double_click_consumed_ = false;
    return;
  }
  double_click_consumed_ = HitTest(event->position().toPoint()) == list_.Focus();
  if (!double_click_consumed_) return;
  CClientApp *app = &app_;
  // Queued, so the command runs after this handler has returned to the event loop. The lambda
  // holds app rather than this, since the view may be gone by then.
  if (QWidget *frame = app_.m_MainFrame)
    QMetaObject::invokeMethod(frame, [app] { app->m_Commands.Run(cmd::kControllerView); }, Qt::QueuedConnection);
}

void CGlobalStatusWnd::keyReleaseEvent(QKeyEvent *event) {
  const std::vector<int32_t> &selection = list_.Selection();
  const int n = int(list_.GetServerCount());
  const int moved = selection.empty() || n == 0
                        ? -1
                        : common::KeyMove(event->key(), int(ServerOfTile(selection.back())), n, grid_.columns);
  if (moved < 0) return QAbstractScrollArea::keyReleaseEvent(event);
  // The tile's low 16 bits carry over to the new server's tile. They are read before
  // ClearSelection because selection may refer to the list's own vector.
  const int32_t low = selection.back() & 0xFFFF;
  list_.ClearSelection();
  list_.SelectTile(TileOf(size_t(moved)) | low);
  viewport()->update();
}

} // namespace host
