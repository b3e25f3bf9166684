// Commands that read or set what a controller keeps: its clock, parameter
// block, host WWN table, component pages and debug dump, the
// installation-abort state, and background patrol read. What is written
// is kept in the unit's byte stores.
#include "sim/commands.h"

#include "protocol/bytes.h"

#include <algorithm>
#include <string>

namespace sim {

namespace {

constexpr uint16_t kTooMuchData = 0x8126, kTransferTooSmall = 0x8157;
constexpr size_t kClockSize = 8, kParameterSize = 128, kDumpSize = 127;
constexpr size_t kWwnTableSmall = 768, kWwnTableLarge = 3072;
constexpr size_t kMaxComponentData = 4096, kComponentInfoSize = 64;
constexpr uint8_t kComponents = 16;
constexpr uint64_t kPatrolPassMs = 60000;

// Keeps the first size bytes sent under name; false (status set) when fewer
// came.
bool keep(CommandContext &c, const std::string &name, size_t size, uint16_t shortStatus) {
  if (c.dataOut.size() < size) {
    c.status = shortStatus;
    return false;
  }
  c.unit.stores[name].assign(c.dataOut.begin(), c.dataOut.begin() + ptrdiff_t(size));
  c.changed = true;
  return true;
}

constexpr uint16_t kNoDump = 0x812F, kPastDumpEnd = 0x8105;

// Kind 4 with the unit's dumps: count (byte 30) blocks of the oldest
// unread dump from the position in bytes 26-27 (high first). Reading its
// last block marks the dump read; nothing else does (the status reads no
// block).
void readListedDump(CommandContext &c) {
  Unit &u = c.unit;
  if (u.dumpsRead >= u.dumps.size()) {
    c.status = kNoDump;
    return;
  }
  const DebugDump &d = u.dumps[u.dumpsRead];
  const uint32_t position = uint32_t(c.mailbox[26]) << 8 | c.mailbox[27];
  const uint32_t count = std::max<uint32_t>(c.mailbox[30], 1);
  const uint32_t blocks = std::max<uint32_t>(d.blocks, 1);
  if (position >= blocks || count > blocks - position) {
    c.status = kPastDumpEnd;
    return;
  }
  c.dataIn.clear();
  for (uint32_t b = position; b < position + count; ++b) {
    const auto block = DebugDumpBlock(d, b);
    c.dataIn.insert(c.dataIn.end(), block.begin(), block.end());
  }
  if (position + count == blocks) ++u.dumpsRead;
}

// Sub-function in byte 25: 1 the dump disk's status (byte 0 set while a
// dump waits; bytes 2-3 its size: the fixed dump's bytes, a listed dump's
// blocks), 4 the dump itself. A controller without a dump list answers
// one fixed dump.
void retrieveDebugDump(CommandContext &c) {
  const Unit &u = c.unit;
  switch (c.mailbox[25]) {
  case 1:
    c.dataIn = {0, 0, 0, 0};
    if (u.dumps.empty()) {
      c.dataIn[0] = 1;
      proto::put_u16le(&c.dataIn[2], uint16_t(kDumpSize));
    } else if (u.dumpsRead < u.dumps.size()) {
      c.dataIn[0] = 1;
      proto::put_u16le(&c.dataIn[2], uint16_t(std::min<uint32_t>(u.dumps[u.dumpsRead].blocks, UINT16_MAX)));
    }
    break;
  case 4:
    if (!c.unit.dumps.empty()) {
      readListedDump(c);
      break;
    }
    c.dataIn.resize(kDumpSize);
    for (size_t i = 0; i < kDumpSize; ++i) c.dataIn[i] = uint8_t(i);
    break;
  default: c.status = st::kBadParameter;
  }
}

bool validComponent(CommandContext &c) {
  if (c.mailbox[22] >= kComponents) {
    c.status = st::kUnhandled;  // invalid page code
    return false;
  }
  if (std::max<size_t>(c.allocation, c.dataOut.size()) > kMaxComponentData) {
    c.status = kTooMuchData;
    return false;
  }
  return true;
}

std::string componentStore(const CommandContext &c) { return "component_" + std::to_string(c.mailbox[22]); }

void getComponentInformation(CommandContext &c) {
  if (!validComponent(c)) return;
  c.dataIn.assign(kComponentInfoSize, 0);
  c.dataIn[0] = c.mailbox[22];
  c.dataIn[1] = 1;  // present
}

void getComponentParameters(CommandContext &c) {
  if (!validComponent(c)) return;
  auto it = c.unit.stores.find(componentStore(c));
  c.dataIn = it == c.unit.stores.end() ? std::vector<uint8_t>(kComponentInfoSize) : it->second;
}

void setComponentParameters(CommandContext &c) {
  if (validComponent(c)) keep(c, componentStore(c), c.dataOut.size(), kTransferTooSmall);
}

// Sub-function in byte 22: 0 start, 1 cancel, 2 status, 4 one pass.
void patrolRead(CommandContext &c) {
  UnitRuntime &r = c.unit.runtime;
  uint32_t passes = r.patrolRunning ? uint32_t((c.nowMs - r.patrolStartMs) / kPatrolPassMs) : 0;
  if (r.patrolRunning && r.patrolOnce && passes >= 1) {
    r.patrolRunning = false;
    r.patrolPasses += 1;
    passes = 0;
  }
  switch (c.mailbox[22]) {
  case 0:
  case 4:
    if (r.patrolRunning) {
      c.status = st::kBusy;
      return;
    }
    r.patrolRunning = true;
    r.patrolOnce = c.mailbox[22] == 4;
    r.patrolStartMs = c.nowMs;
    break;
  case 1:
    r.patrolPasses += passes;
    r.patrolRunning = false;
    break;
  case 2: {
    // u16 at 0 passes completed since start-up, byte 4 percent of the
    // current pass, byte 5 bit 0 running and bit 1 one pass only.
    c.dataIn.assign(8, 0);
    proto::put_u16le(&c.dataIn[0], uint16_t(r.patrolPasses + passes));
    if (r.patrolRunning) c.dataIn[4] = uint8_t((c.nowMs - r.patrolStartMs) % kPatrolPassMs * 100 / kPatrolPassMs);
    c.dataIn[5] = uint8_t((r.patrolRunning ? 1 : 0) | (r.patrolRunning && r.patrolOnce ? 2 : 0));
    break;
  }
  default: c.status = st::kBadParameter;
  }
}

void setRealTimeClock(CommandContext &c) { keep(c, "real_time_clock", kClockSize, st::kBadParameter); }

void setHostWwnTable(CommandContext &c) {
  size_t size = c.dataOut.size();
  if (size != kWwnTableSmall && size != kWwnTableLarge) {
    c.status = st::kBadParameter;
    return;
  }
  keep(c, "host_wwn_table", size, st::kBadParameter);
}

void setControllerParameters(CommandContext &c) {
  keep(c, "controller_parameters", kParameterSize, kTransferTooSmall);
}

// A configuration the controller found on its drives and suspended shows
// as bit 0 of information byte 476 (the scenario's "info" sets it); the
// command accepts the configuration and the mark goes.
void clearInstallationAbort(CommandContext &c) {
  constexpr uint16_t kSuspendedConfiguration = 476;
  auto mark = c.controller.infoBytes.find(kSuspendedConfiguration);
  if (mark != c.controller.infoBytes.end()) mark->second &= uint8_t(~1u);
}

constexpr CommandRow kRows[] = {
    {CommandKind::NewInterface, 12, "VQRCIOCTL_RETRIEVEDEBUGDUMP", retrieveDebugDump},
    {CommandKind::NewInterface, 25, "VQRCIOCTL_GETCOMPONENTPARAMETERS", getComponentParameters},
    {CommandKind::NewInterface, 26, "VQRCIOCTL_SETCOMPONENTPARAMETERS", setComponentParameters},
    {CommandKind::NewInterface, 27, "VQRCIOCTL_GETCOMPONENTINFORMATION", getComponentInformation},
    {CommandKind::NewInterface, 154, "VQRCIOCTL_BKGNDPTRLOP", patrolRead},
    {CommandKind::NewInterface, 172, "VQRCIOCTL_SETREALTIMECLOCK", setRealTimeClock},
    {CommandKind::NewInterface, 175, "VQRCIOCTL_SETHOSTWWNTABLE", setHostWwnTable},
    {CommandKind::NewInterface, 209, "VQRCIOCTL_SETCONTROLLERPARAMETER", setControllerParameters},
    {CommandKind::NewInterface, 210, "VQRCIOCTL_CLEARCONFSUSPMODE", clearInstallationAbort},
};

} // namespace

std::span<const CommandRow> controllerCommands() { return kRows; }

} // namespace sim
