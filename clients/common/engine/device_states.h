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

} // namespace common
