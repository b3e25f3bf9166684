// Commands the SNMP agent asks of a controller: the configuration of older
// firmware (old 0x07 and 0x61 on external controllers, layout B) and the
// battery data (old 0x70, sub-opcode 112). The group configuration (204),
// logical-drive parameters (206) and the environment status by element
// kind (215) come from the configuration engine and the enclosure pages
// (cmd_config.cpp, cmd_devices.cpp, env_pages.cpp).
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

constexpr CommandRow kRows[] = {
    {CommandKind::OldInterface, 0x07, "read configuration", oldConfigFamily0},
    {CommandKind::OldInterface, 0x61, "read configuration", oldConfig},
    {CommandKind::OldInterface, 0x70, "battery data", oldBattery},
    {CommandKind::NewInterface, 112, "VQRCIOCTL_GET_SUBSYSTEM_DATA", getSubsystemData},
};

} // namespace

std::span<const CommandRow> agentCommands() { return kRows; }

} // namespace sim
