// Environment status of a unit's enclosures and the parameter pages that
// change it (sim/env_pages.cpp describes the layout).
#pragma once

#include "sim/model.h"

#include <cstdint>
#include <span>
#include <vector>

namespace sim {

// GETENVSTATUS: kind 0xFF (or 0) answers all seven pages in code order,
// 1-7 that page alone, any other kind no page. A unit's "env_status" store, when
// set, is answered as it stands.
std::vector<uint8_t> envStatusPage(const Unit &unit, uint8_t kind);
// SETENVPARMS: pages of temperature thresholds (code 3, bytes 3-6 of the
// probe records) and alarm settings (code 4, bit 4 enables), as many as
// byte 0 counts. 0, or a native status; nothing changes on a refusal.
uint16_t setEnvParameters(Unit &unit, std::span<const uint8_t> data);

} // namespace sim
