// The configuration commit's requests around the write: what the
// controller runs with (its host-port topology, its stripe size), the
// device walk after the write, the initialisations of the new logical
// drives, and whether the controller's I/O moves.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "clients/platform/clock.h"
#include "clients/san/engine/config_model.h"
#include "clients/san/link/controller_description.h"

namespace san {

class CServerConnection;

// ReadTopologyBits: bits 4-6 of the controller's host-port topology: on
// the new interface byte 13 of its parameter block, on older controllers
// byte 36 of the 64-byte parameter record the engine read (old_record);
// none when the read fails or there is no record.
std::optional<uint8_t> ReadTopologyBits(CServerConnection &link, uint8_t controller,
                                        const std::array<uint8_t, 64> *old_record);

// ReadAppliedStripeSize: logical drive 0's stripe size in KB (its
// parameter block's byte 6, a size code); 0 when it cannot be read.
uint32_t ReadAppliedStripeSize(CServerConnection &link, uint8_t controller);

// CheckDevicesAfterCommit: each channel and target's device information
// compared with the device table's; a slot that answers the same way
// (both present or both absent) marks a rescan, and a marked walk ends in
// one device scan. Failed requests are skipped.
void CheckDevicesAfterCommit(CServerConnection &link, const ControllerDescription &description, uint8_t controller);

// StartMarkedInitializations: the initialisation of every planned logical
// drive in use that asks for one. Returns the starts the server accepted;
// the first refusal shows "Error returned by the server. Error code :
// %#x." once.
int StartMarkedInitializations(CServerConnection &link, const LogicalDriveTable &planned, uint8_t controller);

// IsIoActive: 1 when the controller's read or write counter (bytes 8 and
// 16 of the statistics data) moves within a second, else 0 (also when a
// read fails).
int IsIoActive(CServerConnection &link, uint8_t controller, plat::Clock &clock);

} // namespace san
