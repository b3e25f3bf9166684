// The display kind of a physical disk from its state code: which of the
// controller view's device-state pictures and names it gets.
#pragma once

#include <cstdint>

namespace host {

class CServerConnection;

enum DeviceDisplayKind : int {
  kDisplayOnline = 0,
  kDisplayUnconfigured = 1,
  kDisplayHotSpare = 2,
  kDisplayOffline = 3,
  kDisplayAddingCapacity = 4,
  kDisplayRebuilding = 5,
  kDisplayInRebuild = 6,
  kDisplayUnavailable = 7,
  kDisplayRebuildFailed = 8,
  kDisplayCritical = 9,
};

// GetDeviceDisplayKind: by the controller's interface. New interface: 8
// Offline and 12 Rebuild Failed; otherwise the state without bit 2 gives
// 1 Online, 3 Rebuilding, 9 Critical, 24 Offline, 33 and 97 Hot Spare.
// Old interface: 0 Offline, 2 Rebuilding, 3 Online, 16 Hot Spare, 130
// Unavailable. Any other state is Unconfigured.
int GetDeviceDisplayKind(uint8_t state, bool new_interface);
// The same for the controller a connection describes: its new-interface flag.
int GetDeviceDisplayKind(uint8_t state, const CServerConnection &link);

} // namespace host
