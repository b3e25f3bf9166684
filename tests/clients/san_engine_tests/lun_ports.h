// The four port entries of a LUN map, in the order the map keeps them:
// controller 0 port 0, controller 0 port 1, controller 1 port 0, controller 1 port 1.
#pragma once

namespace enginetest {

enum LunPort : int { C0P0, C0P1, C1P0, C1P1 };

} // namespace enginetest
