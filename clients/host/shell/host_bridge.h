// kiv2cl's launcher bridge and mail set-up: the FIFO names and time limits
// of the host client, the start-up and closing steps that set the bridge
// flag and route help through the launcher, and what the mail library
// binds.
#pragma once

#include "clients/common/events/alert_mail.h"
#include "clients/common/link/host_bridge.h"
#include "clients/host/shell/client_app.h"
#include "clients/platform/help.h"

namespace host {

// ".kiv_w2l" and ".kiv_l2w" in the working directory (the launcher's
// per-user directory); at most 5 s for the launcher to open its end, 10 s
// for a reply header, 1 s for its payload.
common::BridgeConfig KivBridgeConfig();

// OpenHostBridge (the start-up step): opens the process's bridge; when it
// opened, sets the bridge flag and makes router (when given) hand every
// help request to the launcher. Returns 0, or -1 at once when a FIFO is
// missing or not a FIFO, or after 5 s without a launcher (the flag stays
// clear). config: the FIFOs and time limits (KivBridgeConfig's by default).
int OpenHostBridge(CClientApp &app, plat::HelpRouter *router, const common::BridgeConfig &config = KivBridgeConfig());
// CloseHostBridge (the closing step): closes the bridge and gives help
// back to the router. The flag keeps its value. Returns 0.
int CloseHostBridge(CClientApp &app, plat::HelpRouter *router);

// What kiv2cl's mail library binds: the data folder, "kiv2cl", the brand's
// alert prefix.
common::MailSetup KivMailSetup(const std::string &alert_prefix);

} // namespace host
