// What happens to a unit's devices and logical drives: drive failures, pulls
// and inserts, events, and the long operations that run on the simulated
// clock and end with state changes and events.
#pragma once

#include "sim/model.h"

namespace sim {

// Event codes the model raises.
namespace ev {
inline constexpr uint32_t kPhysPfa = 4, kPhysAutoRebuildStart = 5, kPhysManualRebuildStart = 6, kPhysRebuildDone = 7,
                          kPhysDead = 12, kPhysFound = 13, kPhysGone = 14;
inline constexpr uint32_t kLdCheckDone = 129, kLdOffline = 134, kLdCritical = 135, kLdOnline = 136,
                          kLdAutoRebuildStart = 137, kLdRebuildDone = 139, kLdInitDone = 145, kLdInitCanceled = 146,
                          kLdExpandDone = 151, kLdBgInitStopped = 177, kLdBgInitDone = 181;
inline constexpr uint32_t kCtlOnline = 397, kCtlOffline = 398;
}

// The address a logical drive's events carry: its number in the LUN byte.
inline Address driveAddress(const LogicalDrive &d) { return Address{0, 0, uint8_t(d.number)}; }

// The member that logs a change made by the tool or by time: slot 0, or
// the member still working.
Controller *logger(Unit &unit);

// Adds an event to a controller's log at simulated time nowMs.
void logEvent(Controller &c, uint32_t code, Address addr, uint64_t nowMs, uint32_t detailWord = 0,
              const std::array<uint8_t, 16> &sense = {});

// Ends the operations of the unit that are due by nowMs, in time order, each
// with its state changes and events stamped with its own end time: a
// consistency check ends with 129, an initialisation with 145, a background
// initialisation with 181, an expansion with 151 and a rebuild with 7 and
// 139 (and 136 when the drive is whole again). Returns true when anything
// changed.
bool advance(Unit &unit, const Rates &rates, uint64_t nowMs);

// The failure cause a drive that stops answering leaves (0x42, selection
// time-outs).
inline constexpr uint8_t kCauseSelectionTimeout = 0x42;
// Drive failures: the device goes dead (a pull also makes it absent); each
// logical drive on it goes critical or offline, and a hot spare large
// enough takes the failed member's place and starts rebuilding.
void failDrive(Unit &unit, Device &device, const Rates &rates, uint64_t nowMs, Controller &by);
void pullDrive(Unit &unit, Device &device, const Rates &rates, uint64_t nowMs, Controller &by);
// An inserted drive comes back; a dead member of a critical logical drive
// is rebuilt.
void insertDrive(Unit &unit, Device &device, const Rates &rates, uint64_t nowMs, Controller &by);

// Blocks done by an operation at nowMs, of the logical drive's size.
uint32_t operationPosition(const LogicalDrive &drive, uint64_t nowMs);

} // namespace sim
