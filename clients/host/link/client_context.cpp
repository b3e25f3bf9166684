/*
 * Looks up the current server's address, names and sign-on pair in the Global Status view, and
 * falls back to 0, an empty string or no action when there is no view or the index lies outside
 * its list.
 */
#include "clients/host/link/client_context.h"

#include <cstdint>

namespace host {

namespace {
bool ValidServer(const ClientContext &app) {
  return app.m_GlobalStatus && app.m_CurrentServer >= 0 &&
         size_t(app.m_CurrentServer) < app.m_GlobalStatus->GetServerCount();
}

// Two bounds are checked: the server's index in the view, then the pair index in the list.
std::string PairElement(const ClientContext &app, const std::vector<std::string> &list) {
  if (!ValidServer(app)) return {};
  const size_t pair = app.m_GlobalStatus->GetServerLoginIndex(size_t(app.m_CurrentServer));
  return pair < list.size() ? list[pair] : std::string();
}
} // namespace

size_t ClientContext::CurrentServerIndex() const {
  // Loaded once, so the sign test and the conversion see the same value; kNoServer (-1) gives
  // SIZE_MAX, past any list's end.
  const int server = m_CurrentServer.load();
  return server < 0 ? SIZE_MAX : size_t(server);
}

uint32_t ClientContext::GetCurrentServerAddress() const {
  return ValidServer(*this) ? m_GlobalStatus->GetServerAddress(size_t(m_CurrentServer)) : 0;
}

std::string ClientContext::GetCurrentServerUserName() const { return PairElement(*this, m_UserNames); }

std::string ClientContext::GetCurrentServerPassword() const { return PairElement(*this, m_Passwords); }

std::string ClientContext::GetCurrentServerOsName() const {
  return ValidServer(*this) ? m_GlobalStatus->GetServerOsName(size_t(m_CurrentServer)) : std::string();
}

void ClientContext::MarkCurrentServerUnreachable() const {
  if (!ValidServer(*this)) return;
  m_GlobalStatus->SetServerState(size_t(m_CurrentServer), CGlobalStatus::kServerUnreachable);
  m_GlobalStatus->SetServerSystemName(size_t(m_CurrentServer), "");
}

} // namespace host
