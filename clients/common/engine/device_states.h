// Physical-device states of new-interface controllers in the older
// interface's coding, as the views and the configuration model read them.
#pragma once

#include <cstdint>

namespace common {

// The state masked with 0xFB, then 1 (online) -> 3, 3 (rebuilding) -> 2,
// 8 (dead) -> 0, 33 (hot spare) -> 16; anything else -> 4 (unconfigured).
constexpr uint8_t ConvertDeviceStateToLegacy(uint8_t state) {
  switch (state & 0xFB) {
  case 1: return 3;
  case 3: return 2;
  case 8: return 0;
  case 33: return 16;
  default: return 4;
  }
}

// A disk its controller keeps in no configuration: the device record's
// configured flag is clear, or, in the new interface's state coding, the
// state with bit 2 cleared is 0 (that interface reports its free disks as
// configured in state 0, which a mapping to the older coding reads as dead).
constexpr bool InNoConfiguration(uint8_t state, bool configured, bool new_interface) {
  return !configured || (new_interface && (state & 0xFB) == 0);
}

} // namespace common
