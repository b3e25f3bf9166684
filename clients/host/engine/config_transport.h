// The engine's new-interface configuration exchange through the
// connection: a read fills the connection's tables from the controller and
// the engine's model from them; a write runs the connection's
// configuration writes under the controller lock, with what the engine and
// the wizard hold (MakeConfigWriteContext).
#pragma once

#include "clients/host/engine/config_engine.h"
#include "clients/host/link/config_write_context.h"

namespace host {

class CServerConnection;
struct WizardRecord;

// The write's view of the engine (its current configuration group) and of
// the wizard.
ConfigWriteContext MakeConfigWriteContext(const ConfigEngine &engine, const WizardRecord &wizard);

class ConnectionConfigTransport : public NewConfigTransport {
public:
  ConnectionConfigTransport(CServerConnection &connection, const ConfigEngine &engine, const WizardRecord &wizard)
      : connection_(connection), engine_(engine), wizard_(wizard) {}

  // The read's status (nothing filled on a failure), else 0.
  int FillConfigModel(ConfigModel &model) override;
  int FillConfigModelEx(ConfigModel &model, int group) override;
  // From the connection's tables as its last read left them: 0.
  int FillConfigModelFromLastRead(ConfigModel &model, int group) override;
  // -1 when the lock is refused (nothing sent), else the write's result.
  // Runs under the caller's lock when it holds one.
  int ApplyConfigurationOperation(const ConfigModel &model, int flag) override;

private:
  CServerConnection &connection_;
  const ConfigEngine &engine_;
  const WizardRecord &wizard_;
};

} // namespace host
