// Commands of dual-active pairs and of the controller's own life cycle:
// reset, killing and relinquishing the partner (new interface, and old 81
// and 83). Their effects run on the simulated clock (partner.h).
#include "sim/commands.h"
#include "sim/operations.h"
#include "sim/partner.h"

namespace sim {

namespace {

constexpr uint32_t kEventReset = 0x185, kEventRelinquished = 0x1A4, kEventPartnerDisabled = 0x1A7;

uint8_t partnerState(const Unit &u) { return uint8_t(reportedPartnerStatus(u) >> 8); }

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
    {CommandKind::NewInterface, 144, "VQRCIOCTL_RESETDEVICE", resetDevice},
    {CommandKind::NewInterface, 168, "VQRCIOCTL_KILLPARTNER", killPartner},
    {CommandKind::NewInterface, 169, "VQRCIOCTL_RELINQUISHCONTROLLER", relinquishController},
    {CommandKind::OldInterface, 81, "kill partner", killPartner},
    {CommandKind::OldInterface, 83, "relinquish controller", relinquishController},
};

} // namespace

std::span<const CommandRow> partnerCommands() { return kRows; }

} // namespace sim
