// The two default maps of controllers that take the older 32-byte LUN map
// (LunMap32): every logical drive 0-7 on all four ports at its own LUN, or
// the even drives on controller 0 port 0 and the odd ones on controller 1
// port 1, drives 2k and 2k + 1 at LUN k.
#pragma once

#include "clients/san/engine/lun_map_image.h"

namespace san {

constexpr LunMap32 DefaultLunMap32(bool restricted) {
  LunMap32 map{};
  for (size_t d = 0; d < kLunMap32Drives; ++d) {
    if (!restricted) {
      for (size_t p = 0; p < kLunMapPorts; ++p) map[d * kLunMapPorts + p] = uint8_t(0x80 >> d);
    } else {
      const size_t port = d % 2 ? 3 : 0; // C1P1 : C0P0
      map[d * kLunMapPorts + port] = uint8_t(0x80 >> (d / 2));
    }
  }
  return map;
}

} // namespace san
