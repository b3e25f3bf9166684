#include "clients/host/shell/client_app.h"

#include "clients/common/single_instance.h"

#include <algorithm>

#include "clients/host/shell/list_output_frame.h"

namespace host {

CClientApp::CClientApp() = default;
CClientApp::~CClientApp() = default;

CClientApp &TheApp() {
  static CClientApp app;
  return app;
}

namespace {
bool ValidServer(const CClientApp &app) {
  return app.m_GlobalStatus && app.m_CurrentServer >= 0 &&
         size_t(app.m_CurrentServer) < app.m_GlobalStatus->GetServerCount();
}

std::string PairElement(const CClientApp &app, const std::vector<std::string> &list) {
  if (!ValidServer(app)) return {};
  const size_t pair = app.m_GlobalStatus->GetServerLoginIndex(size_t(app.m_CurrentServer));
  return pair < list.size() ? list[pair] : std::string();
}
} // namespace

uint32_t CClientApp::GetCurrentServerAddress() const {
  return ValidServer(*this) ? m_GlobalStatus->GetServerAddress(size_t(m_CurrentServer)) : 0;
}

std::string CClientApp::GetCurrentServerUserName() const { return PairElement(*this, m_UserNames); }

std::string CClientApp::GetCurrentServerPassword() const { return PairElement(*this, m_Passwords); }

std::string CClientApp::GetCurrentServerOsName() const {
  return ValidServer(*this) ? m_GlobalStatus->GetServerOsName(size_t(m_CurrentServer)) : std::string();
}

void CClientApp::MarkCurrentServerUnreachable() const {
  if (!ValidServer(*this)) return;
  m_GlobalStatus->SetServerState(size_t(m_CurrentServer), CGlobalStatus::kServerUnreachable);
  m_GlobalStatus->SetServerSystemName(size_t(m_CurrentServer), "");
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

CListOutputFrame *CClientApp::CreateLogViewer(QWidget *parent) {
  LogViewerContext context;
  context.closing = &m_Closing;
  context.help = [this](const plat::HelpRequest &request) { return DoWinHelp(request); };
  context.on_destroyed = [this] {
    std::lock_guard<std::mutex> hold(m_LogViewerLock);
    m_LogViewer = nullptr;
  };
  context.clock = m_Clock;
  auto *viewer = new CListOutputFrame(m_LogSettings, size_t(std::max(m_LogViewSize, 0)), std::move(context), parent);
  viewer->Create("Log Information Viewer");
  std::lock_guard<std::mutex> hold(m_LogViewerLock);
  m_LogViewer = viewer;
  return viewer;
}

} // namespace host
