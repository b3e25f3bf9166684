/*
 * Ties this client to the shared host bridge: supplies its FIFO names and reply limits, routes
 * help requests across it while open, and builds the mail setup.
 */
#include "clients/san/link/host_bridge.h"

#include "clients/platform/data_folder.h"

namespace san {

namespace {
constexpr const char *kClientName = "rukcl";
} // namespace

common::BridgeConfig RukBridgeConfig() {
  common::BridgeConfig config;
  config.request_fifo = ".ruk_w2l";
  config.reply_fifo = ".ruk_l2w";
  config.reply_header_ms = 10000;
  config.reply_payload_ms = 1000;
  return config;
}

// A failed open returns -1 with context and router untouched; a null router just skips the help
// routing.
int OpenHostBridge(ClientContext &context, plat::HelpRouter *router, const common::BridgeConfig &config) {
  if (common::OpenHostBridge(config) != 0) return -1;
  context.bridge_open = true;
  if (router) router->SetBridge([](const plat::HelpRequest &request) { return common::ShowHostHelp(request); });
  return 0;
}

// Clears the router's callback before closing, so help requests stop heading for the bridge first.
int CloseHostBridge(ClientContext &, plat::HelpRouter *router) {
  if (router) router->SetBridge(nullptr);
  return common::CloseHostBridge();
}

common::MailSetup RukMailSetup(const ClientContext &context) {
  return {plat::ClientDataFolder(kClientName), kClientName, context.alert_prefix};
}

} // namespace san
