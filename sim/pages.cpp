#include "sim/pages.h"
#include "sim/cod_config.h"
#include "sim/operations.h"
#include "sim/partner.h"

#include "protocol/bytes.h"

#include <algorithm>

namespace sim {

void putBlankPadded(std::vector<uint8_t> &page, size_t offset, const std::string &text, size_t width) {
  for (size_t i = 0; i < width && offset + i < page.size(); ++i)
    page[offset + i] = i < text.size() ? uint8_t(text[i]) : ' ';
}

namespace {

// The loop ID of a slot's first host port.
uint8_t hostPortId(uint8_t slot) { return uint8_t(0x10 + slot); }

uint16_t runningOps(const Unit &u, OpKind kind) {
  return uint16_t(std::count_if(u.config.drives.begin(), u.config.drives.end(),
                                [kind](const LogicalDrive &d) { return d.op.kind == kind; }));
}

} // namespace

std::vector<uint8_t> controllerInfoPage(const Controller &c, uint64_t nowMs) {
  std::vector<uint8_t> p(kInfoPageSize);
  proto::ByteWriter w(p);
  const Unit &u = *c.unit;
  w.u8(0, c.slot);
  w.u8(1, c.internal ? 3 : 1);          // bus type: PCI, fibre
  w.u8(2, c.type);
  w.u16(4, c.internal ? 160 : 100);     // bus speed MB/s
  w.u8(6, c.internal ? 16 : 8);         // bus width
  w.u8(8, c.hostPorts);
  putBlankPadded(p, 0x20, c.model, 16);
  w.u8(0x40, c.fwMajor);
  w.u8(0x41, c.fwMinor);
  w.u8(0x42, c.fwTurn);
  w.u8(0x43, c.fwBuild);
  w.u16(0x5A, uint16_t(c.cacheMb * 16));  // KB of a small buffer area
  putBlankPadded(p, 0x60, c.serial, 16);
  uint8_t flags = (u.battery.present ? 0x01 : 0) | (u.isPair() ? 0x04 : 0);
  w.u8(0x94, flags);
  w.u8(0x98, nowMs < c.discoveryUntil ? 0x01 : 0);
  w.u16(160, uint16_t(u.config.drives.size()));
  w.u16(166, uint16_t(std::count_if(u.devices.begin(), u.devices.end(), [](const Device &d) { return d.present; })));
  w.u8(0xB0, u.channels);
  for (uint8_t ch = 0; ch < u.channels && ch < 16; ++ch) w.u8(0xB4 + ch, u.targets);
  w.u8(220, c.fwMajor);  // the firmware word, high byte first
  w.u8(221, c.fwMinor);
  w.u16(0xD0, c.memoryMb);
  w.u16(0xD2, c.cacheMb);
  w.u16(400, runningOps(u, OpKind::BackgroundInit));
  w.u16(402, runningOps(u, OpKind::Init));
  w.u16(406, runningOps(u, OpKind::Check));
  w.u16(408, runningOps(u, OpKind::Rebuild));
  w.u16(410, runningOps(u, OpKind::Expand));
  w.u8(448, 50);  // rebuild rate
  w.u16(474, groupCount(u));  // configuration-on-disk groups
  for (const auto &d : u.config.drives)
    if (d.op.kind != OpKind::None && d.number < 32) p[480 + d.number / 8] |= uint8_t(0x80 >> (d.number % 8));
  w.u32(0x214, reportedPartnerStatus(u));  // partner status: bits 8-15 state
  // Slot in bits 4-7 and the controller number in bits 0-3 of byte 0x218;
  // bit 4 of byte 0x219: this controller is the working one.
  w.u8(0x218, uint8_t(c.slot << 4 | c.slot));
  w.u8(0x219, 0x10);
  // Bits 16-22 of that word: the port ID of the controller's host port.
  w.u8(0x21A, hostPortId(c.slot));
  if (!c.internal) {
    w.copy(0x21C, u.node0.data(), 8);
    w.copy(0x228, u.node1.data(), 8);
    // Port IDs of each slot's ports 0 and 1; only port 0 is cabled.
    w.u8(548, u.isPair() || c.slot == 0 ? hostPortId(0) : 0xFF);
    w.u8(549, 0xFF);
    w.u8(560, u.isPair() || c.slot == 1 ? hostPortId(1) : 0xFF);
    w.u8(561, 0xFF);
    w.u8(564, 2);
    w.u8(565, 2);
    // The host links' speeds, one code a channel (2: 2 Gb/s).
    for (uint8_t ch = 0; ch < u.channels && ch < 8; ++ch) w.u8(568 + ch, 2);
  }
  for (auto [offset, value] : c.infoBytes)
    if (offset < p.size()) p[offset] = value;
  return p;
}

std::vector<uint8_t> logicalDrivePage(const Unit &unit, const LogicalDrive &d, uint64_t nowMs) {
  std::vector<uint8_t> p(kLogicalPageSize);
  proto::ByteWriter w(p);
  (void)unit;
  w.u8(4, d.state);
  w.u8(5, d.raid);
  w.u8(6, d.stripeCode);
  w.u8(7, d.cacheLineCode);
  w.u8(8, uint8_t((d.writeBack ? 0x10 : 0) | (d.initialized ? 0x80 : 0)));
  uint8_t opFlags = 0;
  size_t position = 0;
  switch (d.op.kind) {
  case OpKind::Check: opFlags = 0x01; position = 144; break;
  case OpKind::Rebuild: opFlags = 0x02; position = 152; break;
  case OpKind::Init: opFlags = 0x08; position = 168; break;
  case OpKind::Expand: opFlags = 0x10; position = 176; break;
  case OpKind::BackgroundInit: opFlags = 0x04; position = 160; break;
  case OpKind::None: break;
  }
  w.u8(9, opFlags);
  w.u16(12, d.number);
  w.u8(14, uint8_t(d.members.size()));
  w.u16(34, 512);
  w.u32(40, d.blocks());
  if (position) w.u64(position, operationPosition(d, nowMs));
  for (size_t slot = 0; slot < kOpStatusOffsets.size(); ++slot) w.u16(kOpStatusOffsets[slot], d.opStatus[slot]);
  return p;
}

std::vector<uint8_t> physicalDevicePage(const Device &d) {
  std::vector<uint8_t> p(kPhysicalPageSize);
  proto::ByteWriter w(p);
  w.u8(1, d.addr.channel);
  w.u8(2, d.addr.target);
  w.u8(3, d.addr.lun);
  w.u8(4, d.present ? 1 : 0);
  w.u8(6, d.state);
  w.u8(7, d.widthBits);
  w.u16(8, d.speedMhz);
  w.u16(32, 1);
  w.copy(36, d.errors.data(), d.errors.size());
  w.u8(43, d.pfaCount);
  w.copy(44, d.pfaSense.data(), d.pfaSense.size());
  w.u16(50, uint16_t(d.blockSize));
  w.u32(52, d.blocks);
  w.u32(56, d.blocks);
  std::vector<uint8_t> inq = deviceInquiry(d);
  w.copy(128, inq.data(), inq.size());  // the whole inquiry data from byte 128
  return p;
}

std::vector<uint8_t> controllerInquiry(const Controller &c) {
  std::vector<uint8_t> p(kInquirySize);
  p[0] = 0;      // direct-access device
  p[2] = 5;      // SPC-3
  p[3] = 2;      // response data format
  p[4] = uint8_t(kInquirySize - 5);
  p[7] = 0x32;
  putBlankPadded(p, 8, c.vendor, 8);
  putBlankPadded(p, 16, c.product, 16);
  putBlankPadded(p, 32, std::to_string(c.fwMajor) + "." + std::to_string(c.fwMinor), 4);
  p[42] = uint8_t(c.companyId >> 16);
  p[43] = uint8_t(c.companyId >> 8);
  p[44] = uint8_t(c.companyId);
  for (auto [offset, value] : c.inquiryBytes)
    if (offset < p.size()) p[offset] = value;
  return p;
}

std::vector<uint8_t> deviceInquiry(const Device &d) {
  std::vector<uint8_t> p(kInquirySize);
  p[0] = d.peripheralType();
  p[2] = 3;
  p[3] = 2;
  p[4] = uint8_t(kInquirySize - 5);
  p[7] = 0x32;
  putBlankPadded(p, 8, d.vendor, 8);
  putBlankPadded(p, 16, d.product, 16);
  putBlankPadded(p, 32, d.revision, 4);
  // Vendor-specific bytes 36-55 (SPC): the serial number; a SAF-TE
  // processor names its interface at 44 instead.
  if (d.kind == DeviceKind::SafTe) putBlankPadded(p, 44, "SAF-TE", 6);
  else if (!d.serial.empty()) putBlankPadded(p, 36, d.serial, 20);
  return p;
}

} // namespace sim
