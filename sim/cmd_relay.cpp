// Old-interface commands (0x20 wrapper) and SCSI commands relayed to a
// device behind the controller (0x21 wrapper).
#include "sim/commands.h"
#include "sim/operations.h"
#include "sim/pages.h"

#include "protocol/bytes.h"

namespace sim {

namespace {

// Old 0x0C: the first logical drive with a long operation: byte 0 drive,
// 1 operation (2 rebuild, 3 check, 4 expansion), u32 4 size, u32 8 blocks
// still to do.
void oldLongOperationStatus(CommandContext &c) {
  c.dataIn.assign(12, 0);
  for (const auto &d : c.unit.config.drives) {
    if (d.op.kind == OpKind::None) continue;
    proto::ByteWriter w(c.dataIn);
    w.u8(0, uint8_t(d.number));
    w.u8(1, d.op.kind == OpKind::Init ? 0 : uint8_t(d.op.kind));
    w.u32(4, d.blocks());
    w.u32(8, d.blocks() - operationPosition(d, c.nowMs));
    return;
  }
}

Device *relayTarget(CommandContext &c) {
  Device *d = c.unit.device(c.device);
  if (!d || !d->present) c.status = st::kNoSuchAddress;
  return d && d->present ? d : nullptr;
}

void relayInquiry(CommandContext &c) {
  if (Device *d = relayTarget(c)) c.dataIn = deviceInquiry(*d);
}

void relayTestUnitReady(CommandContext &c) {
  if (Device *d = relayTarget(c); d && d->state == pd::kDead) c.status = st::kNoSense;
}

constexpr CommandRow kRows[] = {
    {CommandKind::OldInterface, 0x0C, "long operation status", oldLongOperationStatus},
    {CommandKind::ScsiRelay, 0x12, "INQUIRY", relayInquiry},
    {CommandKind::ScsiRelay, 0x00, "TEST UNIT READY", relayTestUnitReady},
};

} // namespace

std::span<const CommandRow> relayCommands() { return kRows; }

} // namespace sim
