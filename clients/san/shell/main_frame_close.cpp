// The main frame's close: the listener's socket, the launcher bridge, the
// closing flag, the placement and the settings, the waits for the probe
// threads and the listener, the probe results.

#include "clients/common/link/link_socket.h"

#include "clients/san/shell/client_app.h"
#include "clients/san/shell/global_status.h"
#include "clients/san/link/host_bridge.h"
#include "clients/san/shell/main_frame.h"

namespace san {
namespace {

constexpr int kMaxClosePosts = 20;
constexpr uint32_t kClosePostMs = 1000;
constexpr uint32_t kProbeWaitMs = 300000;
constexpr int kListenerWaitBridgeMs = 1000;
constexpr int kListenerWaitMs = 10000;

constexpr const char *kNotResponding =
    "Some communication connections to a server are not responding,\nTavmor will close these connections.";

} // namespace

void CMainFrame::SavePlacement() { common::SavePlacement(*this, app_.settings.main_window); }

bool CMainFrame::OnClose() {
  plat::Interaction *ui = app_.Interaction();
  if (ui) ui->BeginWaitCursor();
  auto restore = [ui] {
    if (ui) ui->EndWaitCursor();
  };

  // The listener is inside an event: come back in a second, 20 times at most.
  common::EventListener *listener = app_.Listener();
  // A close asked for by SIGTERM puts nothing off.
  if (listener && listener->CloseListenSocket() != 0 && !app_.m_bTerminated && close_posts_ < kMaxClosePosts) {
    ++close_posts_;
    app_.Clock().SleepMs(kClosePostMs);
    plat::PostWindowMessage(this, plat::WM_CLOSE);
    restore();
    return false;
  }
  const bool bridge = app_.m_bBridge.load();
  if (bridge) {
    // A close under the launcher that comes after the first one started.
    if (app_.m_bClosing) {
      restore();
      return false;
    }
    CloseHostBridge(app_.Context(), &app_.HelpRouter());
  }
  app_.m_bClosing = true;
  SavePlacement();
  app_.SaveSettingsOnClose();

  CGlobalStatus *view = app_.m_pGlobalStatus;
  // Every probe's and exchange's socket is shut down first, so no thread
  // still waits on a server when the close waits for the threads.
  common::ShutDownLinkSockets(true);
  const bool probes_ended = !view || view->WaitForProbeThreads(kProbeWaitMs);
  const bool listener_ended = !listener || listener->WaitForEnd(bridge ? kListenerWaitBridgeMs : kListenerWaitMs);
  common::ShutDownLinkSockets(false);
  if (!probes_ended || !listener_ended) {
    restore();
    // Nobody is there to answer a box under the launcher or after SIGTERM.
    if (!bridge && !app_.m_bTerminated) app_.ShowBox(kNotResponding, plat::BoxIcon::None);
    if (ui) ui->BeginWaitCursor();
    // The listener that did not end is left to the process's end.
    if (!listener_ended) app_.AbandonListener();
  }
  if (view) view->DeletePendingProbeResults();
  restore();
  return true;
}

} // namespace san
