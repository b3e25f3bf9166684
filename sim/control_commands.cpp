// The requests of the control tool, one function each.
#include "sim/control.h"
#include "sim/json_reader.h"
#include "sim/operations.h"

#include <cstdio>

namespace sim {

namespace {

using nlohmann::json;

// What a handler works on. A handler that alters persistent state sets changed, which makes
// controlReply write the state file.
struct Request {
  SimHost &sim;
  Host &host;
  SimClock &clock;
  const JsonReader &r;
  bool changed = false;
};

json addressJson(Address a) { return json::array({a.channel, a.target, a.lun}); }

const char *deviceStateName(uint8_t s) {
  switch (s) {
  case pd::kOnline: return "online";
  case pd::kRebuild: return "rebuild";
  case pd::kDead: return "dead";
  case pd::kHotSpare: return "hot_spare";
  default: return "other";
  }
}

const char *driveStateName(uint8_t s) {
  return s == ld::kOnline ? "online" : s == ld::kCritical ? "critical" : s == ld::kOffline ? "offline" : "other";
}

const char *opName(OpKind k) {
  switch (k) {
  case OpKind::Rebuild: return "rebuild";
  case OpKind::Check: return "check";
  case OpKind::Expand: return "expand";
  case OpKind::Init: return "init";
  default: return "none";
  }
}

// An unknown id ends the request here, so callers get a reference that needs no null check.
Controller &controllerOf(Request &q) {
  Controller *c = q.host.controller(q.r.at("controller").text(64));
  if (!c) q.r.at("controller").fail("no such controller");
  return *c;
}

// Channel and target are required while the LUN defaults to 0. The 0-255 bounds make the narrowing
// to a byte lossless.
Device &deviceOf(Request &q, Controller &c) {
  Address a{uint8_t(q.r.at("channel").integer(0, 255)), uint8_t(q.r.at("target").integer(0, 255)),
            uint8_t(q.r.integer("lun", 0, 255, 0))};
  Device *d = c.unit->device(a);
  if (!d) q.r.fail("no device at that address");
  return *d;
}

// The FNV-1a hash of bytes (32 bits), by which the status names an image.
uint32_t fnv1a(const std::vector<uint8_t> &bytes) {
  uint32_t hash = 2166136261u;
  // Unsigned arithmetic wraps at 32 bits, as the hash requires, and the xor comes before the
  // multiplication (the "a" in FNV-1a). No bytes at all give the starting value 2166136261.
  for (uint8_t b : bytes) hash = (hash ^ b) * 16777619u;
  return hash;
}

json status(Request &q) {
  json controllers = json::array(), units = json::array(), disks = json::array(), jbods = json::array();
  uint64_t now = q.clock.nowMs();
  for (auto &c : q.host.controllers) {
    json paths = json::array();
    for (auto &p : c->paths) paths.push_back(p.name);
    controllers.push_back({{"id", c->id}, {"interface", c->internal ? "internal" : "external"}, {"type", c->type},
                           {"unit", c->unit->id}, {"slot", c->slot}, {"failed", c->failed}, {"paths", paths},
                           {"next_event", c->log.next}});
  }
  for (auto &u : q.host.units) {
    json devices = json::array(), drives = json::array(), spares = json::array();
    for (auto &d : u->devices)
      devices.push_back({{"address", addressJson(d.addr)}, {"type", d.peripheralType()}, {"state", deviceStateName(d.state)},
                         {"present", d.present}, {"blocks", d.blocks}});
    for (auto &d : u->config.drives) {
      json members = json::array();
      for (auto a : d.members) members.push_back(addressJson(a));
      json drive = {{"number", d.number}, {"raid", d.raid}, {"state", driveStateName(d.state)}, {"members", members},
                    {"blocks", d.blocks()}, {"operation", opName(d.op.kind)},
                    {"initialized", d.initialized}, {"member_start", d.memberStart},
                    {"member_blocks", d.memberBlocks}};
      // Progress is a percentage rounded down: 255 of 1000 blocks gives 25500 / 1000 = 25. The
      // position is widened first because 50,000,000 * 100 no longer fits 32 bits, and a drive of
      // 0 blocks reports 0 instead of dividing by zero.
      if (d.op.kind != OpKind::None)
        drive["progress"] = d.blocks() ? uint64_t(operationPosition(d, now)) * 100 / d.blocks() : 0;
      drives.push_back(drive);
    }
    for (auto a : u->config.spares) spares.push_back(addressJson(a));
    json unit = {{"id", u->id}, {"devices", devices}, {"logical_drives", drives}, {"hot_spares", spares}};
    // The last online-expansion request (old 0x2A) as sent, in hex.
    if (auto z = u->stores.find("zova_request"); z != u->stores.end()) {
      std::string text;
      // The high half of the byte is written first, so 0x2A becomes "2a".
      for (uint8_t b : z->second) text += "0123456789abcdef"[b >> 4], text += "0123456789abcdef"[b & 15];
      unit["expansion_request"] = text;
    }
    // The firmware image flashed last (record 2): its size and FNV-1a hash.
    if (auto f = u->stores.find("image_2"); f != u->stores.end())
      unit["flashed_image"] = {{"bytes", f->second.size()}, {"fnv1a", fnv1a(f->second)}};
    // What each enclosure's SES device took by WRITE BUFFER: its chunks
    // in order from chunk 0, the same way.
    json enclosure_images = json::array();
    // Enclosures count from 1 but their chunks from 0. The inner loop stops at the first chunk
    // that is not stored, so with chunks 0, 1 and 3 present only 0 and 1 enter the size and the
    // hash.
    for (size_t n = 1; n <= u->enclosures.size(); ++n) {
      std::vector<uint8_t> image;
      size_t chunks = 0;
      for (auto k = u->stores.find(sesChunkKey(n, 0)); k != u->stores.end(); k = u->stores.find(sesChunkKey(n, ++chunks)))
        image.insert(image.end(), k->second.begin(), k->second.end());
      if (chunks > 0) enclosure_images.push_back({{"enclosure", n}, {"bytes", image.size()}, {"fnv1a", fnv1a(image)}});
    }
    if (!enclosure_images.empty()) unit["enclosure_images"] = enclosure_images;
    units.push_back(unit);
  }
  for (auto &d : q.host.disks) disks.push_back(d.path.name);
  for (auto &j : q.host.jbods) jbods.push_back(j.path.name);
  return {{"time_ms", now}, {"scale", q.clock.scale()}, {"controllers", controllers}, {"units", units},
          {"sg_disks", disks}, {"jbod_enclosures", jbods}};
}

// The common course of "pull" and "insert", which differ only in the model function passed as
// action.
json driveAction(Request &q, void (*action)(Unit &, Device &, const Rates &, uint64_t, Controller &)) {
  q.r.object({"cmd", "controller", "channel", "target", "lun"});
  Controller &c = controllerOf(q);
  Device &d = deviceOf(q, c);
  action(*c.unit, d, q.host.rates, q.clock.nowMs(), *logger(*c.unit));
  q.changed = true;
  return json::object();
}

// "fail" takes the failure cause the controller records (default: the
// drive stopped answering selection).
json failWithCause(Request &q) {
  q.r.object({"cmd", "controller", "channel", "target", "lun", "cause"});
  Controller &c = controllerOf(q);
  Device &d = deviceOf(q, c);
  // Noted before failDrive runs, so that failing a drive that is already dead keeps the cause
  // recorded the first time.
  const bool wasDead = d.state == pd::kDead;
  failDrive(*c.unit, d, q.host.rates, q.clock.nowMs(), *logger(*c.unit));
  if (!wasDead) d.failureCause = uint8_t(q.r.integer("cause", 0, 255, kCauseSelectionTimeout));
  q.changed = true;
  return json::object();
}

// Up to 16 request-sense bytes written as hexadecimal digits, two a byte.
std::array<uint8_t, 16> senseBytes(Request &q) {
  std::array<uint8_t, 16> sense{};
  // Without "sense" the answer is 16 zero bytes; a shorter string fills the front and leaves the
  // rest zero, so "7000" sets byte 0 to 0x70 and byte 1 to 0.
  if (!q.r.has("sense")) return sense;
  const std::string hex = q.r.at("sense").text(2 * sense.size());
  // The digits are checked first because std::stoul takes signs and leading spaces, and reports
  // bad text with exceptions that controlReply does not catch.
  if (hex.size() % 2 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    q.r.at("sense").fail("must be up to 16 bytes in hexadecimal digits");
  for (size_t i = 0; i < hex.size() / 2; ++i) sense[i] = uint8_t(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
  return sense;
}

json raiseEvent(Request &q) {
  q.r.object({"cmd", "controller", "code", "channel", "target", "lun", "detail_word", "sense"});
  Controller &c = controllerOf(q);
  // The address need not belong to a device: the event is logged either way, and only the
  // predictive-failure step below looks the device up.
  Address a{uint8_t(q.r.integer("channel", 0, 255, 0)), uint8_t(q.r.integer("target", 0, 255, 0)),
            uint8_t(q.r.integer("lun", 0, 255, 0))};
  const uint32_t code = uint32_t(q.r.at("code").integer(0, 0xFFFF));
  const std::array<uint8_t, 16> sense = senseBytes(q);
  // A predictive-failure notice leaves its sense (fixed format, SCSI SPC:
  // key in byte 2, ASC 12, ASCQ 13) on the drive for page 5.
  if (Device *d = c.unit->device(a); d && code == ev::kPhysPfa) {
    d->pfaSense = {uint8_t(sense[2] & 0x0F), sense[12], sense[13]};
    // The count stops at 255 rather than going on past it.
    if (d->pfaCount < 255) ++d->pfaCount;
  }
  logEvent(c, code, a, q.clock.nowMs(), uint32_t(q.r.integer("detail_word", 0, 0xFFFFFFFF, 0)), sense);
  q.changed = true;
  return {{"next_event", c.log.next}};
}

// Builds the whole injection in a local object and queues it as the last step, so a request
// refused at any check leaves no injection behind.
json inject(Request &q) {
  q.r.object({"cmd", "controller", "sub_opcode", "opcode", "cdb", "status", "count", "skip", "mode", "sense_key", "asc",
              "ascq", "result"});
  Injection inj;
  const Controller &c = controllerOf(q);
  inj.controller = c.id;
  int keys = 0;
  for (auto [key, match] : {std::pair{"sub_opcode", Injection::Match::SubOpcode}, {"opcode", Injection::Match::Opcode},
                            {"cdb", Injection::Match::Cdb}}) {
    if (!q.r.has(key)) continue;
    ++keys;
    inj.match = match;
    inj.code = uint8_t(q.r.at(key).integer(0, 255));
  }
  // Each key found above overwrites the match and code of the one before, so anything but exactly
  // one key is refused.
  if (keys != 1) q.r.fail("name one of \"sub_opcode\", \"opcode\" or \"cdb\"");
  // The lower bound keeps bit 15 set, as in the controller's native statuses; the default 0x8106
  // is st::kBusy.
  inj.status = uint16_t(q.r.integer("status", 0x8000, 0xFFFF, 0x8106));
  inj.count = uint32_t(q.r.integer("count", 1, 1000000, 1));
  inj.skip = uint32_t(q.r.integer("skip", 0, 1000000, 0));
  // The mode "status" assigns nothing below and so keeps the mode an Injection starts with; an
  // unknown word is refused.
  std::string mode = q.r.text("mode", 16, "status");
  if (mode == "no_sense") inj.mode = Injection::Mode::NoSense;
  else if (mode == "transport") inj.mode = Injection::Mode::Transport;
  else if (mode == "unit_attention") inj.mode = Injection::Mode::UnitAttention;
  else if (mode == "sense") inj.mode = Injection::Mode::Sense;
  else if (mode == "kernel_result") inj.mode = Injection::Mode::KernelResult;
  else if (mode != "status")
    q.r.at("mode").fail("must be \"status\", \"no_sense\", \"transport\", \"unit_attention\", \"sense\" or "
                        "\"kernel_result\"");
  // The three sense fields default to 0 in this mode. In any other mode their presence is refused,
  // so a caller learns that they would have no effect.
  if (inj.mode == Injection::Mode::Sense) {
    inj.senseKey = uint8_t(q.r.integer("sense_key", 0, 15, 0));
    inj.asc = uint8_t(q.r.integer("asc", 0, 255, 0));
    inj.ascq = uint8_t(q.r.integer("ascq", 0, 255, 0));
  } else if (q.r.has("sense_key") || q.r.has("asc") || q.r.has("ascq")) {
    q.r.fail("\"sense_key\", \"asc\" and \"ascq\" go with mode \"sense\"");
  }
  if (inj.mode == Injection::Mode::KernelResult) {
    // Only the kernel array driver answers with a result of its own.
    if (!c.internal || inj.match != Injection::Match::SubOpcode)
      q.r.at("mode").fail("\"kernel_result\" is for sub-opcodes of internal controllers");
    // Required in this mode, as it is read without a default. The upper bound is the largest
    // int32_t, so the cast keeps the value.
    inj.kernelResult = int32_t(q.r.at("result").integer(1, 0x7FFFFFFF));
  } else if (q.r.has("result")) {
    q.r.at("result").fail("goes with mode \"kernel_result\"");
  }
  // changed stays false, so queuing an injection does not cause the state file to be written.
  q.sim.injections().push_back(inj);
  return json::object();
}

json unitAttention(Request &q) {
  q.r.object({"cmd", "sg", "count"});
  std::string sg = q.r.at("sg").text(32);
  bool known = false;
  // The name may belong to a controller path, a plain disk or a JBOD enclosure, so all three lists
  // are searched before anything is counted.
  for (auto &c : q.host.controllers)
    for (auto &p : c->paths) known = known || p.name == sg;
  for (auto &d : q.host.disks) known = known || d.path.name == sg;
  for (auto &j : q.host.jbods) known = known || j.path.name == sg;
  if (!known) q.r.at("sg").fail("no such sg device");
  // Counts add up: a request for 3 while 2 are pending makes 5.
  q.sim.unitAttentions()[sg] += uint32_t(q.r.integer("count", 1, 1000, 1));
  return json::object();
}

json pairMember(Request &q, bool fail) {
  q.r.object({"cmd", "controller"});
  Controller &c = controllerOf(q);
  if (!c.unit->isPair()) q.r.at("controller").fail("not a member of a pair");
  // A controller already in the wanted state gets a plain success, with no second event in the log
  // and no write of the state file.
  if (c.failed == fail) return json::object();
  c.failed = fail;
  // The logger is chosen after the flag has changed, so the choice sees the pair's new state. The
  // event carries the slot of the changed controller, and none is logged when there is no logger.
  if (Controller *by = logger(*c.unit)) logEvent(*by, fail ? ev::kCtlOffline : ev::kCtlOnline, Address{}, q.clock.nowMs(), c.slot);
  q.changed = true;
  return json::object();
}

json resetLog(Request &q) {
  q.r.object({"cmd", "controller"});
  controllerOf(q).log.reset();
  q.changed = true;
  return json::object();
}

json step(Request &q) {
  q.r.object({"cmd", "ms"});
  // One step is limited to 2^40 ms, roughly 34 years.
  q.clock.step(uint64_t(q.r.at("ms").integer(0, int64_t(1) << 40)));
  q.changed = true;
  return {{"time_ms", q.clock.nowMs()}};
}

json scale(Request &q) {
  q.r.object({"cmd", "value"});
  q.clock.setScale(q.r.number("value", 0, 1e6, 1.0));
  return {{"time_ms", q.clock.nowMs()}, {"scale", q.clock.scale()}};
}

json journal(Request &q) {
  q.r.object({"cmd", "last"});
  size_t last = size_t(q.r.integer("last", 1, 100000, 100));
  const auto &all = q.sim.journal();
  json entries = json::array();
  // Starts at the last entries asked for: of 250 entries with "last" 100, index 150 is the first.
  // The comparison keeps the unsigned subtraction from wrapping when the journal is shorter than
  // that.
  for (size_t i = all.size() > last ? all.size() - last : 0; i < all.size(); ++i) {
    const JournalEntry &e = all[i];
    std::string bytes;
    char hex[4];
    for (uint8_t b : e.bytes()) {
      // Each byte after the first brings its own leading space, so " 2a" and its ending zero just
      // fill the four characters.
      std::snprintf(hex, sizeof hex, bytes.empty() ? "%02x" : " %02x", b);
      bytes += hex;
    }
    char status[16];
    std::snprintf(status, sizeof status, "%08x", e.status);
    json entry = {{"ms", e.ms}, {"where", e.where}, {"kind", e.kind}, {"bytes", bytes}, {"status", status}, {"seq", e.seq}};
    if (e.why) entry["why"] = e.why;
    entries.push_back(std::move(entry));
  }
  return {{"entries", entries}};
}

// Built-in names are tried before the tables, so a table row with the same "cmd" would not be
// reached. Among the rows the first match answers.
json dispatch(Request &q) {
  std::string cmd = q.r.at("cmd").text(32);
  if (cmd == "status") return q.r.object({"cmd"}), status(q);
  if (cmd == "fail") return failWithCause(q);
  if (cmd == "pull") return driveAction(q, pullDrive);
  if (cmd == "insert") return driveAction(q, insertDrive);
  if (cmd == "event") return raiseEvent(q);
  if (cmd == "inject") return inject(q);
  if (cmd == "unit_attention") return unitAttention(q);
  if (cmd == "pair_fail") return pairMember(q, true);
  if (cmd == "pair_restore") return pairMember(q, false);
  if (cmd == "reset_log") return resetLog(q);
  if (cmd == "step") return step(q);
  if (cmd == "scale") return scale(q);
  if (cmd == "journal") return journal(q);
  for (auto group : {lifecycleControls(), configControls()}) {
    for (const ControlRow &row : group) {
      if (cmd != row.cmd) continue;
      ControlRequest request{q.sim, q.host, q.clock, q.r};
      json reply = row.run(request);
      // The row reports changes in its own request object; without this the state file would not
      // be written for it.
      q.changed = q.changed || request.changed;
      return reply;
    }
  }
  q.r.at("cmd").fail("unknown command \"" + cmd + "\"");
}

} // namespace

std::string controlReply(SimHost &sim, std::string_view line) {
  json request;
  try {
    // Parsed before the lock is taken, so malformed text is refused without holding up the model.
    request = parseJson(line);
  } catch (const ScenarioError &e) {
    return json({{"ok", false}, {"error", e.what()}}).dump();
  }
  // The handler, the write of the state file and the building of the reply run in one withModel
  // call, so the reply describes the model as this request left it.
  return sim.withModel([&](Host &host, SimClock &clock) {
    JsonReader r(request, "");
    Request q{sim, host, clock, r};
    try {
      if (!request.is_object()) r.fail("must be an object");
      json reply = dispatch(q);
      // Handlers return only their own fields, so an empty object becomes {"ok": true}.
      reply["ok"] = true;
      // Written before the reply is returned, so a client reads its success only after
      // persistLocked has run.
      if (q.changed) sim.persistLocked();
      return reply.dump();
    } catch (const ScenarioError &e) {
      return json({{"ok", false}, {"error", e.what()}}).dump();
    }
  });
}

} // namespace sim
