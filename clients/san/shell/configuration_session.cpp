/*
 * Prepares the engine for one controller in a fixed order: firmware level and family first, then
 * the wizard's leftovers from earlier planning, then the engine start.
 */
#include "clients/san/shell/configuration_session.h"

#include "clients/san/engine/config_engine.h"
#include "clients/san/engine/engine_types.h"
#include "clients/san/engine/wizard_modes.h"
#include "clients/san/link/server_connection.h"

namespace san {

void StartConfigurationSession(ConfigEngine &engine, const CServerConnection &link, int controller) {
  engine.SetCurrentController(uint16_t(link.m_FirmwareNumber), uint8_t(link.m_Family));
  engine.Wizard().expand.chosen_array = kNoArray;
  ForgetSessionEdits(engine.Wizard());
  engine.InitConfigurationEngine(uint8_t(controller));
}

} // namespace san
