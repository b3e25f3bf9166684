/*
 * Writes the host's units, controllers and clock as one JSON document and reads it back, while a
 * lock file keeps a second host off the same path. save gathers the model through the small JSON
 * helpers and swaps the new file in by rename. load works in two passes: it checks units and
 * controllers into local copies, then puts those into the host. The writing and reading helpers
 * mirror each other in key names and element order.
 */
#include "sim/state_file.h"
#include "sim/cod_config.h"
#include "sim/config_check.h"
#include "sim/json_reader.h"
#include "sim/scenario.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace sim {

namespace {

using nlohmann::json;

json addressJson(Address a) { return json::array({a.channel, a.target, a.lun}); }

// A device's address, within the limits a scenario gives its devices.
Address readAddress(const JsonReader &r) {
  if (r.arraySize() != 3) r.fail("must be [channel, target, lun]");
  // The cast on index 0 is needed because a bare 0 is also a null pointer constant and could match
  // the overload that takes a key. The ranges keep the narrowing to uint8_t from losing bits.
  return Address{uint8_t(r.at(size_t(0)).integer(0, 15)), uint8_t(r.at(1).integer(0, 127)), uint8_t(r.at(2).integer(0, 7))};
}

// An event's address: three bytes, as the event page carries them. An
// event of a logical drive holds its number (0-31) in the third, and
// injected events may hold any byte in each.
Address readEventAddress(const JsonReader &r) {
  if (r.arraySize() != 3) r.fail("must be [channel, target, lun]");
  return Address{uint8_t(r.at(size_t(0)).integer(0, 255)), uint8_t(r.at(1).integer(0, 255)), uint8_t(r.at(2).integer(0, 255))};
}

std::string hex(const std::vector<uint8_t> &bytes) {
  std::string s;
  char b[3];
  for (uint8_t v : bytes) {
    std::snprintf(b, sizeof b, "%02x", v);
    s += b;
  }
  return s;
}

// Reverses hex. The text's own length sets the number of bytes asked of hexBytes: "0aff" has 4
// characters and gives 2 bytes. An odd length is refused before the halving could drop a digit,
// and an empty text gives an empty vector. Callers that need a fixed size check it themselves.
std::vector<uint8_t> unhex(const JsonReader &r) {
  std::string s = r.text(1 << 20);
  if (s.size() % 2) r.fail("must be hexadecimal bytes");
  json text(s);
  JsonReader whole(text, r.path());
  return s.empty() ? std::vector<uint8_t>{} : whole.hexBytes(s.size() / 2);
}

// Layout of the configuration engine (sim/cod_config.h).
json spansJson(const std::vector<DriveSpan> &spans) {
  json out = json::array();
  for (const auto &s : spans) out.push_back({s.disks, s.start, s.length});
  return out;
}

json groupsJson(const std::vector<CodGroup> &groups) {
  json out = json::array();
  for (const auto &g : groups) {
    json disks = json::array();
    for (Address a : g.disks) disks.push_back(addressJson(a));
    out.push_back({{"id", g.id}, {"disks", disks}});
  }
  return out;
}

// A key added here must also be added to the key list and the reads in readUnit, with a default
// there if files already on disk should still load.
json unitJson(const Unit &u) {
  json devices = json::array(), drives = json::array(), spares = json::array(), stores = json::object();
  for (const auto &d : u.devices)
    devices.push_back({{"address", addressJson(d.addr)}, {"state", d.state}, {"present", d.present},
                       {"blocks", d.blocks}, {"block_size", d.blockSize}, {"errors", d.errors},
                       {"failure_cause", d.failureCause}, {"serial", d.serial}, {"pfa_count", d.pfaCount},
                       {"pfa_sense", hex({d.pfaSense.begin(), d.pfaSense.end()})}});
  for (const auto &d : u.config.drives) {
    json members = json::array();
    for (auto a : d.members) members.push_back(addressJson(a));
    drives.push_back({{"number", d.number}, {"raid", d.raid}, {"write_back", d.writeBack}, {"initialized", d.initialized}, {"stripe", d.stripeCode},
                      {"cache_line", d.cacheLineCode}, {"members", members}, {"member_blocks", d.memberBlocks},
                      {"state", d.state}, {"op", int(d.op.kind)}, {"op_start", d.op.startMs},
                      {"op_end", d.op.endMs}, {"op_device", addressJson(d.op.device)}, {"group", d.group},
                      {"member_start", d.memberStart}, {"spans", spansJson(d.spans)}});
  }
  for (auto a : u.config.spares) spares.push_back(addressJson(a));
  for (const auto &[name, bytes] : u.stores) stores[name] = hex(bytes);
  return {{"devices", devices}, {"logical_drives", drives}, {"hot_spares", spares}, {"stores", stores},
          {"groups", groupsJson(u.config.groups)}};
}

json controllerJson(const Controller &c) {
  json events = json::array();
  for (const auto &e : c.log.entries)
    events.push_back({{"sequence", e.sequence}, {"code", e.code}, {"time", e.time}, {"address", addressJson(e.addr)},
                      {"detail", e.detail}, {"detail_word", e.detailWord},
                      {"sense", hex({e.sense.begin(), e.sense.end()})}});
  // The counter is stored apart from the events, so load can put it back even when the log is
  // empty.
  return {{"failed", c.failed}, {"next_event", c.log.next}, {"events", events}};
}

// Reads a unit's state into a copy; the model is changed only when all of
// the file has been read.
Unit readUnit(const JsonReader &r, const Unit &base) {
  r.object({"devices", "logical_drives", "hot_spares", "stores", "groups"});
  Unit u;
  // Devices start as copies of the model's, so one the file does not list keeps its current state.
  // Drives, groups, spares and stores come from the file alone.
  u.devices = base.devices;
  JsonReader devices = r.at("devices");
  for (size_t i = 0; i < devices.arraySize(); ++i) {
    JsonReader d = devices.at(i);
    d.object({"address", "state", "present", "blocks", "block_size", "errors", "failure_cause", "serial", "pfa_count",
              "pfa_sense"});
    Device *dev = u.device(readAddress(d.at("address")));
    if (!dev) d.at("address").fail("no such device in the scenario");
    dev->state = uint8_t(d.at("state").integer(0, 255));
    // Without this key a device counts as present, whatever the model says; the optional fields
    // below fall back on the device's current value instead.
    dev->present = d.flag("present", true);
    // A format may have changed the block length.
    dev->blocks = uint32_t(d.integer("blocks", 0, 0xFFFFFFFF, dev->blocks));
    dev->blockSize = uint32_t(d.integer("block_size", 0, 65535, dev->blockSize));
    if (d.has("errors")) {
      JsonReader errors = d.at("errors");
      if (errors.arraySize() != dev->errors.size()) errors.fail("must be 4 counters");
      for (size_t e = 0; e < dev->errors.size(); ++e) dev->errors[e] = uint8_t(errors.at(e).integer(0, 255));
    }
    // Why a dead drive was taken out, its serial and its predictive-failure
    // notices (files written before they were kept have none).
    dev->failureCause = uint8_t(d.integer("failure_cause", 0, 255, dev->failureCause));
    dev->serial = d.text("serial", 20, dev->serial);
    dev->pfaCount = uint8_t(d.integer("pfa_count", 0, 255, dev->pfaCount));
    if (d.has("pfa_sense")) {
      const std::vector<uint8_t> sense = unhex(d.at("pfa_sense"));
      if (sense.size() != dev->pfaSense.size()) d.at("pfa_sense").fail("must be 3 bytes");
      std::copy(sense.begin(), sense.end(), dev->pfaSense.begin());
    }
  }
  // Built once the devices carry their restored values. This one object then sees every drive
  // number, member disk, finished drive and hot spare in file order, so the spares are checked
  // after all drives.
  ConfigurationCheck check(u);
  JsonReader drives = r.at("logical_drives");
  for (size_t i = 0; i < drives.arraySize(); ++i) {
    JsonReader d = drives.at(i);
    d.object({"number", "raid", "write_back", "initialized", "stripe", "cache_line", "members", "member_blocks", "state", "op",
              "op_start", "op_end", "op_device", "group", "member_start", "spans"});
    LogicalDrive ld;
    ld.number = check.number(d);
    ld.raid = uint8_t(d.at("raid").integer(0, 255));
    ld.writeBack = d.flag("write_back", false);
    ld.initialized = d.flag("initialized", false);
    ld.stripeCode = uint8_t(d.integer("stripe", 0, 255, 8));
    ld.cacheLineCode = uint8_t(d.integer("cache_line", 0, 255, 8));
    JsonReader members = d.at("members");
    for (size_t m = 0; m < members.arraySize(); ++m) {
      Address a = readAddress(members.at(m));
      check.disk(members.at(m), a);
      ld.members.push_back(a);
    }
    ld.memberBlocks = uint32_t(d.at("member_blocks").integer(0, 0xFFFFFFFF));
    ld.state = uint8_t(d.at("state").integer(0, 255));
    // unitJson stores the kind as a plain number. The range bounds the cast to OpKind, so a new
    // kind above 5 needs a wider range, and renumbering would change what kept files mean.
    ld.op.kind = OpKind(d.integer("op", 0, 5, 0));
    ld.op.startMs = uint64_t(d.integer("op_start", 0, INT64_MAX, 0));
    ld.op.endMs = uint64_t(d.integer("op_end", 0, INT64_MAX, 0));
    if (d.has("op_device")) ld.op.device = readAddress(d.at("op_device"));
    ld.group = uint16_t(d.integer("group", 0, 65535, 0));
    ld.memberStart = uint32_t(d.integer("member_start", 0, 0xFFFFFFFF, 0));
    if (d.has("spans")) {
      JsonReader spans = d.at("spans");
      // The disk counts of the spans must add up to the member count: with 6 members, [3, 0, 1000]
      // and [3, 1000, 1000] give 3 + 3 = 6 and pass, while the first alone fails. An empty list
      // passes for a drive of any size.
      size_t covered = 0;
      for (size_t k = 0; k < spans.arraySize(); ++k) {
        JsonReader sp = spans.at(k);
        if (sp.arraySize() != 3) sp.fail("must be [disks, start, length]");
        DriveSpan span{uint8_t(sp.at(size_t(0)).integer(1, 255)), uint32_t(sp.at(1).integer(0, 0xFFFFFFFF)),
                       uint32_t(sp.at(2).integer(0, 0xFFFFFFFF))};
        covered += span.disks;
        ld.spans.push_back(span);
      }
      if (covered != (ld.spans.empty() ? 0 : ld.members.size())) spans.fail("must cover the members");
    }
    check.drive(members, ld);
    u.config.drives.push_back(ld);
  }
  // Without this key the copy has no groups, and load then replaces the unit's groups with that
  // empty list.
  if (r.has("groups")) {
    JsonReader groups = r.at("groups");
    for (size_t i = 0; i < groups.arraySize(); ++i) {
      JsonReader g = groups.at(i);
      g.object({"id", "disks"});
      CodGroup group{uint16_t(g.at("id").integer(0, 65535)), {}};
      JsonReader disks = g.at("disks");
      for (size_t k = 0; k < disks.arraySize(); ++k) {
        Address a = readAddress(disks.at(k));
        if (!u.device(a)) disks.at(k).fail("no such device in the scenario");
        group.disks.push_back(a);
      }
      u.config.groups.push_back(std::move(group));
    }
  }
  JsonReader spares = r.at("hot_spares");
  for (size_t i = 0; i < spares.arraySize(); ++i) {
    Address a = readAddress(spares.at(i));
    check.spare(spares.at(i), a);
    u.config.spares.push_back(a);
  }
  // Only the shape is checked here; load decodes the entries itself, as it walks the raw JSON to
  // get at their names.
  if (!r.at("stores").value().is_object()) r.at("stores").fail("must be an object");
  return u;
}

} // namespace

StateFile::StateFile(std::string path, std::string scenarioDigest) : path_(std::move(path)), digest_(std::move(scenarioDigest)) {
  // The lock sits on a file of its own because save renames a new file over path_: a lock on the
  // state file would stay with the replaced one and no longer guard the name.
  std::string lockPath = path_ + ".lock";
  lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lockFd_ < 0) throw ScenarioError(lockPath + ": cannot be opened");
  // LOCK_NB makes a second host fail at once instead of waiting for the first to end. The
  // descriptor is closed by hand on failure, as the destructor does not run for a constructor that
  // throws.
  if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
    ::close(lockFd_);
    lockFd_ = -1;
    throw ScenarioError(path_ + ": in use by another simulated host");
  }
}

StateFile::~StateFile() {
  // After a fork the child shares the lock through its inherited descriptor, so it stays in force
  // until both processes have closed theirs; an explicit LOCK_UN would drop it for both.
  if (lockFd_ >= 0) ::close(lockFd_);
}

void StateFile::load(Host &host, SimClock &clock) {
  std::optional<std::string> text = readJsonFile(path_);
  if (!text) return;  // nothing kept yet
  json doc;
  try {
    doc = parseJson(*text);
  } catch (const ScenarioError &e) {
    throw ScenarioError(path_ + ": " + e.what());
  }
  try {
    JsonReader top(doc, "");
    top.object({"format", "scenario", "clock_ms", "units", "controllers"});
    if (top.at("format").integer(0, INT32_MAX) != kStateFormat) top.at("format").fail("another format of state file");
    if (top.at("scenario").text(64) != digest_) top.at("scenario").fail("state of another scenario");
    uint64_t clockMs = uint64_t(top.at("clock_ms").integer(0, INT64_MAX));
    for (const char *key : {"units", "controllers"})
      if (!top.at(key).value().is_object()) top.at(key).fail("must be an object");
    // Each entry pairs a live unit with its new state, and nothing is applied until the last
    // controller has been checked. Units of the scenario that the file leaves out never enter the
    // list and stay as they are.
    std::vector<std::pair<Unit *, Unit>> unitStates;
    for (auto it = doc["units"].begin(); it != doc["units"].end(); ++it) {
      JsonReader r(it.value(), "/units/" + it.key());
      Unit *target = nullptr;
      for (auto &u : host.units)
        if (u->id == it.key()) target = u.get();
      if (!target) r.fail("no such unit in the scenario");
      Unit state = readUnit(r, *target);
      for (auto s = it.value()["stores"].begin(); s != it.value()["stores"].end(); ++s)
        state.stores[s.key()] = unhex(JsonReader(s.value(), r.path() + "/stores/" + s.key()));
      unitStates.emplace_back(target, std::move(state));
    }
    std::vector<std::pair<Controller *, json>> controllerStates;
    for (auto it = doc["controllers"].begin(); it != doc["controllers"].end(); ++it) {
      JsonReader r(it.value(), "/controllers/" + it.key());
      r.object({"failed", "next_event", "events"});
      Controller *c = host.controller(it.key());
      if (!c) r.fail("no such controller in the scenario");
      r.flag("failed", false);
      r.at("next_event").integer(0, UINT32_MAX);
      JsonReader events = r.at("events");
      for (size_t i = 0; i < events.arraySize(); ++i) {
        JsonReader e = events.at(i);
        e.object({"sequence", "code", "time", "address", "detail", "detail_word", "sense"});
        // These values are dropped: the calls only check type and range, so that the second pass
        // can assign from the kept JSON, where a conversion to a narrower integer would not
        // complain.
        e.at("sequence").integer(0, UINT32_MAX);
        e.at("code").integer(0, UINT32_MAX);
        e.at("time").integer(0, UINT32_MAX);
        readEventAddress(e.at("address"));
        e.at("detail").integer(0, 255);
        e.at("detail_word").integer(0, UINT32_MAX);
        // The second pass copies the decoded bytes into the event's fixed array without looking at
        // their length.
        if (unhex(e.at("sense")).size() != 16) e.at("sense").fail("must be 16 bytes");
      }
      controllerStates.emplace_back(c, it.value());
    }
    // All read: apply.
    for (auto &[unit, state] : unitStates) {
      // Only these three members are replaced; the Unit object itself stays in place, so pointers
      // to it remain valid. settleConfiguration runs once all three are in.
      unit->devices = std::move(state.devices);
      unit->config = std::move(state.config);
      unit->stores = std::move(state.stores);
      settleConfiguration(*unit);
    }
    for (auto &[c, j] : controllerStates) {
      c->failed = j["failed"].get<bool>();
      c->log.reset();
      for (auto &e : j["events"]) {
        Event ev;
        ev.sequence = e["sequence"];
        ev.code = e["code"];
        ev.time = e["time"];
        ev.addr = Address{e["address"][0], e["address"][1], e["address"][2]};
        ev.detail = e["detail"];
        ev.detailWord = e["detail_word"];
        auto sense = unhex(JsonReader(e["sense"], ""));
        std::copy(sense.begin(), sense.end(), ev.sense.begin());
        c->log.entries.push_back(ev);
      }
      c->log.next = j["next_event"];
    }
    clock.restore(clockMs);
  } catch (const ScenarioError &e) {
    throw ScenarioError(path_ + ": " + e.what());
  } catch (const json::exception &e) {
    throw ScenarioError(path_ + ": " + e.what());
  }
}

bool StateFile::save(const Host &host, const SimClock &clock) {
  json units = json::object(), controllers = json::object();
  // Hot-plugged units and the controllers on them are left out, since load fails on a unit or
  // controller that the scenario's host lacks.
  for (const auto &u : host.units)
    if (!u->hotPlugged) units[u->id] = unitJson(*u);
  for (const auto &c : host.controllers)
    if (!c->unit->hotPlugged) controllers[c->id] = controllerJson(*c);
  json doc = {{"format", kStateFormat}, {"scenario", digest_}, {"clock_ms", clock.nowMs()}, {"units", units},
              {"controllers", controllers}};
  std::string text = doc.dump(1) + "\n";
  std::string temp = path_ + ".tmp";
  // The temporary file lies beside the target, as rename replaces atomically only within one file
  // system. O_TRUNC clears what an interrupted save may have left.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // A short write counts as failure. fsync comes before the rename so that the final name is not
  // given to data still on its way to disk.
  bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size()) && ::fsync(fd) == 0;
  // close stands first so that it runs even after a failed write; the other order would skip it
  // and leak the descriptor.
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temp.c_str(), path_.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

} // namespace sim
