#include "clients/host/shell/host_bridge.h"

#include "clients/platform/data_folder.h"

namespace host {

namespace {
constexpr const char *kClientName = "kiv2cl";
} // namespace

common::BridgeConfig KivBridgeConfig() {
  common::BridgeConfig config;
  config.request_fifo = ".kiv_w2l";
  config.reply_fifo = ".kiv_l2w";
  config.reply_header_ms = 10000;
  config.reply_payload_ms = 1000;
  config.open_wait_ms = 5000;
  return config;
}

int OpenHostBridge(CClientApp &app, plat::HelpRouter *router, const common::BridgeConfig &config) {
  if (common::OpenHostBridge(config) != 0) return -1;
  app.m_BridgeOpen = true;
  if (router) router->SetBridge([](const plat::HelpRequest &request) { return common::ShowHostHelp(request); });
  return 0;
}

int CloseHostBridge(CClientApp &, plat::HelpRouter *router) {
  if (router) router->SetBridge(nullptr);
  return common::CloseHostBridge();
}

common::MailSetup KivMailSetup(const std::string &alert_prefix) {
  return {plat::ClientDataFolder(kClientName), kClientName, alert_prefix};
}

int CClientApp::DoWinHelp(const plat::HelpRequest &request) {
  // The router finds the topic (a window's own for F1 on a control its
  // table lacks) and, while the bridge is open, hands it to the launcher.
  if (!m_HelpRouter) return m_BridgeOpen ? common::ShowHostHelp(request) : 0;
  m_HelpRouter->SetInteraction(m_Interaction);
  m_HelpRouter->Show(request);
  return 0;
}

} // namespace host
