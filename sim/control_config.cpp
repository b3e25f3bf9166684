// Control requests that change a unit's configuration or write event log
// entries as the controller would: deleting and creating a logical drive
// (each logged by the controller), an event with every field of its page
// (sense data, the not-reported bit), and many events at once.
#include "sim/control.h"
#include "sim/operations.h"

#include <algorithm>
#include <array>

namespace sim {

namespace {

using nlohmann::json;

// Event codes the controller logs for a logical drive that appears or goes.
constexpr uint32_t kLdFound = 148, kLdGone = 149;
// Entries of the bad-data table (4092 bytes: a count and 1022 blocks).
constexpr size_t kMostBadBlocks = 1022;

// Looks the unit's controller up by a name of at most 64 characters. The dereference relies on
// fail not returning, as do the lookups in the handlers below.
Controller &controllerOf(ControlRequest &q) {
  Controller *c = q.host.controller(q.r.at("controller").text(64));
  if (!c) q.r.at("controller").fail("no such controller");
  return *c;
}

// Puts the drive number in the third field, the one eventPage fills from "lun", so creation and
// deletion events of one drive carry the same address.
Address driveAddress(uint16_t number) { return Address{0, 0, uint8_t(number)}; }

// Drops the drive from the unit's configuration first and logs afterwards. The event goes to
// whichever controller logger picks for the unit, which need not be the one named in the request;
// when it picks none, the drive still goes, without an event.
json deleteDrive(ControlRequest &q) {
  q.r.object({"cmd", "controller", "number"});
  Controller &c = controllerOf(q);
  Unit &u = *c.unit;
  uint16_t number = uint16_t(q.r.at("number").integer(0, kLogicalDriveNumbers - 1));
  auto it = std::find_if(u.config.drives.begin(), u.config.drives.end(),
                         [number](const LogicalDrive &d) { return d.number == number; });
  if (it == u.config.drives.end()) q.r.at("number").fail("no such logical drive");
  u.config.drives.erase(it);
  if (Controller *by = logger(u)) logEvent(*by, kLdGone, driveAddress(number), q.clock.nowMs());
  q.changed = true;
  return json::object();
}

// Builds the drive in a local and checks everything against the unit before the single push_back,
// so a refused request leaves the configuration as it was. Keep new checks above that line.
json createDrive(ControlRequest &q) {
  q.r.object({"cmd", "controller", "number", "raid", "write_back", "members", "member_blocks"});
  Controller &c = controllerOf(q);
  Unit &u = *c.unit;
  LogicalDrive d;
  d.number = uint16_t(q.r.at("number").integer(0, kLogicalDriveNumbers - 1));
  if (u.drive(d.number)) q.r.at("number").fail("that logical drive exists");
  d.raid = uint8_t(q.r.at("raid").integer(0, 7));
  if (d.raid == 2 || d.raid == 4) q.r.at("raid").fail("must be 0, 1, 3, 5, 6 or 7");
  d.writeBack = q.r.flag("write_back", false);
  JsonReader members = q.r.at("members");
  if (members.arraySize() == 0) members.fail("needs at least one drive");
  // Starts at the top of the range so that the first member always lowers or equals it; the empty
  // list was refused above, so at least one disk is taken into account.
  uint32_t smallest = UINT32_MAX;
  for (size_t i = 0; i < members.arraySize(); ++i) {
    JsonReader m = members.at(i);
    // Each member is a pair of channel and target. The cast on 0 is needed: a bare 0 converts
    // equally well to a null key pointer, which makes the call to at ambiguous.
    Address a{uint8_t(m.at(size_t(0)).integer(0, 255)), uint8_t(m.at(size_t(1)).integer(0, 255)), 0};
    const Device *dev = u.device(a);
    if (!dev || !dev->present || dev->kind != DeviceKind::Disk) m.fail("no disk present at this address");
    if (dev->state != pd::kOnline) m.fail("the disk is not online");
    // A disk serves one logical drive as a whole; there is no sharing of its remaining blocks with
    // a second one.
    for (const auto &other : u.config.drives)
      if (std::find(other.members.begin(), other.members.end(), a) != other.members.end())
        m.fail("the disk belongs to logical drive " + std::to_string(other.number));
    if (std::find(u.config.spares.begin(), u.config.spares.end(), a) != u.config.spares.end())
      m.fail("the disk is a hot spare");
    // Compares with the members accepted so far, so for [[0,1],[0,1]] the second item is the one
    // refused.
    if (std::find(d.members.begin(), d.members.end(), a) != d.members.end()) m.fail("named twice");
    d.members.push_back(a);
    smallest = std::min(smallest, dev->blocks);
  }
  // The smallest disk sets both the upper bound and the default: disks of 1000 and 800 blocks
  // allow 1 to 800, and 800 is used when the key is absent.
  d.memberBlocks = uint32_t(q.r.integer("member_blocks", 1, smallest, smallest));
  u.config.drives.push_back(d);
  if (Controller *by = logger(u)) logEvent(*by, kLdFound, driveAddress(d.number), q.clock.nowMs());
  q.changed = true;
  return {{"blocks", d.blocks()}};
}

// One event with the fields the controller's event page carries.
json eventPage(ControlRequest &q) {
  // Fills the event by hand and adds it straight to the named controller's log, bypassing logger
  // and logEvent, so a test can set fields those calls do not take from it here. Only "controller"
  // and "code" are required.
  q.r.object({"cmd", "controller", "code", "channel", "target", "lun", "detail", "detail_word", "sense", "hidden"});
  Controller &c = controllerOf(q);
  Event e;
  e.code = uint32_t(q.r.at("code").integer(0, 0xFFFF));
  e.addr = Address{uint8_t(q.r.integer("channel", 0, 255, 0)), uint8_t(q.r.integer("target", 0, 255, 0)),
                   uint8_t(q.r.integer("lun", 0, 255, 0))};
  e.detail = uint8_t(q.r.integer("detail", 0, 255, 0));
  e.detailWord = uint32_t(q.r.integer("detail_word", 0, 0xFFFFFFFF, 0));
  if (q.r.has("sense")) {
    std::vector<uint8_t> sense = q.r.at("sense").hexBytes(16);
    // hexBytes hands back exactly 16 bytes or fails, so the length of this copy does not depend on
    // the request.
    std::copy(sense.begin(), sense.end(), e.sense.begin());
  }
  if (q.r.flag("hidden", false)) e.word0 = 1u << 31;
  // The log takes whole seconds, rounded down: 12999 ms becomes 12.
  e.time = uint32_t(q.clock.nowMs() / 1000);
  c.log.add(e);
  q.changed = true;
  return {{"next_event", c.log.next}};
}

json manyEvents(ControlRequest &q) {
  q.r.object({"cmd", "controller", "code", "count"});
  Controller &c = controllerOf(q);
  uint32_t code = uint32_t(q.r.at("code").integer(0, 0xFFFF));
  int64_t count = q.r.at("count").integer(1, int64_t(EventLog::kKept));
  // The index goes along as the last argument, so three events carry 0, 1 and 2 and can be told
  // apart although code and address are equal.
  for (int64_t i = 0; i < count; ++i) logEvent(c, code, Address{}, q.clock.nowMs(), uint32_t(i));
  q.changed = true;
  return {{"next_event", c.log.next}};
}

// The bad data blocks of a logical drive (as many as the table holds).
json badBlocks(ControlRequest &q) {
  q.r.object({"cmd", "controller", "number", "blocks"});
  Controller &c = controllerOf(q);
  Unit &u = *c.unit;
  uint16_t number = uint16_t(q.r.at("number").integer(0, kLogicalDriveNumbers - 1));
  LogicalDrive *d = u.drive(number);
  if (!d) q.r.at("number").fail("no such logical drive");
  JsonReader list = q.r.at("blocks");
  if (list.arraySize() > kMostBadBlocks) list.fail("lists more blocks than the table holds");
  // The request replaces the old list instead of adding to it; an empty "blocks" therefore clears
  // the table. Order and duplicates are kept as given.
  d->badBlocks.clear();
  for (size_t i = 0; i < list.arraySize(); ++i) d->badBlocks.push_back(uint32_t(list.at(i).integer(0, 0xFFFFFFFF)));
  q.changed = true;
  return json::object();
}

// {"controller", "channel", "target", "errors": [up to 4 counters]}: the
// error counters a device reports (parity, soft, hard, miscellaneous); the
// ones not given read 0.
json deviceErrors(ControlRequest &q) {
  q.r.object({"cmd", "controller", "channel", "target", "lun", "errors"});
  Controller &c = controllerOf(q);
  Address a{uint8_t(q.r.at("channel").integer(0, 255)), uint8_t(q.r.at("target").integer(0, 255)),
            uint8_t(q.r.integer("lun", 0, 255, 0))};
  Device *d = c.unit->device(a);
  if (!d) q.r.at("target").fail("no such device");
  JsonReader errors = q.r.at("errors");
  // Counters are gathered in a zeroed local and assigned in one go, so a bad item leaves the
  // device's old counters alone, and [5] yields 5, 0, 0, 0.
  std::array<uint8_t, 4> counts{};
  if (errors.arraySize() > counts.size()) errors.fail("at most 4 counters");
  for (size_t e = 0; e < errors.arraySize(); ++e) counts[e] = uint8_t(errors.at(e).integer(0, 255));
  d->errors = counts;
  q.changed = true;
  return json::object();
}

constexpr ControlRow kRows[] = {
    {"bad_blocks", badBlocks},
    {"device_errors", deviceErrors},
    {"delete_ld", deleteDrive},
    {"create_ld", createDrive},
    {"event_page", eventPage},
    {"events", manyEvents},
};

} // namespace

// The span only views kRows, which has static storage, so it stays valid after the call.
std::span<const ControlRow> configControls() { return kRows; }

} // namespace sim
