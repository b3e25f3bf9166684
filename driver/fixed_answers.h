// Operations that exist only to answer a fixed status on this platform:
// host-bus-adapter paths and the pass-through the daemon does not support.
#pragma once

#include "protocol/status.h"

namespace kiv {

// Physical device statistics of a host-adapter controller: 0xF229.
inline uint32_t hba_devstats() { return proto::status::kHbaDevStatsNotImpl; }
// Device scan of a host-adapter controller: 0xF22A.
inline uint32_t hba_devscan() { return proto::status::kHbaDevScanNotImpl; }
// QRCIOC_HBAIOCTL: 0xF22B.
inline uint32_t hba_ioctl() { return proto::status::kHbaIoctlNotImpl; }
// Event check of a host-adapter controller in the monitor pass: 0xF22E.
inline uint32_t hba_eventcheck() { return proto::status::kHbaEventCheckNotImpl; }
// Statistics reset of a device on a host-adapter controller: 0xF22F.
inline uint32_t hba_statreset() { return proto::status::kHbaStatResetNotImpl; }
// Device inquiry of a host-adapter controller: 0xF230.
inline uint32_t hba_inquiry() { return proto::status::kHbaInquiryNotImpl; }

} // namespace kiv
