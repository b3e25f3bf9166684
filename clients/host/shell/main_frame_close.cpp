// The main frame's close: its steps bound to the listener, the launcher
// bridge, the settings and the Global Status view's probes.
#include <QTimer>

#include "clients/common/link/link_socket.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/events/event_intake.h"
#include "clients/host/shell/host_bridge.h"
#include "clients/host/shell/close_sequence.h"
#include "clients/host/shell/main_frame.h"
#include "clients/host/events/alert_senders.h"

namespace host {

// The save step of the close calls this ahead of SaveSettingsOnClose, after m_Closing is set.
void CMainFrame::SavePlacement() { common::SavePlacement(*this, app_.m_Settings.main_window); }

// The steps are bound on the first close request and kept, so a WM_CLOSE posted again by
// repost_close runs the same CloseSequence. A result other than kClosed keeps the frame open.
bool CMainFrame::OnClose() {
  if (!close_) {
    CloseSequence::Steps steps;
    steps.close_listen_socket = [] { return CloseEventListenSocket(); };
    steps.close_bridge = [this] {
      // The message files of scripts the launcher has finished go with it.
      SweepMessageFiles();
      CloseHostBridge(app_, app_.m_HelpRouter);
    };
    steps.save = [this] {
      app_.m_Closing = true;
      SavePlacement();
      app_.SaveSettingsOnClose();
    };
    steps.shut_down_links = [](bool shut_down) { common::ShutDownLinkSockets(shut_down); };
    // Without a Global Status view there are no probes to wait for, which counts as finished.
    steps.wait_probes = [this](int ms) { return !app_.m_GlobalStatus || app_.m_GlobalStatus->WaitForProbeThreads(ms); };
    steps.wait_listener = [](int ms) { return WaitForEventListener(ms); };
    steps.abandon_listener = [this] {
      DetachEventListener();
      app_.m_ExitWithoutFrees = true;
    };
    steps.show_box = [this](const std::string &text) { app_.ShowBox(text, plat::BoxIcon::None); };
    steps.repost_close = [this](int ms) {
      // The timer lets the current Run return before the next WM_CLOSE arrives. With the frame as
      // its context, it lapses if the frame is destroyed first.
      QTimer::singleShot(ms, this, [this] { plat::PostWindowMessage(this, plat::WM_CLOSE); });
    };
    steps.delete_probe_results = [this] {
      if (app_.m_GlobalStatus) app_.m_GlobalStatus->DeletePendingProbeResults();
    };
    steps.wait_cursor = [this](bool on) {
      if (!app_.m_Interaction) return;
      if (on) app_.m_Interaction->BeginWaitCursor();
      else app_.m_Interaction->EndWaitCursor();
    };
    // The steps capture this; the frame owns close_, so they do not outlive it.
    close_ = std::make_unique<CloseSequence>(std::move(steps));
  }
  return close_->Run(app_.m_BridgeOpen, app_.m_Closing, app_.m_Terminated) == CloseSequence::kClosed;
}

} // namespace host
