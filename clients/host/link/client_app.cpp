/*
 * Answers questions about the current server by checking its index against the Global Status view
 * first, so that a missing view or a stale index gives 0, an empty string or no action.
 */
#include "clients/host/link/client_app.h"

namespace host {

CClientApp &TheApp() {
  // Built on the first call and shared by all later callers.
  static CClientApp app;
  return app;
}

namespace {
bool ValidServer(const CClientApp &app) {
  return app.m_GlobalStatus && app.m_CurrentServer >= 0 &&
         size_t(app.m_CurrentServer) < app.m_GlobalStatus->GetServerCount();
}

// The view names the pair by index, and an index past the list's end gives "".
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

void CClientApp::MarkCurrentServerUnreachable() const {
  if (!ValidServer(*this)) return;
  m_GlobalStatus->SetServerState(size_t(m_CurrentServer), CGlobalStatus::kServerUnreachable);
  m_GlobalStatus->SetServerSystemName(size_t(m_CurrentServer), "");
}

} // namespace host
