// Commands that start and stop long operations: rebuild and consistency
// check (new interface, devices by the controller's RAID device number),
// with the old-interface forms of rebuild, check and the rebuild rate, and
// the old error-log read. Device states and initialisation are the
// configuration engine's (cmd_config.cpp, cmd_devices.cpp). Operations run
// on the simulated clock like the ones the model starts itself.
#include "sim/cod_config.h"
#include "sim/commands.h"
#include "sim/operations.h"

#include "protocol/bytes.h"

#include <algorithm>

namespace sim {

namespace {

// The controller refuses: a device or drive in the wrong state for the
// command, and an operation already running on it.
constexpr uint16_t kWrongState = st::kBadParameter, kAlreadyRunning = st::kBusy;

// Event codes of the changes made here.
namespace evt {
inline constexpr uint32_t kPhysRebuildCanceled = 8, kLdCheckStart = 128, kLdCheckCanceled = 130,
                          kLdManualRebuildStart = 138, kLdRebuildCanceled = 140;
}

constexpr uint8_t kDefaultRebuildRate = 50;
constexpr size_t kOldRateDataSize = 128, kOldRateAt = 84, kOldHostWwnAt = 116;
constexpr uint8_t kStopOperation = 0xFF;
constexpr const char *kRateStore = "rebuild_rate";
constexpr const char *kErrorLogStore = "error_log";

uint64_t durationMs(uint32_t blocks, uint32_t rate) {
  return rate ? uint64_t(blocks) * 1000 / rate + 1 : UINT64_MAX / 4;
}

bool isMember(const LogicalDrive &d, Address a) {
  return std::find(d.members.begin(), d.members.end(), a) != d.members.end();
}

// The present device with a RAID device number (block bytes 16-17; see
// raidDeviceNumber).
Device *numberedDevice(CommandContext &c) {
  const uint16_t number = mailboxU16(c, 16);
  Device *d = nullptr;
  if (number >= cod::kFirstPdd) {
    const uint16_t n = uint16_t(number - cod::kFirstPdd);
    d = c.unit.device(Address{uint8_t(n / 128), uint8_t(n % 128), 0});
  }
  if (!d || !d->present) {
    c.status = st::kNoSuchAddress;
    return nullptr;
  }
  return d;
}

LogicalDrive *numberedDrive(CommandContext &c, uint16_t number) {
  LogicalDrive *d = c.unit.drive(number);
  if (!d) c.status = st::kNoSuchAddress;
  return d;
}

void startOperation(CommandContext &c, LogicalDrive &d, OpKind kind, uint32_t rate, uint32_t event, Address device = {}) {
  d.op = Operation{kind, c.nowMs, c.nowMs + durationMs(d.memberBlocks, rate), device};
  noteOpStatus(d, kind, 0);
  logEvent(c.controller, event, driveAddress(d), c.nowMs);
  c.changed = true;
}

// Stops a running operation of the kind; false (status set) when none runs.
bool stopOperation(CommandContext &c, LogicalDrive &d, OpKind kind, uint32_t event) {
  if (d.op.kind != kind) {
    c.status = kWrongState;
    return false;
  }
  d.op = Operation{};
  noteOpStatus(d, kind, kOpTerminated);
  logEvent(c.controller, event, driveAddress(d), c.nowMs);
  c.changed = true;
  return true;
}

// ---- Physical devices.

// A dead member of a critical logical drive is rebuilt onto itself.
void startRebuild(CommandContext &c, Device &d) {
  for (auto &ld : c.unit.config.drives) {
    if (!isMember(ld, d.addr)) continue;
    if (ld.op.kind != OpKind::None) {
      c.status = kAlreadyRunning;
      return;
    }
    if (d.state != pd::kDead || ld.state != ld::kCritical) break;
    d.state = pd::kRebuild;
    logEvent(c.controller, ev::kPhysManualRebuildStart, d.addr, c.nowMs);
    startOperation(c, ld, OpKind::Rebuild, c.host.rates.rebuild, evt::kLdManualRebuildStart, d.addr);
    return;
  }
  c.status = kWrongState;
}

void stopRebuild(CommandContext &c, Device &d) {
  for (auto &ld : c.unit.config.drives) {
    if (ld.op.kind != OpKind::Rebuild || ld.op.device != d.addr) continue;
    stopOperation(c, ld, OpKind::Rebuild, evt::kLdRebuildCanceled);
    d.state = pd::kDead;
    logEvent(c.controller, evt::kPhysRebuildCanceled, d.addr, c.nowMs);
    return;
  }
  c.status = kWrongState;
}

void rebuildStart(CommandContext &c) {
  if (Device *d = numberedDevice(c)) startRebuild(c, *d);
}

void rebuildStop(CommandContext &c) {
  if (Device *d = numberedDevice(c)) stopRebuild(c, *d);
}

// ---- Logical drives.

void startCheck(CommandContext &c, LogicalDrive &d) {
  if (d.op.kind != OpKind::None) c.status = kAlreadyRunning;
  else if (d.state != ld::kOnline) c.status = kWrongState;
  else startOperation(c, d, OpKind::Check, c.host.rates.check, evt::kLdCheckStart);
}

void checkStart(CommandContext &c) {
  if (LogicalDrive *d = numberedDrive(c, mailboxU16(c, 16))) startCheck(c, *d);
}

void checkStop(CommandContext &c) {
  if (LogicalDrive *d = numberedDrive(c, mailboxU16(c, 16))) stopOperation(c, *d, OpKind::Check, evt::kLdCheckCanceled);
}

// ---- Old interface (the 0x20 wrapper: CDB byte 2 the opcode; bytes 3-5
// command bytes 2-4 unless the opcode says otherwise).

Device *addressedDevice(CommandContext &c) {
  Device *d = c.unit.device(Address{c.cdb[3], c.cdb[4], 0});
  if (!d || !d->present) c.status = st::kNoSuchAddress;
  return d && d->present ? d : nullptr;
}

void oldRebuild(CommandContext &c) {
  if (Device *d = addressedDevice(c)) startRebuild(c, *d);
}

// The read-like family travels with CDB byte 2 = 0x44 and the opcode in
// byte 3: 0x1E consistency check (0x1B: with restore), drive in byte 4.
void oldDriveCommand(CommandContext &c) {
  const uint8_t opcode = c.cdb[3];
  if (opcode != 0x1E && opcode != 0x1B) {
    c.status = st::kUnhandled;
    return;
  }
  if (LogicalDrive *d = numberedDrive(c, c.cdb[4] & 0x7F)) startCheck(c, *d);
}

uint8_t rebuildRate(const Unit &u) {
  auto it = u.stores.find(kRateStore);
  return it == u.stores.end() || it->second.empty() ? kDefaultRebuildRate : it->second[0];
}

// 0x1C: the 128-byte controller report: the rebuild rate, and at 116-121
// the low six bytes of the controller's own host world-wide name.
void oldGetRebuildRate(CommandContext &c) {
  c.dataIn.assign(kOldRateDataSize, 0);
  c.dataIn[kOldRateAt] = rebuildRate(c.unit);
  const std::array<uint8_t, 8> &wwn = c.controller.slot == 0 ? c.unit.node0 : c.unit.node1;
  std::copy(wwn.begin() + 2, wwn.end(), c.dataIn.begin() + kOldHostWwnAt);
}

// 0x1F: with 0xFF in command byte 4 it stops the rebuild of the device at
// command bytes 2-3, or else the running consistency check (the logical
// drive of command byte 7 does not travel in the CDB); any other value is
// the new rebuild rate, answered with one byte.
void oldControl(CommandContext &c) {
  const uint8_t value = c.cdb[5];
  if (value != kStopOperation) {
    c.unit.stores[kRateStore] = {value};
    c.dataIn = {value};
    c.changed = true;
    return;
  }
  Device *d = c.unit.device(Address{c.cdb[3], c.cdb[4], 0});
  for (auto &ld : c.unit.config.drives)
    if (d && ld.op.kind == OpKind::Rebuild && ld.op.device == d->addr) return stopRebuild(c, *d);
  for (auto &ld : c.unit.config.drives)
    if (ld.op.kind == OpKind::Check) return void(stopOperation(c, ld, OpKind::Check, evt::kLdCheckCanceled));
  c.status = kWrongState;
}

// 0xD4: the fibre connection record of this server's host adapter (24
// bytes); a stored error log, when one was set, answers instead.
void oldReadErrorLog(CommandContext &c) {
  auto it = c.unit.stores.find(kErrorLogStore);
  if (it == c.unit.stores.end()) it = c.unit.stores.find(kFibreConnectionStore);
  c.dataIn = it == c.unit.stores.end() ? std::vector<uint8_t>(c.allocation, 0) : it->second;
}

constexpr CommandRow kRows[] = {
    {CommandKind::NewInterface, 136, "VQRCIOCTL_REBUILDRAIDDEVSTART", rebuildStart},
    {CommandKind::NewInterface, 137, "VQRCIOCTL_REBUILDRAIDDEVSTOP", rebuildStop},
    {CommandKind::NewInterface, 140, "VQRCIOCTL_CONSISTENCYCHECKSTART", checkStart},
    {CommandKind::NewInterface, 141, "VQRCIOCTL_CONSISTENCYCHECKSTOP", checkStop},
    {CommandKind::OldInterface, 0x16, "rebuild", oldRebuild},
    {CommandKind::OldInterface, 0x1C, "rebuild rate", oldGetRebuildRate},
    {CommandKind::OldInterface, 0x1F, "rebuild and check control, rebuild rate", oldControl},
    {CommandKind::OldInterface, 0x44, "drive commands (check)", oldDriveCommand},
    {CommandKind::OldInterface, 0xD4, "error log", oldReadErrorLog},
};

} // namespace

std::span<const CommandRow> deviceOpCommands() { return kRows; }

} // namespace sim
