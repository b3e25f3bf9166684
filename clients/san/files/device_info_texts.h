// Texts the device and controller information dialogs and the
// configuration report share.
#pragma once

#include <string>

#include "clients/common/engine/device_texts.h"

namespace san {

// Bus and memory kinds, transfer rates, bus widths and failure causes are
// read as kiv2cl reads them.
using common::BusTypeName;
using common::FailureCauseNames;
using common::FormatBusWidth;
using common::FormatFailureCause;
using common::InquiryBusWidth;
using common::MemoryTypeName;
using common::NegotiatedTransferRate;
using common::TransferRateMHz;

// The controller types whose drives sit on a fibre loop.
bool IsFibreControllerType(int controller_type);

// 0 "Disk", 1 "Tape", 3 "Processor", 5 "CDROM", 199 or 204 "Host" ("" when
// the connection's controller kind is 3), anything else "Others".
std::string DeviceTypeName(uint8_t type, int controller_kind);

// FormatTransferSpeed: "<rate>MHz" for a non-zero rate; for 0, "100 MHz"
// on a fibre controller (type code 103, 106, 107, 108 or 109), else "ASYNC".
std::string FormatTransferSpeed(int rate_mhz, int controller_type);

} // namespace san
