// What a unit's controllers do over simulated time beside its devices: the
// partner status a dual-active pair reports and its coming changes, the
// controlled shutdown, and background patrol read. Moved by the commands of
// cmd_partner.cpp and cmd_controller.cpp and by the control tool
// (partner.h). Kept in memory only: a restarted host starts from the
// scenario's pair state.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

namespace sim {

// A coming change of the partner status.
struct PartnerStep {
  uint64_t atMs = 0;
  uint32_t status = 0;      // the partner status word from then on
  int failSlot = -1;        // the pair member that stops answering then
  bool restoreAll = false;  // every member answers again then
  uint32_t event = 0;       // event logged then (0: none)
  // Steps of the control tool: they apply also to a frozen status, may
  // keep the status as it is then, and may freeze it.
  bool fromTool = false, keepStatus = false, freeze = false;
};

struct UnitRuntime {
  // Partner status word (bits 8-15 state, 0-7 reason) set by a command or
  // the control tool; without it (or once the members' failed flags have
  // changed behind it) the status follows the members: 0x200 both working,
  // 0x300 one failed, 0 for a controller without partner.
  std::optional<uint32_t> partnerStatus;
  uint8_t failedMaskWhenSet = 0;  // bit per slot
  bool frozen = false;            // the status stays; kill, relinquish and reset change nothing
  std::deque<PartnerStep> steps;  // in time order

  bool shutdown = false;          // a controlled shutdown is in force
  uint64_t shutdownDoneMs = 0;    // when the controllers have shut down

  bool patrolRunning = false;
  bool patrolOnce = false;        // one pass only
  uint64_t patrolStartMs = 0;
  uint32_t patrolPasses = 0;      // passes completed before the current start
};

} // namespace sim
