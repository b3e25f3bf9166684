// The host link's message texts, as the user sees them. The "%#x" ones are
// formatted as C's printf does (0x prefix, lower case; "0" for 0).
#pragma once

#include "clients/common/link/link_texts.h"

namespace host::texts {

using common::texts::kCommandMismatch;
using common::texts::kCommunicationError;
using common::texts::kConnectError;
using common::texts::kFirmwareError;
inline constexpr char kServerError[] = "Error returned by Kiv server. Error code : %#x.";
inline constexpr char kLockedByAnother[] = "Controller has been locked by another client program.";
inline constexpr char kSpareNeedsArray[] = "Unable to create a spare until an array is created.";
inline constexpr char kCreateConfigurationFailed[] =
    "Error in creating the new configuration.\nConfiguration save cannot be completed.";

} // namespace host::texts
