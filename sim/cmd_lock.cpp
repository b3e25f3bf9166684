// The configuration lock of new-interface controllers from firmware 7.00
// (sub-opcodes 2 lock and 4 unlock, which have no names). A lock hands out
// a one-byte identifier; while it is held a second lock, and a changing
// command whose mailbox byte 31 (frame byte 123) names another identifier,
// are refused, as is an unlock that names another.
#include "sim/commands.h"

namespace sim {

namespace {

constexpr uint8_t kLockIdByte = 31;
constexpr unsigned kFirstLockingFirmware = 0x0700;  // 7.00

bool takesLock(const Controller &c) { return (unsigned(c.fwMajor) << 8 | c.fwMinor) >= kFirstLockingFirmware; }

// The commands that change a controller and carry the lock identifier.
bool changing(uint8_t subOpcode) {
  switch (subOpcode) {
  case 113:  // SET_SUBSYSTEM_DATA
  case 192:  // CREATENEWCONF
  case 193:  // DELETERAIDDEV
  case 196:  // ADDNEWCONF
  case 198:  // ZOVA
  case 200:  // SETPHYSDEVPARAMETER
  case 202:  // CLEARCONF
  case 207:  // SETLOGDEVPARAMETER
  case 209:  // SETCONTROLLERPARAMETER
    return true;
  default: return false;
  }
}

void lock(CommandContext &c) {
  ConfigLock &l = c.controller.lock;
  if (!takesLock(c.controller)) {
    c.status = st::kUnhandled;
    return;
  }
  if (l.held) {
    c.status = st::kAlreadyLocked;
    return;
  }
  if (++l.lastId == 0) ++l.lastId;  // 0 names no lock
  l.held = true;
  l.id = l.lastId;
  c.dataIn = {l.id};
}

void unlock(CommandContext &c) {
  ConfigLock &l = c.controller.lock;
  if (!takesLock(c.controller)) {
    c.status = st::kUnhandled;
    return;
  }
  if (l.held && c.mailbox[kLockIdByte] != l.id) {
    c.status = st::kNotLocked;
    return;
  }
  l.held = false;
}

constexpr CommandRow kRows[] = {
    {CommandKind::NewInterface, 2, "lock", lock},
    {CommandKind::NewInterface, 4, "unlock", unlock},
};

} // namespace

std::span<const CommandRow> lockCommands() { return kRows; }

bool lockRefuses(CommandContext &c) {
  const ConfigLock &l = c.controller.lock;
  if (!l.held || !changing(c.mailbox[21]) || c.mailbox[kLockIdByte] == l.id) return false;
  c.status = st::kAlreadyLocked;
  return true;
}

} // namespace sim
