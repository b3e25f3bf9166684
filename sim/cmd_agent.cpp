// Commands the SNMP agent asks of a controller: the configuration of older
// firmware (old 0x07 and 0x61 on external controllers, layout B), the
// battery data (old 0x70, sub-opcode 112), a logical drive's group
// configuration (204) and parameters (206), and the environment status of
// one element kind (215 with parameter byte 0 naming it).
#include "sim/commands.h"
#include "sim/pages.h"

#include "protocol/bytes.h"

#include <algorithm>

namespace sim {

namespace {

// ---- Layout B: byte 0 the logical drives, entries of 420 bytes from byte
// 4, indexed by drive number; entry byte 2 spans; spans of 52 bytes from
// entry byte 4 (byte 0 the drives); drive items of 12 bytes from span byte
// 4: channel, target, two bytes, u32 start, u32 size. Member i of a drive
// is item i / 8 of span i % 8, so the first items of the spans form the
// drive's array.
constexpr size_t kEntrySize = 420, kSpanSize = 52, kItemSize = 12, kSpanItems = 4, kSpans = 8;

std::vector<uint8_t> layoutB(const Unit &u, size_t base, size_t size) {
  std::vector<uint8_t> p(size);
  uint16_t count = 0;
  for (const auto &d : u.config.drives) count = std::max<uint16_t>(count, uint16_t(d.number + 1));
  proto::ByteWriter w(p);
  w.u8(base, uint8_t(std::min<uint16_t>(count, 255)));
  for (const auto &d : u.config.drives) {
    const size_t entry = base + 4 + size_t(d.number) * kEntrySize;
    if (entry + kEntrySize > p.size()) continue;
    const size_t members = std::min(d.members.size(), kSpans * kSpanItems);
    w.u8(entry + 2, uint8_t(std::min(members, kSpans)));
    for (size_t i = 0; i < members; ++i) {
      const size_t span = entry + 4 + (i % kSpans) * kSpanSize;
      const size_t item = span + 4 + (i / kSpans) * kItemSize;
      w.u8(span, uint8_t(i / kSpans + 1));
      w.u8(item, d.members[i].channel);
      w.u8(item + 1, d.members[i].target);
      w.u32(item + 8, d.memberBlocks);
    }
  }
  return p;
}

void oldConfigFamily0(CommandContext &c) { c.dataIn = layoutB(c.unit, 0, 3784); }

// 0x61: 4468 bytes from byte 8; with the first parameter 1 (six-channel
// controllers) 4660 bytes.
void oldConfig(CommandContext &c) { c.dataIn = layoutB(c.unit, 8, c.cdb[3] == 1 ? 4660 : 4468); }

// ---- Battery data, 12 bytes: u16 current, maximum and threshold power in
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

constexpr uint8_t kBatteryPage = 16;

void battery(CommandContext &c, uint8_t page) {
  if (!c.unit.battery.present || page != kBatteryPage) {
    c.status = st::kBadParameter;
    return;
  }
  c.dataIn = batteryData(c.unit.battery);
}

void oldBattery(CommandContext &c) { battery(c, c.cdb[3]); }

// Sub-opcode 112 with the battery page; any other page is the pair's
// subsystem data.
void getSubsystemData(CommandContext &c) {
  if (c.mailbox[22] == kBatteryPage) {
    battery(c, kBatteryPage);
    return;
  }
  for (const CommandRow &row : partnerCommands())
    if (row.kind == CommandKind::NewInterface && row.code == 112) return row.run(c);
  c.status = st::kBadParameter;
}

// ---- Group configuration of one logical drive (u16 at block byte 22):
// one 16-byte record per member disk (0x0F, device number 0xC000 + its
// index in the device table), then a group (0x8000 + drive number) of the
// disks with its usable size, then the drive referring to the group; RAID
// 0 and JBOD drives refer to their disks directly.
void putHead(std::vector<uint8_t> &p, uint8_t type, uint16_t id, uint32_t size, const std::vector<uint16_t> &refs,
             uint32_t perMember) {
  std::vector<uint8_t> r(16 + 8 * refs.size());
  proto::ByteWriter w(r);
  w.u8(0, type);
  w.u16(2, id);
  w.u32(4, size);
  w.u8(8, uint8_t(refs.size()));
  w.u32(12, perMember);
  for (size_t i = 0; i < refs.size(); ++i) w.u16(16 + i * 8 + 2, refs[i]);
  p.insert(p.end(), r.begin(), r.end());
}

void getGroupConfiguration(CommandContext &c) {
  const LogicalDrive *d = c.unit.drive(mailboxU16(c, 22));
  if (!d) {
    c.status = st::kNoGroup;
    return;
  }
  std::vector<uint8_t> p;
  std::vector<uint16_t> disks;
  for (const Address &a : d->members) {
    auto it = std::find_if(c.unit.devices.begin(), c.unit.devices.end(), [&](const Device &x) { return x.addr == a; });
    const uint16_t id = uint16_t(0xC000 + (it - c.unit.devices.begin()));
    std::vector<uint8_t> r(16);
    proto::ByteWriter w(r);
    w.u8(0, 0x0F);
    w.u8(1, it != c.unit.devices.end() ? it->state : 0);
    w.u16(2, id);
    w.u32(4, it != c.unit.devices.end() ? it->blocks : 0);
    w.u8(9, a.channel);
    w.u8(10, a.target);
    w.u8(11, a.lun);
    p.insert(p.end(), r.begin(), r.end());
    disks.push_back(id);
  }
  const uint32_t n = uint32_t(d->members.size());
  if (d->raid == 0 || d->raid == 7) {
    putHead(p, d->raid, d->number, d->blocks(), disks, d->memberBlocks);
  } else {
    const uint16_t group = uint16_t(0x8000 + d->number);
    putHead(p, d->raid, group, d->blocks(), disks, d->memberBlocks);
    putHead(p, 12, d->number, d->blocks(), {group}, d->memberBlocks * n);
  }
  c.dataIn = std::move(p);
}

// ---- Logical drive parameters (drive in block byte 16), 16 bytes: byte 5
// RAID level, 6 stripe code, 7 cache bits (0x10 write back).
void getLogicalDriveParameters(CommandContext &c) {
  const LogicalDrive *d = c.unit.drive(mailboxU16(c, 16));
  if (!d) {
    c.status = st::kNoSuchAddress;
    return;
  }
  c.dataIn.assign(16, 0);
  c.dataIn[5] = d->raid;
  c.dataIn[6] = d->stripeCode;
  c.dataIn[7] = d->writeBack ? 0x10 : 0;
}

// ---- Environment status of one element kind: byte 0 one page, bytes 5-6
// the bytes that follow the header and its elements in all (big-endian),
// the page from byte 8 (code, big-endian length, count at 11) and its
// elements from byte 12. Element bytes: 0 status, 1 the enclosure's drive
// slots (a sensor's temperature), 2 the enclosure's number, from 1.
// Kind 0 answers every page, as before.
constexpr uint8_t kFans = 1, kSupplies = 2, kSensors = 3, kSpeakers = 4, kEnclosures = 6;

size_t elementSize(uint8_t kind) { return kind == kSensors ? 8 : kind == kEnclosures ? 40 : 4; }

std::vector<uint8_t> envKindPage(const Unit &u, uint8_t kind) {
  std::vector<uint8_t> elements;
  size_t count = 0;
  auto add = [&](uint8_t status, uint8_t byte1, size_t enclosure) {
    std::vector<uint8_t> e(elementSize(kind));
    e[0] = status;
    e[1] = byte1;
    e[2] = uint8_t(enclosure + 1);
    elements.insert(elements.end(), e.begin(), e.end());
    ++count;
  };
  for (size_t i = 0; i < u.enclosures.size(); ++i) {
    const Enclosure &e = u.enclosures[i];
    switch (kind) {
    case kFans:
      for (uint8_t k = 0; k < e.fans; ++k) add(k < e.fansFailed ? 0 : k < e.fansFailed + e.fansCritical ? 2 : 1, 0, i);
      break;
    case kSupplies:
      for (uint8_t k = 0; k < e.supplies; ++k) add(k < e.suppliesFailed ? 2 : 1, 0, i);
      break;
    case kSensors:
      for (uint8_t k = 0; k < e.sensors; ++k)
        add(k < e.sensorsFailed ? 2 : k < e.sensorsFailed + e.sensorsCritical ? 0x05 : 1, 30, i);
      break;
    case kSpeakers:
      for (uint8_t k = 0; k < e.speakers; ++k) add(1, 0, i);
      break;
    case kEnclosures: add(uint8_t(0x01 | (e.typeBit ? 0x10 : 0)), e.slots, i); break;
    default: break;
    }
  }
  const size_t fits = (kEnvPageSize - 12) / elementSize(kind);
  count = std::min(count, std::min<size_t>(fits, 255));
  elements.resize(count * elementSize(kind));
  std::vector<uint8_t> p(kEnvPageSize);
  p[0] = 1;
  proto::put_u16be(&p[5], uint16_t(12 + elements.size()));
  p[8] = kind;
  proto::put_u16be(&p[9], uint16_t(1 + elements.size()));
  p[11] = uint8_t(count);
  std::copy(elements.begin(), elements.end(), p.begin() + 12);
  return p;
}

void getEnvStatus(CommandContext &c) {
  const uint8_t kind = c.mailbox[22];
  c.dataIn = kind == 0 ? envStatusPage(c.unit) : envKindPage(c.unit, kind);
}

constexpr CommandRow kRows[] = {
    {CommandKind::OldInterface, 0x07, "read configuration", oldConfigFamily0},
    {CommandKind::OldInterface, 0x61, "read configuration", oldConfig},
    {CommandKind::OldInterface, 0x70, "battery data", oldBattery},
    {CommandKind::NewInterface, 112, "VQRCIOCTL_GET_SUBSYSTEM_DATA", getSubsystemData},
    {CommandKind::NewInterface, 204, "VQRCIOCTL_GETGROUPCONFINFO", getGroupConfiguration},
    {CommandKind::NewInterface, 206, "VQRCIOCTL_GETLOGDEVPARAMETER", getLogicalDriveParameters},
    {CommandKind::NewInterface, 215, "VQRCIOCTL_GETENVSTATUS", getEnvStatus},
};

} // namespace

std::span<const CommandRow> agentCommands() { return kRows; }

} // namespace sim
