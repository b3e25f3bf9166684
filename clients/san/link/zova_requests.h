// The migration pages' request to the controller: the selected drives
// started, then old command 42 with the mode's record (a migration's 73
// bytes, a clone's 44, a move's first 24).
#pragma once

#include <cstdint>

#include "clients/san/engine/engine_types.h"
#include "clients/san/engine/online_expansion.h"

namespace san {

class CServerConnection;

inline constexpr uint8_t kOpOnlineExpansion = 42;
inline constexpr uint8_t kStartForZova = 255; // StartDeviceCmd's state for a drive joining an expansion

// SendZovaRequest: mode kWizardMigration, kWizardClone or kWizardMoveArray;
// the selected logical drives (at most 16) and devices (at most 8, in slot
// order; slot = channel x targets_per_channel + target). Returns 0 when the
// controller took the request; 1 when a drive did not start (after "Start
// device failed, can not continue.\n\nChannel: %d, Target: %d"; nothing is
// sent, drives started before stay started); otherwise the refusal (-2 or
// the controller's status) after "Error returned by the server. Error code
// : %#x.".
int SendZovaRequest(CServerConnection &link, uint8_t controller, int mode, const ZovaSelection &selection,
                    int targets_per_channel);

} // namespace san
