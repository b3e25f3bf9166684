// The start of a configuration session on a given link.
#pragma once

namespace san {

class ConfigEngine;
class CServerConnection;

// StartConfigurationSession: the engine's firmware level and family taken
// from link, the wizard's planned operation cleared (kNoArray) and the engine
// started for controller: the steps of CClientApp::BeginConfigurationSession,
// on any link. Returns nothing: the session start ignores the engine's status.
void StartConfigurationSession(ConfigEngine &engine, const CServerConnection &link, int controller);

} // namespace san
