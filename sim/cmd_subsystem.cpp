// Subsystem data, read (sub-opcode 112, old 0x70) and set (113, old 0x71)
// by kind: the battery (16) and its actions (18, which also carries the
// slot data of a pair member), the controlled shutdown (33, 34).
#include "sim/commands.h"
#include "sim/partner.h"

#include "protocol/bytes.h"

#include <string>

namespace sim {

namespace {

constexpr uint8_t kBattery = 16, kBatteryAction = 18, kShutdownStatus = 33, kShutdownControl = 34;
// Battery actions and the status bits they set: 4 reconditioning, 5
// discharging, 6 fast charging. Bits 0 and 1 (never reconditioned,
// reconditioning needed) clear when a reconditioning completes.
constexpr uint8_t kRecondition = 1, kDischarge = 2, kStopBattery = 3, kFastCharge = 4;
constexpr uint8_t kReconditioning = 0x10, kDischarging = 0x20, kFastCharging = 0x40;
constexpr uint8_t kBatteryActivity = kReconditioning | kDischarging | kFastCharging;
constexpr uint8_t kReconditionMarks = 0x03;
// How long an action runs in simulated time.
constexpr uint64_t kBatteryActionMs = 60000;
// The older interface's subsystem replies are 12 bytes long.
constexpr size_t kOldSubsystemReply = 12;

// An action started by a command ends when its time is over; flags a
// scenario gives stay as they are, so a battery reads as the scenario says.
void settleBattery(Battery &b, uint64_t nowMs) {
  if (b.actionEndsMs == 0 || nowMs < b.actionEndsMs) return;
  b.actionEndsMs = 0;
  if (b.status & kReconditioning) b.status = uint8_t(b.status & ~kReconditionMarks);
  if (b.status & (kReconditioning | kFastCharging)) b.chargePercent = 100;
  b.status = uint8_t(b.status & ~kBatteryActivity);
}

// Battery data, 12 bytes: u16 current, maximum and threshold power in
// minutes, byte 6 charge, 7 version, 8 type, 10 status flags.
std::vector<uint8_t> batteryData(const Battery &b) {
  std::vector<uint8_t> p(12);
  proto::ByteWriter w(p);
  w.u16(0, b.currentMinutes);
  w.u16(2, b.maximumMinutes);
  w.u16(4, b.thresholdMinutes);
  w.u8(6, b.chargePercent);
  w.u8(7, b.version);
  w.u8(8, b.type);
  w.u8(10, b.status);
  return p;
}

void readSubsystem(CommandContext &c, uint8_t kind) {
  const UnitRuntime &r = c.unit.runtime;
  switch (kind) {
  case kBattery:
    if (!c.unit.battery.present) break;
    settleBattery(c.unit.battery, c.nowMs);
    c.dataIn = batteryData(c.unit.battery);
    return;
  case kShutdownStatus:
    // Byte 0: a shutdown is in force; byte 1: the controllers have shut down.
    c.dataIn = {uint8_t(r.shutdown), uint8_t(r.shutdown && c.nowMs >= r.shutdownDoneMs), 0, 0};
    return;
  default: break;
  }
  c.status = st::kBadParameter;
}

void writeSubsystem(CommandContext &c, uint8_t kind, uint8_t v0, uint8_t v1) {
  Battery &battery = c.unit.battery;
  UnitRuntime &r = c.unit.runtime;
  switch (kind) {
  case kBattery:
    if (!battery.present) break;
    battery.thresholdMinutes = uint16_t(v0 | v1 << 8);
    return;
  case kBatteryAction:
    // Kept as the slot data of the member that sent it, and an action of
    // the battery when it names one.
    c.unit.stores["slot_data_" + c.controller.id] = {v0};
    c.changed = true;
    if (v0 < kRecondition || v0 > kFastCharge || !battery.present) return;
    battery.status = uint8_t(battery.status & ~kBatteryActivity);
    if (v0 == kRecondition) battery.status |= kReconditioning;
    if (v0 == kDischarge) battery.status |= kDischarging;
    if (v0 == kFastCharge) battery.status |= kFastCharging;
    battery.actionEndsMs = v0 == kStopBattery ? 0 : c.nowMs + kBatteryActionMs;
    return;
  case kShutdownControl:
    if (v0 != 1 && v0 != 2) break;
    r.shutdown = v0 == 1;
    r.shutdownDoneMs = c.nowMs + partner::kShutdownMs;
    return;
  default: break;
  }
  c.status = st::kBadParameter;
}

void getSubsystemData(CommandContext &c) { readSubsystem(c, c.mailbox[22]); }
void setSubsystemData(CommandContext &c) { writeSubsystem(c, c.mailbox[22], c.mailbox[23], c.mailbox[24]); }
void oldGetSubsystemData(CommandContext &c) {
  readSubsystem(c, c.cdb[3]);
  if (c.cdb[3] == kShutdownStatus && c.status == 0) c.dataIn.resize(kOldSubsystemReply, 0);
}
void oldSetSubsystemData(CommandContext &c) { writeSubsystem(c, c.cdb[3], c.cdb[4], c.cdb[5]); }

constexpr CommandRow kRows[] = {
    {CommandKind::NewInterface, 112, "VQRCIOCTL_GET_SUBSYSTEM_DATA", getSubsystemData},
    {CommandKind::NewInterface, 113, "VQRCIOCTL_SET_SUBSYSTEM_DATA", setSubsystemData},
    {CommandKind::OldInterface, 0x70, "subsystem data", oldGetSubsystemData},
    {CommandKind::OldInterface, 0x71, "set subsystem data", oldSetSubsystemData},
};

} // namespace

std::span<const CommandRow> subsystemCommands() { return kRows; }

} // namespace sim
