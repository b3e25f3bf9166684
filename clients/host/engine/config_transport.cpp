/*
 * Carries configurations between the engine's model and the controller through the connection. The
 * fill calls read the controller first, except the one that reuses the last read, and then copy
 * the connection's tables into the model. A write gathers the engine's and wizard's current values
 * into a context and runs under the controller lock.
 */
#include "clients/host/engine/config_transport.h"

#include "clients/host/link/server_connection.h"
#include "clients/host/engine/wizard_record.h"

namespace host {

ConfigWriteContext MakeConfigWriteContext(const ConfigEngine &engine, const WizardRecord &wizard) {
  ConfigWriteContext context;
  context.wizard_mode = wizard.mode;
  context.drives_before = engine.pages.first_new_drive;
  context.engine_drive_count = engine.pages.logical_drive_count;
  // Capped so that a larger count cannot run past the model's drive rows.
  const uint32_t deleted = std::min<uint32_t>(engine.pages.deleted_count, uint32_t(kModelDrives));
  context.deleted.assign(engine.pages.deleted.begin(), engine.pages.deleted.begin() + deleted);
  // Slot 0 of the spare list holds the count, so the spares themselves start at 1.
  const uint32_t spares = std::min<uint32_t>(engine.spares[0], uint32_t(kMaxSpares));
  for (uint32_t i = 1; i <= spares; ++i)
    context.spares.push_back(SpareRequest{engine.spares[i], engine.spare_scope[i] == kSpareGlobal});
  context.plan = engine.ld_plan;
  context.write_back_found = wizard.write_back_found != 0;
  context.targets_per_channel = uint32_t(engine.TargetsPerChannel());
  for (const PhysicalDeviceEntry &device : engine.Devices()) context.usable_sizes.push_back(device.size);
  return context;
}

int ConnectionConfigTransport::FillConfigModel(ConfigModel &model) {
  // Returning here leaves the model as the caller passed it.
  if (const int status = connection_.ReadConfiguration(engine_.EngineController()); status != 0) return status;
  connection_.FillConfigModel(model);
  return 0;
}

int ConnectionConfigTransport::FillConfigModelEx(ConfigModel &model, int group) {
  if (const int status = connection_.ReadConfiguration(engine_.EngineController()); status != 0) return status;
  connection_.FillConfigModelEx(model, uint16_t(group));
  return 0;
}

int ConnectionConfigTransport::FillConfigModelFromLastRead(ConfigModel &model, int group) {
  // A negative group asks for the fill without a group number.
  if (group < 0)
    connection_.FillConfigModel(model);
  else
    connection_.FillConfigModelEx(model, uint16_t(group));
  return 0;
}

int ConnectionConfigTransport::ApplyConfigurationOperation(const ConfigModel &model, int flag) {
  // A caller that holds the lock already (the file's applier) keeps it.
  const bool take = connection_.m_LockHeld == 0;
  if (take && !connection_.LockController(1)) return -1;
  const int result = connection_.ApplyConfigurationOperation(model, flag, MakeConfigWriteContext(engine_, wizard_));
  // Released only if taken here; otherwise the caller's lock would end before its work does.
  if (take) connection_.UnlockController(1);
  return result;
}

} // namespace host
