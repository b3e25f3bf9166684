// The server link's message texts, as the user sees them. The "%#x" ones
// are formatted as C's printf does (0x prefix, lower case; "0" for 0).
#pragma once

#include "clients/common/link/link_texts.h"

namespace san::texts {

using common::texts::kCommandMismatch;
using common::texts::kCommunicationError;
using common::texts::kConnectError;
using common::texts::kFirmwareError;
inline constexpr char kServerError[] = "Error returned by the server. Error code : %#x.";
inline constexpr char kOverTemperature[] = "Over Temperature Shutdown status is in effect";
inline constexpr char kDiscoveryStarted[] =
    "An Enclosure Discovery operation\nin progress. Please await event\nnotification.";

} // namespace san::texts
