// Old-interface commands of older firmware (the 0x20 wrapper: CDB byte 2
// the opcode, bytes 3-5 its first three parameters, 7-8 the length): the
// configuration images read and written, the parameter page, the engine's
// block, the enquiry, the essential configuration, the environment status,
// the dual-controller status, the reset, and one drive's state and
// information.
#include "sim/commands.h"
#include "sim/env_pages.h"
#include "sim/old_images.h"
#include "sim/pages.h"
#include "sim/partner.h"

#include "protocol/bytes.h"

#include <algorithm>

namespace sim {

namespace {

constexpr size_t kEnquirySize = 96, kEnquiryFirmware = 40;
constexpr size_t kEssentialSize = 3068, kEssentialEntries = 14;
constexpr size_t kDualStatusSize = 20;
constexpr size_t kEngineBlockSize = 72;
constexpr size_t kParameterSize = 64;
constexpr size_t kDeviceStateSize = 12, kDeviceStateCause = 4;
constexpr size_t kDeviceInfoLoopId = 7;

// The device at CDB bytes 3 (channel) and 4 (target), LUN 0.
const Device *addressedDevice(CommandContext &c) {
  const Device *d = c.unit.device(Address{c.cdb[3], c.cdb[4], 0});
  if (!d) c.status = st::kNoSuchAddress;
  return d;
}

// 0x14: a drive's state record; byte 4 the cause of its failure.
void oldDeviceState(CommandContext &c) {
  const Device *d = addressedDevice(c);
  if (!d) return;
  c.dataIn.assign(kDeviceStateSize, 0);
  c.dataIn[kDeviceStateCause] = d->state == pd::kDead ? d->failureCause : 0;
}

// 0x6A: a drive's 512-byte information, as the new interface's page with
// the loop identifier (the target) at byte 7.
void oldDeviceInfo(CommandContext &c) {
  const Device *d = addressedDevice(c);
  if (!d) return;
  c.dataIn = physicalDevicePage(*d);
  c.dataIn[kDeviceInfoLoopId] = d->addr.target;
}

void oldEnquiry(CommandContext &c) {
  c.dataIn.assign(kEnquirySize, 0);
  proto::ByteWriter w(c.dataIn);
  w.u8(0, uint8_t(std::min<size_t>(c.unit.config.drives.size(), 255)));
  w.u16(kEnquiryFirmware, uint16_t(c.controller.fwMajor << 8 | c.controller.fwMinor));
}

// An image as read: the scenario's head, when it has one, over its first
// bytes (a configuration mark this firmware does not know).
std::vector<uint8_t> imageAsRead(const Unit &u, const OldImageLayout &layout) {
  std::vector<uint8_t> image = renderOldImage(u, layout);
  std::copy(u.imageHead.begin(), u.imageHead.end(), image.begin());
  return image;
}

void oldReadImage0(CommandContext &c) { c.dataIn = imageAsRead(c.unit, kOldImage3784); }

// 0x61: the first parameter 1 asks for the six-channel layout.
void oldReadImage(CommandContext &c) { c.dataIn = imageAsRead(c.unit, c.cdb[3] == 1 ? kOldImage4660 : kOldImage4468); }

// 0x06 and 0x60: the layout goes by the length written.
void oldWriteImage(CommandContext &c) {
  c.status = applyOldImage(c.unit, c.dataOut);
  c.changed = c.status == 0;
}

void oldReadParameters(CommandContext &c) { c.dataIn = oldParameters(c.unit); }

void oldWriteParameters(CommandContext &c) {
  if (c.dataOut.size() != kParameterSize) {
    c.status = st::kBadParameter;
    return;
  }
  setOldParameters(c.unit, c.dataOut);
  c.changed = true;
}

// 0x49: the configuration engine's block, kept as written.
void oldEngineBlock(CommandContext &c) {
  if (c.dataOut.size() != kEngineBlockSize) {
    c.status = st::kBadParameter;
    return;
  }
  c.unit.stores["engine_block"].assign(c.dataOut.begin(), c.dataOut.end());
  c.changed = true;
}

// 0x67: eight 4-byte entries from byte 14, one per logical drive: byte 1
// bit 1 the drive is initialised, bit 5 write-back; byte 0 bit 5 an operation
// runs on it.
void oldEssentialConfig(CommandContext &c) {
  c.dataIn.assign(kEssentialSize, 0);
  for (const auto &d : c.unit.config.drives) {
    if (d.number >= 8) continue;
    uint8_t *entry = &c.dataIn[kEssentialEntries + 4 * d.number];
    if (d.initialized) entry[1] |= 0x02; // bit 1 of byte 15 + 4n: initialised
    if (d.writeBack) entry[1] |= 0x20;
    if (d.op.kind != OpKind::None) entry[0] |= 0x20;
  }
}

// 0x69: the environment status of every page.
void oldEnvStatus(CommandContext &c) { c.dataIn = envStatusPage(c.unit, 0xFF); }

// 0x55: u32 at 12 the partner status word (byte 13 the state), at 16 the
// slot word of the controller information (offset 0x218, the port ID in
// bits 16-22).
void oldDualStatus(CommandContext &c) {
  c.dataIn.assign(kDualStatusSize, 0);
  proto::ByteWriter w(c.dataIn);
  w.u32(12, reportedPartnerStatus(c.unit));
  w.u32(16, uint32_t(0x10 + c.controller.slot) << 16 | 0x10 << 8 | c.controller.slot << 4 | c.controller.slot);
}

// 0x57: as the new interface's reset.
void oldReset(CommandContext &c) {
  for (const CommandRow &row : partnerCommands())
    if (row.kind == CommandKind::NewInterface && row.code == 144) return row.run(c);
}

constexpr CommandRow kRows[] = {
    {CommandKind::OldInterface, 0x05, "enquiry", oldEnquiry},
    {CommandKind::OldInterface, 0x06, "write configuration", oldWriteImage},
    {CommandKind::OldInterface, 0x07, "read configuration", oldReadImage0},
    {CommandKind::OldInterface, 0x14, "device state", oldDeviceState},
    {CommandKind::OldInterface, 0x3C, "write parameters", oldWriteParameters},
    {CommandKind::OldInterface, 0x3D, "read parameters", oldReadParameters},
    {CommandKind::OldInterface, 0x49, "engine block", oldEngineBlock},
    {CommandKind::OldInterface, 0x55, "dual-controller status", oldDualStatus},
    {CommandKind::OldInterface, 0x57, "reset", oldReset},
    {CommandKind::OldInterface, 0x60, "write configuration", oldWriteImage},
    {CommandKind::OldInterface, 0x61, "read configuration", oldReadImage},
    {CommandKind::OldInterface, 0x67, "essential configuration", oldEssentialConfig},
    {CommandKind::OldInterface, 0x69, "environment status", oldEnvStatus},
    {CommandKind::OldInterface, 0x6A, "device information", oldDeviceInfo},
};

} // namespace

std::span<const CommandRow> oldCommands() { return kRows; }

} // namespace sim
