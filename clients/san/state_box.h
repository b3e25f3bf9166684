// DrawStateBox: the square state light that the controller combo, the
// Global Status view's class plates and other windows draw (one drawing
// for both clients).
#pragma once

#include "clients/common/shell/state_box.h"

namespace san {

using common::DrawStateBox;

} // namespace san
