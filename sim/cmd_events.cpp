// Event log and statistics commands: health status (the next event
// number), one event, and the I/O counters since the last read.
#include "sim/commands.h"
#include "sim/pages.h"

#include <algorithm>

#include "protocol/bytes.h"

namespace sim {

namespace {

void getHealthStatus(CommandContext &c) {
  c.dataIn.assign(kHealthPageSize, 0);
  proto::put_u32le(&c.dataIn[40], c.controller.log.next);
}

// Event number: bits 0-7 in byte 22, 8-15 in 23, 16-23 in 16, 24-31 in 17.
void getEvent(CommandContext &c) {
  uint32_t number = uint32_t(c.mailbox[22]) | uint32_t(c.mailbox[23]) << 8 | uint32_t(c.mailbox[16]) << 16 |
                    uint32_t(c.mailbox[17]) << 24;
  const Event *e = c.controller.log.find(number);
  if (!e) {
    c.status = st::kBadParameter;
    return;
  }
  c.dataIn.assign(kEventPageSize, 0);
  proto::ByteWriter w(c.dataIn);
  w.u32(0, e->word0);
  w.u32(4, e->sequence);
  w.u32(8, e->code);
  w.u32(44, e->time);
  w.u8(13, e->addr.channel);
  w.u8(14, e->addr.target);
  w.u8(15, e->addr.lun);
  w.u8(16, e->detail);
  w.u32(20, e->detailWord);
  if (e->code == 28 || e->code == 702) w.copy(24, e->sense.data(), e->sense.size());
}

// The controller's NVRAM error log (VQRCIOCTL_NVRAM_EVENT_OP) over its
// event log: action byte 22 (0 clear, 1 information, 3 read the entry
// numbered by the u32 at 24). Clearing empties this view only; the event
// log the driver fetches keeps its entries.
void nvramEventOp(CommandContext &c) {
  EventLog &log = c.controller.log;
  const uint32_t oldest = log.entries.empty() ? log.next : log.entries.front().sequence;
  const uint32_t first = std::max(oldest, c.controller.nvramClearedBelow);
  switch (c.mailbox[22]) {
  case 0:
    c.controller.nvramClearedBelow = log.next;
    return;
  case 1: {
    c.dataIn.assign(16, 0);
    proto::ByteWriter w(c.dataIn);
    w.u32(0, uint32_t(EventLog::kKept));
    w.u32(4, log.next - std::min(first, log.next));
    w.u32(8, first);
    w.u32(12, log.next ? log.next - 1 : 0);
    return;
  }
  case 3: {
    const uint32_t number = proto::get_u32le(&c.mailbox[24]);
    const Event *e = number >= first ? log.find(number) : nullptr;
    if (!e) {
      c.status = st::kBadParameter;
      return;
    }
    c.dataIn.assign(64, 0);
    proto::ByteWriter w(c.dataIn);
    w.u32(0, e->sequence);
    w.u32(4, e->time);
    w.u32(8, e->code);
    w.u8(13, e->addr.channel);
    w.u8(14, e->addr.target);
    w.u8(15, e->addr.lun);
    w.u32(20, e->detailWord);
    if (e->code == 28 || e->code == 702) w.copy(24, e->sense.data(), e->sense.size());
    return;
  }
  default: c.status = st::kBadParameter;
  }
}

// Counts of I/O at the scenario's rates since the previous read.
void putCounts(CommandContext &c, uint64_t &lastRead, uint32_t share) {
  uint64_t since = c.nowMs > lastRead ? c.nowMs - lastRead : 0;
  lastRead = c.nowMs;
  const Rates &r = c.host.rates;
  auto count = [&](uint32_t perSecond) { return uint32_t(uint64_t(perSecond) * share * since / 1000); };
  proto::ByteWriter w(c.dataIn);
  w.u32(16, count(r.reads));
  w.u32(20, count(r.writes));
  w.u32(24, count(r.readKb));
  w.u32(28, count(r.writeKb));
  w.u32(40, count(r.readKb) / 2);  // read cache hits
}

void getLogicalStatistics(CommandContext &c) {
  uint16_t number = mailboxU16(c, 16);
  const LogicalDrive *d = c.unit.drive(number);
  if (!d) {
    c.status = st::kNoSuchAddress;
    return;
  }
  c.dataIn.assign(kStatsPageSize, 0);
  proto::put_u16le(&c.dataIn[12], number);
  auto [it, added] = c.controller.ldStatsRead.try_emplace(number, c.nowMs);
  putCounts(c, it->second, uint32_t(d->members.size()));
}

void getPhysicalStatistics(CommandContext &c) {
  Address a = mailboxDevice(c);
  const Device *d = c.unit.device(a);
  if (!d || !d->present) {
    c.status = st::kNoSuchAddress;
    return;
  }
  c.dataIn.assign(kStatsPageSize, 0);
  c.dataIn[9] = a.channel;
  c.dataIn[10] = a.target;
  c.dataIn[11] = a.lun;
  auto [it, added] = c.controller.pdStatsRead.try_emplace(a, c.nowMs);
  putCounts(c, it->second, d->kind == DeviceKind::Disk && d->state != pd::kDead ? 1 : 0);
}

constexpr CommandRow kRows[] = {
    {CommandKind::NewInterface, 13, "VQRCIOCTL_GETLOGDEVSTATISTICS", getLogicalStatistics},
    {CommandKind::NewInterface, 15, "VQRCIOCTL_GETPHYSDEVSTATISTICS", getPhysicalStatistics},
    {CommandKind::NewInterface, 17, "VQRCIOCTL_GETHEALTHSTATUS", getHealthStatus},
    {CommandKind::NewInterface, 21, "VQRCIOCTL_GETEVENT", getEvent},
    {CommandKind::NewInterface, 153, "VQRCIOCTL_NVRAM_EVENT_OP", nvramEventOp},
};

} // namespace

std::span<const CommandRow> eventCommands() { return kRows; }

} // namespace sim
