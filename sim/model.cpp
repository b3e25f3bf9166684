/*
 * Implements the lookups, size arithmetic and event numbering of the model's structs. Lookups scan
 * in stored order and return pointers into the model's own containers, or nullptr when nothing
 * matches; the caller owns nothing. An event gets its number when it is added, and find() relies
 * on that numbering having no gaps.
 */
#include "sim/model.h"

#include <algorithm>

namespace sim {

namespace {
// With members of 100 blocks, RAID 5 over three gives 200, code 6 over three gives 150, and RAID 1
// over three counts one pair, 100.
uint64_t usableOf(uint8_t raid, uint64_t n, uint64_t memberBlocks) {
  switch (raid) {
  case 1: return memberBlocks * (n / 2 ? n / 2 : 1);
  // Every block is kept twice over the members, an odd count of them too.
  case 6: return n > 1 ? memberBlocks * n / 2 : memberBlocks;
  case 3:
  case 5: return n > 1 ? memberBlocks * (n - 1) : memberBlocks;
  default: return memberBlocks * n;
  }
}
} // namespace

uint32_t LogicalDrive::blocks() const {
  uint64_t sum = spans.empty() ? usableOf(raid, members.size(), memberBlocks) : 0;
  // Spans add up; the 64-bit sum is capped, not wrapped.
  for (const auto &s : spans) sum += usableOf(raid, s.disks, s.length);
  return uint32_t(std::min<uint64_t>(sum, UINT32_MAX));
}

void EventLog::add(Event e) {
  e.sequence = next++;
  entries.push_back(e);
  while (entries.size() > kKept) entries.pop_front();
}

const Event *EventLog::find(uint32_t sequence) const {
  if (entries.empty() || sequence < entries.front().sequence || sequence >= next) return nullptr;
  // Numbers are consecutive, so with 10 in front, 12 is at index 2.
  return &entries[sequence - entries.front().sequence];
}

void EventLog::reset() {
  next = 0;
  entries.clear();
}

Device *Unit::device(Address a) {
  for (auto &d : devices)
    if (d.addr == a) return &d;
  return nullptr;
}

const Device *Unit::device(Address a) const { return const_cast<Unit *>(this)->device(a); }

LogicalDrive *Unit::drive(uint16_t number) {
  for (auto &d : config.drives)
    if (d.number == number) return &d;
  return nullptr;
}

std::vector<Controller *> Host::internalControllers() const {
  std::vector<Controller *> list;
  for (auto &c : controllers)
    if (c->internal) list.push_back(c.get());
  return list;
}

Controller *Host::internalController(size_t n) const {
  for (auto &c : controllers)
    if (c->internal && n-- == 0) return c.get();
  return nullptr;
}

size_t Host::internalCount() const {
  size_t n = 0;
  for (auto &c : controllers) n += c->internal ? 1 : 0;
  return n;
}

Controller *Host::controller(const std::string &id) const {
  for (auto &c : controllers)
    if (c->id == id) return c.get();
  return nullptr;
}

} // namespace sim
