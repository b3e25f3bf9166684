#include "sim/commands.h"

#include "protocol/bytes.h"

#include <utility>

namespace sim {

namespace {
// Every row group of the table; a new group is one more line here. The
// first row found for a command answers it.
const std::span<const CommandRow> kGroups[] = {
    oldCommands(),
    subsystemCommands(),
    infoCommands(),
    eventCommands(),
    relayCommands(),
    controllerCommands(),
    sanMapCommands(),
    zovaCommands(),
    partnerCommands(),
    configCommands(),
    deviceCommands(),
    deviceOpCommands(),
    lockCommands(),
    mapCommands(),
    imageCommands(),
    sesCommands(),
};
}

const CommandRow *findCommand(CommandKind kind, uint8_t code) {
  for (auto group : kGroups)
    for (const auto &row : group)
      if (row.kind == kind && row.code == code) return &row;
  return nullptr;
}

namespace {
// Commands run one at a time under the host's lock; the reason belongs to
// the thread that runs one.
thread_local const char *refusalReason = nullptr;
}

uint16_t refuse(uint16_t status, const char *why) {
  refusalReason = why;
  return status;
}

const char *takeRefusalReason() { return std::exchange(refusalReason, nullptr); }

uint16_t mailboxU16(const CommandContext &c, size_t offset) { return proto::get_u16le(&c.mailbox[offset]); }

Address mailboxDevice(const CommandContext &c) {
  return Address{uint8_t(c.mailbox[18] & 7), c.mailbox[17], c.mailbox[16]};
}

} // namespace sim
