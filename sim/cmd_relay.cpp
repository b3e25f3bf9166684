// Old-interface commands (0x20 wrapper) and SCSI commands relayed to a
// device behind the controller (0x21 wrapper: byte 2 the inner operation
// code, byte 3 channel << 4 | target; a 6-byte command's bytes 2-3 in 4-5
// and its bytes 4-5 in 8-9). A device answers as a disk of SBC: its own
// check conditions carry fixed-format sense (SPC).
#include "sim/commands.h"
#include "sim/operations.h"
#include "sim/pages.h"

#include "protocol/bytes.h"

#include <algorithm>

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

// SPC sense keys and codes.
constexpr uint8_t kNotReady = 0x02, kIllegalRequest = 0x05;
constexpr uint8_t kLunNotReady = 0x04, kFormatInProgress = 0x04;
constexpr uint8_t kInvalidFieldInParameters = 0x26;
constexpr uint8_t kSenseKeySpecificValid = 0x80;
constexpr size_t kModeHeader = 4, kBlockDescriptor = 8;

void deviceSense(CommandContext &c, uint8_t key, uint8_t asc, uint8_t ascq, uint16_t progress = 0, bool sksv = false) {
  std::array<uint8_t, 18> s{};
  s[0] = 0x70;
  s[2] = key;
  s[7] = 10;
  s[12] = asc;
  s[13] = ascq;
  if (sksv) {
    s[15] = kSenseKeySpecificValid;
    proto::put_u16be(&s[16], progress);
  }
  c.deviceSense = s;
}

// A format that has run its time ends: the disk takes the block length
// chosen for it, keeping its bytes.
void settleFormat(Device &d, uint64_t nowMs) {
  if (d.formatEndMs == 0 || nowMs < d.formatEndMs) return;
  if (d.pendingBlockSize && d.pendingBlockSize != d.blockSize) {
    d.blocks = uint32_t(uint64_t(d.blocks) * d.blockSize / d.pendingBlockSize);
    d.blockSize = d.pendingBlockSize;
  }
  d.pendingBlockSize = 0;
  d.formatStartMs = d.formatEndMs = 0;
}

Device *relayTarget(CommandContext &c) {
  Device *d = c.unit.device(c.device);
  if (!d || !d->present) {
    c.status = st::kNoSuchAddress;
    return nullptr;
  }
  settleFormat(*d, c.nowMs);
  return d;
}

// A formatting disk is not ready; the progress says how far it is (of
// 65536).
bool formatting(CommandContext &c, const Device &d) {
  if (d.formatEndMs == 0) return false;
  const uint64_t span = std::max<uint64_t>(1, d.formatEndMs - d.formatStartMs);
  const uint64_t done = std::min<uint64_t>((c.nowMs - d.formatStartMs) * 65536 / span, 0xFFFF);
  deviceSense(c, kNotReady, kLunNotReady, kFormatInProgress, uint16_t(done), true);
  return true;
}

void relayInquiry(CommandContext &c) {
  if (Device *d = relayTarget(c)) c.dataIn = deviceInquiry(*d);
}

void relayTestUnitReady(CommandContext &c) {
  Device *d = relayTarget(c);
  if (!d || formatting(c, *d)) return;
  if (d->state == pd::kDead) c.status = st::kNoSense;
}

// READ CAPACITY(10): the last block's address and the block length.
void relayReadCapacity(CommandContext &c) {
  Device *d = relayTarget(c);
  if (!d || formatting(c, *d)) return;
  c.dataIn.assign(8, 0);
  proto::put_u32be(&c.dataIn[0], d->blocks ? d->blocks - 1 : 0);
  proto::put_u32be(&c.dataIn[4], d->blockSize);
}

// MODE SENSE(6): the header and one block descriptor (density 0, the
// blocks, the block length); no pages.
void relayModeSense(CommandContext &c) {
  Device *d = relayTarget(c);
  if (!d || formatting(c, *d)) return;
  c.dataIn.assign(kModeHeader + kBlockDescriptor, 0);
  c.dataIn[0] = uint8_t(c.dataIn.size() - 1);
  c.dataIn[3] = kBlockDescriptor;
  const uint32_t blocks = std::min<uint32_t>(d->blocks, 0xFFFFFF);
  c.dataIn[5] = uint8_t(blocks >> 16);
  c.dataIn[6] = uint8_t(blocks >> 8);
  c.dataIn[7] = uint8_t(blocks);
  proto::put_u32be(&c.dataIn[8], d->blockSize);
}

// MODE SELECT(6) with a block descriptor: the block length of the next
// format.
void relayModeSelect(CommandContext &c) {
  Device *d = relayTarget(c);
  if (!d || formatting(c, *d)) return;
  const auto data = c.dataOut;
  // The header must announce a whole block descriptor that arrived.
  if (data.size() < kModeHeader + kBlockDescriptor || data[3] < kBlockDescriptor) {
    deviceSense(c, kIllegalRequest, kInvalidFieldInParameters, 0);
    return;
  }
  const uint32_t length = proto::get_u32be(&data[kModeHeader + 4]) & 0xFFFFFF;
  if (length < 256 || length > 4096) {
    deviceSense(c, kIllegalRequest, kInvalidFieldInParameters, 0);
    return;
  }
  d->pendingBlockSize = length;
}

// FORMAT UNIT: the disk formats for its blocks at the initialisation rate.
void relayFormatUnit(CommandContext &c) {
  Device *d = relayTarget(c);
  if (!d || formatting(c, *d)) return;
  const uint32_t rate = c.host.rates.init;
  d->formatStartMs = c.nowMs;
  d->formatEndMs = c.nowMs + (rate ? uint64_t(d->blocks) * 1000 / rate : 0) + 1;
}

constexpr CommandRow kRows[] = {
    {CommandKind::OldInterface, 0x0C, "long operation status", oldLongOperationStatus},
    {CommandKind::ScsiRelay, 0x00, "TEST UNIT READY", relayTestUnitReady},
    {CommandKind::ScsiRelay, 0x04, "FORMAT UNIT", relayFormatUnit},
    {CommandKind::ScsiRelay, 0x12, "INQUIRY", relayInquiry},
    {CommandKind::ScsiRelay, 0x15, "MODE SELECT(6)", relayModeSelect},
    {CommandKind::ScsiRelay, 0x1A, "MODE SENSE(6)", relayModeSense},
    {CommandKind::ScsiRelay, 0x25, "READ CAPACITY(10)", relayReadCapacity},
};

} // namespace

std::span<const CommandRow> relayCommands() { return kRows; }

} // namespace sim
