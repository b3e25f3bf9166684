/*
 * Builds the application object and guards the state that the listener and user-interface threads
 * share. The group and alert getters return copies made under the lock, so callers never hold a
 * reference into guarded data. The log viewer is tracked by a raw pointer, set on creation and
 * cleared by the viewer's destruction callback.
 */
#include "clients/host/shell/client_app.h"

#include "clients/common/shell/single_instance.h"

#include <QDialog>
#include <algorithm>

#include "clients/host/engine/config_commit.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/shell/list_output_frame.h"

namespace host {

// The link receives a reference to a half-built object, but m_Link is the last member declared, so
// the others already exist, and it is destroyed before them.
CClientApp::CClientApp() : m_Link(std::make_unique<CServerConnection>(*this)) {}
CClientApp::~CClientApp() = default;

CClientApp &TheApp() {
  static CClientApp app;
  return app;
}

} // namespace host

namespace host {

common::ServerGroupTable CClientApp::ServerGroups() const {
  std::lock_guard<std::mutex> hold(m_ServerGroupLock);
  return m_ServerGroups;
}

void CClientApp::SetServerGroups(const common::ServerGroupTable &groups) {
  std::lock_guard<std::mutex> hold(m_ServerGroupLock);
  m_ServerGroups = groups;
}

void CClientApp::EditServerGroups(const std::function<void(common::ServerGroupTable &)> &edit) {
  std::lock_guard<std::mutex> hold(m_ServerGroupLock);
  // The mutex is not recursive, so an edit that called ServerGroups would deadlock.
  edit(m_ServerGroups);
}

AlertSettings CClientApp::Alerts() const {
  std::lock_guard<std::mutex> hold(m_AlertLock);
  return m_Alerts;
}

void CClientApp::SetAlerts(const AlertSettings &alerts) {
  std::lock_guard<std::mutex> hold(m_AlertLock);
  m_Alerts = alerts;
}

CListOutputFrame *CClientApp::LogViewer() const {
  std::lock_guard<std::mutex> hold(m_LogViewerLock);
  return m_LogViewer;
}

int CClientApp::RunModal(QDialog &dialog) { return m_Interaction ? m_Interaction->RunDialog(dialog) : dialog.exec(); }

CListOutputFrame *CClientApp::CreateLogViewer(QWidget *parent) {
  LogViewerContext context;
  context.closing = &m_Closing;
  context.help = [this](const plat::HelpRequest &request) { return DoWinHelp(request); };
  context.on_destroyed = [this] {
    std::lock_guard<std::mutex> hold(m_LogViewerLock);
    m_LogViewer = nullptr;
  };
  context.clock = m_Clock;
  context.interaction = m_Interaction;
  // A negative size becomes 0 first; cast directly, -1 would turn into a huge count.
  auto *viewer = new CListOutputFrame(m_LogSettings, size_t(std::max(m_LogViewSize, 0)), std::move(context), parent);
  viewer->Create("Log Information Viewer");
  std::lock_guard<std::mutex> hold(m_LogViewerLock);
  m_LogViewer = viewer;
  return viewer;
}

} // namespace host
