// Enclosures: telling an enclosure device's kind from its inquiry data,
// reading its configuration, the failed-unit tests of its fan and power
// words, and the monitor's environment-status scan of external controllers.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "driver/cmd_desc.h"
#include "driver/ctl_entry.h"
#include "protocol/devtable_records.h"

namespace kiv {

// Firmware numbers (major x 256 + minor) above this get the environment
// status command.
inline constexpr uint16_t kEnvStatusFirmware = 1122;

// The kind of an enclosure device (SCSI type 3 or 13): 1 for product id
// "CR6-RAID", 2 for one matching "SCR??1?", 3 for "SAF-TE" at inquiry byte
// 44, else 0. `inquiry44` is inquiry bytes 44-49.
uint8_t enclosure_kind(const proto::InquiryId &id, std::span<const uint8_t> inquiry44);

// The configuration of an enclosure at (channel, target, lun) of the
// controller: fans, supplies, sensors, slots, door lock, alarm. Kind 1 is
// fixed (2 fans, 3 supplies, 6 slots); kinds 2 and 3 are asked through the
// controller's SCSI pass-through, and stay 0 when that fails (internal
// controllers refuse every CDB). Never call it holding the driver lock.
std::array<uint8_t, 6> enclosure_config(CtlEntry &ctl, uint8_t kind, uint8_t channel, uint8_t target, uint8_t lun);

// `kiv_findfailedFan` / `kiv_findfailedPSU`: 1 when a unit has failed.
// Kinds 2 and 3 keep two bits per unit (2: failed); others any set bit.
uint32_t kiv_findfailedFan(uint32_t status, uint8_t units, uint8_t kind);
uint32_t kiv_findfailedPSU(uint32_t status, uint8_t units, uint8_t kind);

// `kiv_gesscan_start`: the enclosure scan of a monitor pass: every external
// controller (types 98-109) whose firmware number is above 1122 gets
// VQRCIOCTL_GETENVSTATUS (215), one at a time on the descriptor; the reply
// is not read. A command that cannot be sent ends the scan.
void kiv_gesscan_start(CmdDesc &d);

} // namespace kiv
