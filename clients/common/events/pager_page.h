// One page to a pager recipient through the serial alert channel, as both
// clients send it: the modem set-up, the dialled page with its message
// and the hang-up, each ended by a carriage return and followed by its
// wait (1, 18 and 5 seconds on the channel's clock).
#pragma once

#include <string>

#include "clients/common/events/alert_entries.h"

namespace common {

// SendPagerMessage: nothing for a disabled recipient or one without a
// number. The port must be open (OpenCommPort answered 1); the caller
// holds it open for the whole page. False when a write did not go out
// whole (the line closed or stalled).
bool SendPagerMessage(const CPagerRecipient &recipient, const std::string &message);

} // namespace common
