// The View menu's window commands: Controller View, which opens the
// current server's controller window (signing on and rescanning first
// when needed) or closes it, and the toggles of the Global Status view
// and the Log Information Viewer.
#include <QMdiSubWindow>
#include <span>

#include "clients/common/shell/offline_server.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/link/server_status.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/shell/global_status.h"
#include "clients/san/shell/list_output_frame.h"
#include "clients/san/shell/server_records.h"

namespace san {
namespace {

// The frame's child that holds view (the view itself when it is one).
QWidget *FrameChild(QWidget *view) {
  for (QWidget *w = view; w; w = w->parentWidget())
    if (qobject_cast<QMdiSubWindow *>(w)) return w;
  return view;
}

// Hides a shown view's frame child; shows a hidden view and its child
// (a view's own close may have hidden either).
void Toggle(QWidget *view) {
  QWidget *child = FrameChild(view);
  if (child->isVisible() && view->isVisible()) {
    child->hide();
    return;
  }
  child->showNormal();
  view->show();
  child->raise();
  view->setFocus();
}

} // namespace

void CClientApp::OnControllerView() {
  if (auto *window = qobject_cast<QWidget *>(m_pControllerWnd.data())) {
    if (window->isVisible()) {
      plat::PostWindowMessage(window, plat::WM_CLOSE);
      return;
    }
    window->showNormal();
    window->raise();
    return;
  }
  CGlobalStatus *view = m_pGlobalStatus;
  CServerStatus *record = view ? view->Server(m_nServer) : nullptr;
  if (!record) return;
  const std::string name = view->GetServerName(m_nServer);
  if (record->probeState == kProbeOffline) {
    // The server that answers stays the current one (its controllers are
    // what the combo then lists).
    if (common::RetryOfflineServer(name, ServerBoxes(), [&] { return view->ProbeServerNow(m_nServer) == 1; }))
      SetCurrentServer(m_nServer);
    view->viewport()->update();
    return;
  }
  if (record->probeState == kProbePending) {
    ShowBox(common::ServerText(common::kStillConnecting, name), plat::BoxIcon::Information);
    return;
  }
  CServerConnection &link = Connection();
  if (!EnsureSignedOn()) {
    link.Disconnect();
    return;
  }
  if (record->familyCount == 0) {
    if (ShowBox("Cannot find any controller on this server. Do you want to Rescan the server?",
                plat::BoxIcon::Information, plat::BoxButtons::YesNo) != plat::IDYES) {
      link.Disconnect();
      return;
    }
    {
      plat::ScopedWaitCursor wait(Interaction());
      link.ScanDevices();
    }
    if (link.GetControllerList() != 0) {
      link.Disconnect();
      return;
    }
    const size_t count = link.m_Buffer[8];
    AppServerRecords().LoadControllers(m_nServer, std::span<const uint8_t>(link.m_Buffer.data(), 16 + 4 * count),
                                       link);
    view->RefreshControllerCombo(m_nServer);
    if (record->familyCount == 0) {
      link.Disconnect();
      return;
    }
  }
  CreateControllerWindow();
}

void CClientApp::OnToggleGlobalStatusView() {
  if (m_pGlobalStatus) Toggle(m_pGlobalStatus);
  else CreateGlobalStatusView();
}

void CClientApp::OnToggleLogViewer() {
  if (CListOutputFrame *viewer = LogViewer()) Toggle(viewer);
  else CreateLogViewer();
}

} // namespace san
