// The Global Status view's selection: clicks, the double click that opens
// the controller window, and the arrow keys.
#include <QKeyEvent>
#include <QMouseEvent>

#include "clients/common/shell/offline_server.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/shell/command_ids.h"
#include "clients/san/shell/global_status.h"
#include "clients/san/shell/main_frame.h"

namespace san {
namespace {

// OnTimer takes this down by one on each 250 ms tick and acts on the tick that finds 0, so a held
// button is reported on the ninth tick after the press, 2 to 2.25 s later.
constexpr int kPressTicks = 8;

} // namespace

// While a controller window or a target view is open, clicks select nothing: press and release
// return at once, and a double click signs on instead of opening the controller window.
bool CGlobalStatus::MouseSelects() const {
  const CClientApp &app = App();
  return !app.m_pControllerWnd && !app.m_pTargetView;
}

// Resets the flag in each record as well as the id list. DrawServer reads only the flag, so
// emptying the list alone would leave boxes drawn inverted. focusServer_ is left as it is.
void CGlobalStatus::ClearSelection() {
  for (uint32_t id : selection_)
    if (CServerStatus *s = Server(int(id >> 16))) s->selected = 0;
  selection_.clear();
}

void CGlobalStatus::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton || !MouseSelects()) return;
  // Dropped before the hit test, so a press on empty ground or on a pending server leaves -1 and
  // the release that follows selects nothing.
  focusServer_ = -1;
  const int32_t hit = HitAt(event->position().toPoint());
  CServerStatus *s = hit < 0 ? nullptr : Server(hit >> 16);
  if (!s) return;
  CClientApp &app = App();
  const int index = hit >> 16;
  if (s->probeState == kProbeOffline) {
    // The retry probes on this thread. Only a successful one sets the focus, which lets the coming
    // release select the server; the held-button count is not started here.
    if (common::RetryOfflineServer(GetServerName(index), app.ServerBoxes(), [&] { return ProbeServerNow(index) == 1; }))
      focusServer_ = hit;
    viewport()->update();
    return;
  }
  if (s->probeState == kProbePending) {
    app.ShowBox(common::ServerText(common::kStillConnecting, GetServerName(index)), plat::BoxIcon::Information);
    return;
  }
  focusServer_ = hit;
  pressActive_ = true;
  pressCountdown_ = kPressTicks;
}

void CGlobalStatus::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton || !MouseSelects()) return;
  pressActive_ = false;
  if (openPending_) {
    // This is the release that ends a double click. It is used up here so that it cannot change
    // the selection.
    openPending_ = false;
    return;
  }
  const int32_t hit = HitAt(event->position().toPoint());
  // A click counts only when the button goes up over the server it went down on.
  if (focusServer_ < 0 || hit != focusServer_) return;
  if (selection_.empty()) {
    Select(uint32_t(hit));
  } else if (selection_.back() != uint32_t(hit)) {
    const int last = int(selection_.back() >> 16), index = hit >> 16;
    if (event->modifiers() & Qt::ShiftModifier) {
      // The range leaves out the last selected server, which is in the selection already. With
      // last 2 and index 5 it adds 3 to 5; with last 5 and index 2 it adds 2 to 4.
      const int from = index > last ? last + 1 : index, to = index > last ? index : last - 1;
      for (int i = from; i <= to; ++i) Select(uint32_t(i) << 16);
    } else if (event->modifiers() & Qt::ControlModifier) {
      Select(uint32_t(hit));
    } else {
      ClearSelection();
      Select(uint32_t(hit));
    }
  }
  viewport()->update();
}

void CGlobalStatus::mouseDoubleClickEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return;
  openPending_ = false;
  const int32_t hit = HitAt(event->position().toPoint());
  CClientApp &app = App();
  if (!MouseSelects()) {
    if (focusServer_ >= 0 && hit == focusServer_) app.SignOn();
    return;
  }
  if (focusServer_ < 0 || hit != focusServer_) return;
  openPending_ = true;
  app.PostCommand(cmd::kControllerView);
}

void CGlobalStatus::keyReleaseEvent(QKeyEvent *event) {
  const int n = ServerCount();
  const int moved = selection_.empty() || n == 0
                        ? -1
                        : KeyMove(event->key(), int(selection_.back() >> 16), n, grid_.columns);
  if (moved < 0) {
    QAbstractScrollArea::keyReleaseEvent(event);
    return;
  }
  // The controller number in the low word goes along to the new server: 0x00020001 moved to server
  // 3 becomes 0x00030001.
  const uint32_t low = selection_.back() & 0xFFFF;
  ClearSelection();
  Select(uint32_t(moved) << 16 | low);
  viewport()->update();
}

} // namespace san
