// Control-tool requests of the controllers' life cycle: the partner status
// of a pair (set, frozen, released, or changed later), the failure of one
// SCSI generic path, and plugging in a controller while the host runs.
#include "sim/control.h"
#include "sim/partner.h"
#include "sim/scenario.h"

namespace sim {

namespace {

using nlohmann::json;

Controller &controllerOf(ControlRequest &q) {
  Controller *c = q.host.controller(q.r.at("controller").text(64));
  if (!c) q.r.at("controller").fail("no such controller");
  return *c;
}

bool knownSg(const Host &host, const std::string &name) {
  for (auto &c : host.controllers)
    for (auto &p : c->paths)
      if (p.name == name) return true;
  for (auto &d : host.disks)
    if (d.path.name == name) return true;
  for (auto &j : host.jbods)
    if (j.path.name == name) return true;
  return false;
}

// {"controller", "release": true}, or {"controller"[, "status"][, "freeze":
// true][, "after_ms": n]}: sets the status (or freezes it as it is) now or
// after n simulated milliseconds.
json partnerRequest(ControlRequest &q) {
  q.r.object({"cmd", "controller", "status", "freeze", "release", "after_ms"});
  Unit &unit = *controllerOf(q).unit;
  bool freeze = q.r.flag("freeze", false);
  if (q.r.flag("release", false)) {
    if (q.r.has("status") || freeze || q.r.has("after_ms")) q.r.fail("\"release\" takes no other setting");
    releasePartnerStatus(unit);
  } else {
    if (!q.r.has("status") && !freeze) q.r.fail("needs \"status\" or \"freeze\"");
    PartnerStep step;
    step.fromTool = true;
    step.keepStatus = !q.r.has("status");
    step.status = step.keepStatus ? 0 : uint32_t(q.r.at("status").integer(0, 0xFFFFFFFF));
    step.freeze = freeze;
    if (q.r.has("after_ms")) {
      step.atMs = q.clock.nowMs() + uint64_t(q.r.at("after_ms").integer(0, int64_t(1) << 40));
      schedulePartner(unit, step);
    } else {
      setPartnerStatus(unit, step.keepStatus ? reportedPartnerStatus(unit) : step.status, freeze);
    }
  }
  return {{"partner_status", reportedPartnerStatus(unit)}, {"frozen", unit.runtime.frozen}};
}

json pathRequest(ControlRequest &q, bool fail) {
  q.r.object({"cmd", "sg"});
  std::string sg = q.r.at("sg").text(32);
  if (!knownSg(q.host, sg)) q.r.at("sg").fail("no such sg device");
  if (fail) q.host.failedPaths.insert(sg);
  else q.host.failedPaths.erase(sg);
  return json::object();
}

json pathFail(ControlRequest &q) { return pathRequest(q, true); }
json pathRestore(ControlRequest &q) { return pathRequest(q, false); }

// {"controller": {...}}: a controller of its own, in the scenario's form.
// It lasts until the simulated host ends (the state file does not keep it).
json plug(ControlRequest &q) {
  q.r.object({"cmd", "controller"});
  JsonReader def = q.r.at("controller");
  if (!def.value().is_object()) def.fail("must be a controller object");
  LoadedScenario loaded;
  try {
    loaded = parseScenario(json{{"controllers", json::array({def.value()})}}.dump(), "plug");
  } catch (const ScenarioError &e) {
    def.fail(e.what());
  }
  Controller &added = *loaded.host->controllers.front();
  if (q.host.controller(added.id)) def.at("id").fail("a second controller with this id");
  for (const SgPath &p : added.paths)
    if (knownSg(q.host, p.name)) def.fail("sg device " + p.name + " is already in use");
  for (auto &u : loaded.host->units) {
    u->hotPlugged = true;
    q.host.units.push_back(std::move(u));
  }
  q.host.controllers.push_back(std::move(loaded.host->controllers.front()));
  return {{"controllers", q.host.controllers.size()}};
}

constexpr ControlRow kRows[] = {
    {"partner", partnerRequest},
    {"path_fail", pathFail},
    {"path_restore", pathRestore},
    {"plug", plug},
};

} // namespace

std::span<const ControlRow> lifecycleControls() { return kRows; }

} // namespace sim
