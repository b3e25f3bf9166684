// Controller discovery: once per daemon life (until a user rescan clears
// its done flags) the platform layer's bus scan finds the raw controllers,
// and every one that answers its information read gets a controller entry:
// internal controllers (transfer path 0) first, in raw order, then the
// external ones of types 98-109. The dispatcher's entry points
// (controller_discovery, clear_external_discovery_done) are declared in
// standins.h.
#pragma once

#include <cstdint>

namespace kiv {

// `kiv_setcontrollers`: the one-time discovery; `force` goes to the bus
// scan as its rescan argument. One caller discovers, concurrent callers
// wait for it. 0.
uint32_t kiv_setcontrollers(bool force);

// `kiv_qrc_setcontrollers`: internal discovery. 0, or 0xF1A5 when no
// descriptor can be had.
uint32_t kiv_qrc_setcontrollers();
// `kiv_s2s_setcontrollers`: external discovery, then the partners'
// controller numbers and the dual-controller statuses in raw order. 0, or
// 0xF1A8 when no descriptor can be had.
uint32_t kiv_s2s_setcontrollers();

// The external bus scan alone (`psBusScan` (2, rescan)); nothing calls it.
// 0.
uint32_t kiv_s2s_busscan(bool rescan);

// Clears both done flags, so the next discovery runs again (the user
// rescan).
void clear_discovery_done();

// Whether raw controller n was found internal by the last discovery.
bool raw_found_internal(uint32_t n);

} // namespace kiv
