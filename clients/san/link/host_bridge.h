// rukcl's launcher bridge and mail set-up: the FIFO names and time limits
// of the SAN client, and the start-up and closing steps that set the
// bridge flag and route help through the launcher.
#pragma once

#include "clients/common/events/alert_mail.h"
#include "clients/common/link/host_bridge.h"
#include "clients/platform/help.h"
#include "clients/san/link/client_context.h"

namespace san {

// ".ruk_w2l" and ".ruk_l2w" in the working directory (the launcher's
// per-user directory); 10 s for a reply header, 1 s for its payload.
common::BridgeConfig RukBridgeConfig();

// The start-up step: opens the process's bridge. When it opened, sets the
// bridge flag and makes router (when given) hand every help request to
// common::ShowHostHelp. Returns 0, or -1 (the client was not started by
// its launcher; the flag stays clear).
// config: where the FIFOs are (tests give their own).
int OpenHostBridge(ClientContext &context, plat::HelpRouter *router,
                   const common::BridgeConfig &config = RukBridgeConfig());
// The closing step: closes the bridge and gives help back to the router.
// The flag keeps its value (it never changes after start-up). Returns 0.
int CloseHostBridge(ClientContext &context, plat::HelpRouter *router);

// What rukcl's mail library binds: the data folder, "rukcl", the alert prefix.
common::MailSetup RukMailSetup(const ClientContext &context);

} // namespace san
