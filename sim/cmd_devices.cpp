// Device commands: initialisation of a logical drive in the foreground and
// the background (running on the simulated clock), pausing, locating and
// preparing devices for removal, device and logical-drive parameters, the
// bad data table, enclosure information and environment parameters.
#include "sim/cod_config.h"
#include "sim/commands.h"
#include "sim/env_pages.h"
#include "sim/operations.h"

#include "protocol/bytes.h"

#include <algorithm>
#include <string>

namespace sim {

namespace {

using namespace cod::st;

constexpr size_t kDeviceParameterSize = 16, kBadDataTableSize = 404;
// Kinds of LOCATEDEVICE in byte 22.
// An enclosure information page, vital product data included.
constexpr size_t kEnclosurePageSize = 512;
constexpr uint8_t kLocateDisk = 0x00, kLocateDrive = 0x01, kLocateGroup = 0x10, kLocateEnclosure = 0x11;

LogicalDrive *addressedDrive(CommandContext &c, uint16_t refusal) {
  LogicalDrive *d = c.unit.drive(mailboxU16(c, 16));
  if (!d) c.status = refusal;
  return d;
}

Device *addressedDevice(CommandContext &c, uint16_t refusal) {
  Device *d = c.unit.device(mailboxDevice(c));
  if (!d || !d->present) {
    c.status = refusal;
    return nullptr;
  }
  return d;
}

void startOperation(CommandContext &c, OpKind kind) {
  LogicalDrive *d = addressedDrive(c, kNotFound);
  if (!d) return;
  if (d->op.kind != OpKind::None) {
    c.status = kBusy;
    return;
  }
  uint32_t rate = c.host.rates.init;
  uint64_t duration = rate ? uint64_t(d->blocks()) * 1000 / rate + 1 : UINT64_MAX / 4;
  d->op = Operation{kind, c.nowMs, c.nowMs + duration, {}};
  noteOpStatus(*d, kind, 0);
  if (kind == OpKind::Init) d->initialized = false; // the drive is written over
  c.changed = true;
}

// A stop ends the operation with its event (146 or 177).
void stopOperation(CommandContext &c, OpKind kind, uint32_t event) {
  LogicalDrive *d = addressedDrive(c, kNotFound);
  if (!d) return;
  if (d->op.kind != kind) {
    c.status = kBadParameter;
    return;
  }
  d->op = Operation{};
  noteOpStatus(*d, kind, kOpTerminated);
  logEvent(c.controller, event, driveAddress(*d), c.nowMs);
  c.changed = true;
}

void initStart(CommandContext &c) { startOperation(c, OpKind::Init); }
void initStop(CommandContext &c) { stopOperation(c, OpKind::Init, ev::kLdInitCanceled); }
void backgroundInitStart(CommandContext &c) { startOperation(c, OpKind::BackgroundInit); }
void backgroundInitStop(CommandContext &c) { stopOperation(c, OpKind::BackgroundInit, ev::kLdBgInitStopped); }

void pauseDevice(CommandContext &c) { addressedDevice(c, kBadParameter); }
void prepareForRemoval(CommandContext &c) { addressedDevice(c, kNotFound); }

void locateDevice(CommandContext &c) {
  if (c.unit.enclosures.empty()) {
    c.status = kNoSes;
    return;
  }
  switch (c.mailbox[22]) {
  case kLocateDisk:
    // The SAN client's form: the enclosure in the address's first byte
    // (the channel), 0, then 17.
    if (c.mailbox[16] == kLocateEnclosure && c.mailbox[17] == 0) {
      if (c.mailbox[18] < 1 || c.mailbox[18] > c.unit.enclosures.size()) c.status = kBadParameter;
      return;
    }
    addressedDevice(c, kBadParameter);
    return;
  case kLocateDrive: addressedDrive(c, kBadParameter); return;
  case kLocateGroup: {
    // The group by its index, or by the device number of one of its disks.
    settleConfiguration(c.unit);
    uint16_t number = mailboxU16(c, 16);
    if (number < c.unit.config.groups.size()) return;
    for (const auto &g : c.unit.config.groups)
      for (Address a : g.disks)
        if (raidDeviceNumber(a) == number) return;
    c.status = kBadParameter;
    return;
  }
  case kLocateEnclosure: {
    // The enclosure number in byte 17, or as the u16 at bytes 16-17 (kiv2cl).
    const auto known = [&](size_t n) { return n >= 1 && n <= c.unit.enclosures.size(); };
    if (!known(c.mailbox[17]) && !known(mailboxU16(c, 16))) c.status = kBadParameter;
    return;
  }
  default: c.status = kBadParameter;
  }
}

void getPhysDevParameters(CommandContext &c) {
  Device *d = addressedDevice(c, kNotFound);
  if (!d) return;
  // Every present disk answers, configured or not.
  if (d->kind != DeviceKind::Disk) {
    c.status = kDriveUnconfigured;
    return;
  }
  if (auto kept = c.unit.stores.find(deviceParameterKey(d->addr)); kept != c.unit.stores.end()) {
    c.dataIn = kept->second;
    c.dataIn.resize(kDeviceParameterSize);
    return;
  }
  c.dataIn.assign(kDeviceParameterSize, 0);
  proto::put_u16le(&c.dataIn[2], d->speedMhz);
  c.dataIn[4] = d->widthBits;
}

void setPhysDevParameters(CommandContext &c) {
  Device *d = addressedDevice(c, kNotFound);
  if (!d) return;
  if (c.dataOut.size() < kDeviceParameterSize) {
    c.status = kTransferTooSmall;
    return;
  }
  c.unit.stores[deviceParameterKey(d->addr)].assign(c.dataOut.begin(), c.dataOut.begin() + kDeviceParameterSize);
  c.changed = true;
}

// Logical device parameters: byte 5 the RAID level (bits 5-6 the BIOS
// geometry as written: 01 8 GB), 6 the stripe size code, 7 the cache flags
// (0x10 write-back); the other bytes are kept as written.
void getLogDevParameters(CommandContext &c) {
  LogicalDrive *d = addressedDrive(c, kNotFound);
  if (!d) return;
  c.dataIn = c.unit.stores["logdev_parameters_" + std::to_string(d->number)];
  c.dataIn.resize(kDeviceParameterSize);
  c.dataIn[5] = uint8_t((c.dataIn[5] & 0x60) | d->raid);
  c.dataIn[6] = d->stripeCode;
  c.dataIn[7] = d->writeBack ? 0x10 : 0;
}

void setLogDevParameters(CommandContext &c) {
  LogicalDrive *d = addressedDrive(c, kNotFound);
  if (!d) return;
  if (c.dataOut.size() < kDeviceParameterSize) {
    c.status = kTransferTooSmall;
    return;
  }
  uint8_t stripe = c.dataOut[6];
  if (stripe < 5 || stripe > 12) {
    c.status = kBadParameter;
    return;
  }
  d->stripeCode = stripe;
  d->writeBack = c.dataOut[7] & 0x10;
  c.unit.stores["logdev_parameters_" + std::to_string(d->number)].assign(c.dataOut.begin(),
                                                                        c.dataOut.begin() + kDeviceParameterSize);
  c.changed = true;
}

void getBadDataTable(CommandContext &c) {
  LogicalDrive *d = addressedDrive(c, kBadParameter);
  if (!d) return;
  // A u32 count, then the block numbers; never shorter than the table's head.
  c.dataIn.assign(std::max(kBadDataTableSize, 4 + 4 * d->badBlocks.size()), 0);
  proto::put_u32le(c.dataIn.data(), uint32_t(d->badBlocks.size()));
  for (size_t i = 0; i < d->badBlocks.size(); ++i) proto::put_u32le(&c.dataIn[4 + 4 * i], d->badBlocks[i]);
}

// Enclosure information: byte 23 the enclosure (from 1), byte 22 the page.
// Every page opens with its code and the enclosure, then a big-endian
// length of the counts that follow (page 0 the supported pages; page 1
// slots, fans, supplies, sensors, speakers, UPS units; page 2 the type
// byte and the temperature), and carries in the same 512 bytes the
// enclosure's vital product data: page 1 the backplane part number at 13,
// serial number at 25 and load identifier at 48 (low byte first); page 2
// the logical identifier at 20, vendor at 28, product at 36; page 3 the
// part and serial numbers of two supplies, two fan elements, two services
// modules and the switch card; page 4 the SES device's channel and target
// at 10 and 11.
void getEnclosureInfo(CommandContext &c) {
  uint8_t n = c.mailbox[23], page = c.mailbox[22];
  if (n < 1 || n > c.unit.enclosures.size()) {
    c.status = kBadEnclosure;
    return;
  }
  const Enclosure &e = c.unit.enclosures[n - 1];
  std::vector<uint8_t> body;
  switch (page) {
  case 0: body = {0, 1, 2}; break;
  case 1: body = {e.slots, e.fans, e.supplies, e.sensors, e.speakers, e.ups}; break;
  case 2: body = {uint8_t(e.typeBit ? 0x11 : 0x01), e.temperature}; break;
  case 3: case 4: break;
  default: c.status = kPageNotSupported; return;
  }
  c.dataIn.assign(kEnclosurePageSize, 0);
  c.dataIn[0] = page;
  c.dataIn[1] = n;
  proto::put_u16be(&c.dataIn[2], uint16_t(body.size()));
  std::copy(body.begin(), body.end(), c.dataIn.begin() + 4);
  auto text = [&](size_t at, const std::string &t, size_t longest) {
    std::copy_n(t.begin(), std::min(t.size(), longest), c.dataIn.begin() + long(at));
  };
  const std::string number = std::to_string(n);
  switch (page) {
  case 1:
    // A part number longer than its field runs on over the serial number.
    text(25, "BP-SN-" + number, 11);
    text(13, e.backplanePart.empty() ? "BP-PN-" + number : e.backplanePart, 31);
    proto::put_u32le(&c.dataIn[48], 0x1000 + n);
    break;
  case 2:
    text(20, "LID0000" + number, 8);
    text(28, e.vendor, 8);
    text(36, e.product, 16);
    break;
  case 3: {
    static constexpr std::pair<size_t, const char *> kParts[] = {{68, "PS1"}, {100, "PS2"}, {136, "FAN1"},
                                                                {168, "FAN2"}, {208, "ESM1"}, {240, "ESM2"},
                                                                {276, "SWC"}};
    for (const auto &[at, name] : kParts) {
      text(at, std::string(name) + "-PN-" + number, 11);
      text(at + 12, std::string(name) + "-SN-" + number, 11);
    }
    break;
  }
  case 4:
    c.dataIn[10] = e.addr.channel;
    c.dataIn[11] = e.addr.target;
    break;
  default: break;
  }
}

void setEnvParms(CommandContext &c) {
  c.status = setEnvParameters(c.unit, c.dataOut);
  c.changed = c.status == 0;
}

constexpr CommandRow kRows[] = {
    {CommandKind::NewInterface, 134, "VQRCIOCTL_INITRAIDDEVSTART", initStart},
    {CommandKind::NewInterface, 135, "VQRCIOCTL_INITRAIDDEVSTOP", initStop},
    {CommandKind::NewInterface, 138, "VQRCIOCTL_MAKECONSISTENTDATASTART", backgroundInitStart},
    {CommandKind::NewInterface, 139, "VQRCIOCTL_MAKECONSISTENTDATASTOP", backgroundInitStop},
    {CommandKind::NewInterface, 146, "VQRCIOCTL_PAUSEDEVICE", pauseDevice},
    {CommandKind::NewInterface, 147, "VQRCIOCTL_UNPAUSEDEVICE", pauseDevice},
    {CommandKind::NewInterface, 148, "VQRCIOCTL_LOCATEDEVICE", locateDevice},
    {CommandKind::NewInterface, 155, "VQRCIOCTL_PREPAREDRIVEFORREMOVAL", prepareForRemoval},
    {CommandKind::NewInterface, 200, "VQRCIOCTL_SETPHYSDEVPARAMETER", setPhysDevParameters},
    {CommandKind::NewInterface, 201, "VQRCIOCTL_GETPHYSDEVPARAMETER", getPhysDevParameters},
    {CommandKind::NewInterface, 206, "VQRCIOCTL_GETLOGDEVPARAMETER", getLogDevParameters},
    {CommandKind::NewInterface, 207, "VQRCIOCTL_SETLOGDEVPARAMETER", setLogDevParameters},
    {CommandKind::NewInterface, 216, "VQRCIOCTL_GETENCLOSUREINFO", getEnclosureInfo},
    {CommandKind::NewInterface, 217, "VQRCIOCTL_SETENVPARMS", setEnvParms},
    {CommandKind::NewInterface, 224, "VQRCIOCTL_GETBDT_FOR_SYSDRIVE", getBadDataTable},
};

} // namespace

std::span<const CommandRow> deviceCommands() { return kRows; }

} // namespace sim
