// Commands of dual-active pairs and of the controller's own life cycle:
// subsystem data (the controlled shutdown and slot data), reset, killing
// and relinquishing the partner. Their effects run on the simulated clock
// (partner.h).
#include "sim/commands.h"
#include "sim/operations.h"
#include "sim/partner.h"

#include <string>

namespace sim {

namespace {

// Subsystem data kinds (mailbox byte 22).
constexpr uint8_t kShutdownStatus = 0x21, kShutdownControl = 0x22, kSlotData = 0x12;
constexpr uint32_t kEventReset = 0x185, kEventRelinquished = 0x1A4, kEventPartnerDisabled = 0x1A7;

uint8_t partnerState(const Unit &u) { return uint8_t(reportedPartnerStatus(u) >> 8); }

void getSubsystemData(CommandContext &c) {
  if (c.mailbox[22] != kShutdownStatus) {
    c.status = st::kBadParameter;
    return;
  }
  const UnitRuntime &r = c.unit.runtime;
  // Byte 0: a shutdown is in force; byte 1: the controllers have shut down.
  c.dataIn = {uint8_t(r.shutdown), uint8_t(r.shutdown && c.nowMs >= r.shutdownDoneMs), 0, 0};
}

void setSubsystemData(CommandContext &c) {
  UnitRuntime &r = c.unit.runtime;
  uint8_t value = c.mailbox[23];
  if (c.mailbox[22] == kShutdownControl && (value == 1 || value == 2)) {
    r.shutdown = value == 1;
    r.shutdownDoneMs = c.nowMs + partner::kShutdownMs;
  } else if (c.mailbox[22] == kSlotData) {
    c.unit.stores["slot_data_" + c.controller.id] = {value};
    c.changed = true;
  } else {
    c.status = st::kBadParameter;
  }
}

// Both controllers of a pair restart; the partner reports booting until
// the pair is active again.
void resetDevice(CommandContext &c) {
  Unit &u = c.unit;
  u.runtime.shutdown = false;
  logEvent(c.controller, kEventReset, Address{}, c.nowMs);
  c.changed = true;
  if (!u.isPair() || u.runtime.frozen) return;
  restartPair(u, c.nowMs);
}

void killPartner(CommandContext &c) {
  Unit &u = c.unit;
  if (!u.isPair() || partnerState(u) != partner::kActive >> 8) {
    c.status = st::kBadParameter;
    return;
  }
  if (u.runtime.frozen) return;
  int partnerSlot = c.controller.slot == 0 ? 1 : 0;
  schedulePartner(u, PartnerStep{c.nowMs + partner::kKillMs, partner::kKilled, partnerSlot, false,
                                 kEventPartnerDisabled});
}

void relinquishController(CommandContext &c) {
  Unit &u = c.unit;
  uint8_t state = partnerState(u);
  if (!u.isPair() || (state != partner::kFailed >> 8 && state != partner::kInserted >> 8)) {
    c.status = st::kBadParameter;
    return;
  }
  if (u.runtime.frozen) return;
  schedulePartner(u, PartnerStep{c.nowMs + partner::kRelinquishBootMs, partner::kBooting, -1, false, 0});
  schedulePartner(u, PartnerStep{c.nowMs + partner::kRelinquishActiveMs, partner::kActive, -1, true,
                                 kEventRelinquished});
}

constexpr CommandRow kRows[] = {
    {CommandKind::NewInterface, 112, "VQRCIOCTL_GET_SUBSYSTEM_DATA", getSubsystemData},
    {CommandKind::NewInterface, 113, "VQRCIOCTL_SET_SUBSYSTEM_DATA", setSubsystemData},
    {CommandKind::NewInterface, 144, "VQRCIOCTL_RESETDEVICE", resetDevice},
    {CommandKind::NewInterface, 168, "VQRCIOCTL_KILLPARTNER", killPartner},
    {CommandKind::NewInterface, 169, "VQRCIOCTL_RELINQUISHCONTROLLER", relinquishController},
};

} // namespace

std::span<const CommandRow> partnerCommands() { return kRows; }

} // namespace sim
