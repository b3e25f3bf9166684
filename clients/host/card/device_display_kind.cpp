/*
 * Turns a disk's raw state code into a display kind through one of two separate tables, chosen by
 * the controller's interface, because the same code can mean different things: 3 is Rebuilding on
 * the new interface and Online on the old.
 */
#include "clients/host/card/device_display_kind.h"

#include "clients/host/link/server_connection.h"

namespace host {

int GetDeviceDisplayKind(uint8_t state, bool new_interface) {
  if (new_interface) {
    // 8 and 12 are told apart before bit 2 is dropped.
    if (state == 8) return kDisplayOffline;
    if (state == 12) return kDisplayRebuildFailed;
    // Dropping bit 2 lets state 7 count as 3.
    switch (state & ~0x04) {
    case 1: return kDisplayOnline;
    case 3: return kDisplayRebuilding;
    case 9: return kDisplayCritical;
    case 24: return kDisplayOffline;
    case 33:
    case 97: return kDisplayHotSpare;
    default: return kDisplayUnconfigured;
    }
  }
  switch (state) {
  case 0: return kDisplayOffline;
  case 2: return kDisplayRebuilding;
  case 3: return kDisplayOnline;
  case 16: return kDisplayHotSpare;
  case 130: return kDisplayUnavailable;
  default: return kDisplayUnconfigured;
  }
}

int GetDeviceDisplayKind(uint8_t state, const CServerConnection &link) {
  return GetDeviceDisplayKind(state, link.m_NewInterface != 0);
}

} // namespace host
