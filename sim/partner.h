// The partner status of a dual-active pair over simulated time: what the
// controllers report at offset 532 of their information, and how kill,
// relinquish, reset and the control tool move it.
#pragma once

#include "sim/model.h"

#include <cstdint>

namespace sim {

// Partner states (bits 8-15 of the status word) and the statuses the
// commands lead to.
namespace partner {
inline constexpr uint32_t kNone = 0x000, kBooting = 0x100, kActive = 0x200, kFailed = 0x300, kKilled = 0x30C,
                          kRemoved = 0x400, kInserted = 0x500;
// How long the controllers take, in simulated milliseconds.
inline constexpr uint64_t kKillMs = 3000;            // until the killed partner stops answering
inline constexpr uint64_t kRelinquishBootMs = 15000; // until the relinquished partner boots
inline constexpr uint64_t kRelinquishActiveMs = 45000;
inline constexpr uint64_t kResetActiveMs = 45000;    // a reset pair is active again
inline constexpr uint64_t kShutdownMs = 1500;        // a controlled shutdown completes
} // namespace partner

// The status word the unit's controllers report.
uint32_t reportedPartnerStatus(const Unit &unit);

// Sets the status word from now on (and drops coming changes); frozen
// keeps it through kill, relinquish and reset.
void setPartnerStatus(Unit &unit, uint32_t status, bool frozen);
// Lets the status move again (it stays where it is).
void releasePartnerStatus(Unit &unit);
// Adds a coming change; steps stay in time order.
void schedulePartner(Unit &unit, const PartnerStep &step);

// Both controllers of a pair restart: the controllers' own coming changes
// are dropped, the partner reports booting from nowMs and the pair is
// active again, every member answering, kResetActiveMs later.
void restartPair(Unit &unit, uint64_t nowMs);

// Applies the changes due by nowMs. True when anything changed.
bool advancePartner(Unit &unit, uint64_t nowMs);

} // namespace sim
