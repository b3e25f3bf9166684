#include "sim/model.h"

namespace sim {

uint32_t LogicalDrive::blocks() const {
  uint32_t n = uint32_t(members.size());
  switch (raid) {
  case 1:
  case 6: return memberBlocks * (n / 2 ? n / 2 : 1);
  case 3:
  case 5: return n > 1 ? memberBlocks * (n - 1) : memberBlocks;
  default: return memberBlocks * n;
  }
}

void EventLog::add(Event e) {
  e.sequence = next++;
  entries.push_back(e);
  while (entries.size() > kKept) entries.pop_front();
}

const Event *EventLog::find(uint32_t sequence) const {
  if (entries.empty() || sequence < entries.front().sequence || sequence >= next) return nullptr;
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

Controller *Host::controller(const std::string &id) const {
  for (auto &c : controllers)
    if (c->id == id) return c.get();
  return nullptr;
}

} // namespace sim
