// Texts the device information dialogs and the configuration report share.
#pragma once

#include <string>

namespace san {

// FormatTransferSpeed: "<rate>MHz" for a non-zero rate; for 0, "100 MHz"
// on a fibre controller (type code 103, 106, 107, 108 or 109), else "ASYNC".
std::string FormatTransferSpeed(int rate_mhz, int controller_type);

} // namespace san
