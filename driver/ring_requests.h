// Handlers of the requests served from the event, bad-block and
// request-sense rings (the count requests are the dispatcher's own). Each
// returns its status (see dispatcher.h); a refused request writes nothing
// into the record but its status.
#pragma once

#include <cstdint>

#include "driver/dispatcher.h"

namespace kiv {

uint32_t h_get_event(Request &req);      // 0, 0xF082 (event not held)
uint32_t h_get_event_wait(Request &req); // 0, 0xF082 (still not held after the wait)
uint32_t h_get_badblock(Request &req);   // 0, 0xF082
uint32_t h_get_reqsense(Request &req);   // 0, 0xF082

} // namespace kiv
