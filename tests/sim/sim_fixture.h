// A simulated host built from a scenario text and installed behind the
// host-devices seam, for in-process tests of the platform layer and of the
// simulated controllers.
#pragma once

#include "platform/command_route.h"
#include "platform/host_devices.h"
#include "platform/raw_tables.h"
#include "platform/trace.h"
#include "sim/control.h"
#include "sim/scenario.h"
#include "sim/sim_host.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <utility>
#include <vector>
#include <string>

namespace simtest {

using nlohmann::json;

// An external controller of its own with one or more sg paths.
inline json externalController(const std::string &id, std::initializer_list<const char *> sgs, int target = 0) {
  json paths = json::array();
  int host = 1;
  for (const char *sg : sgs) paths.push_back({{"sg", sg}, {"host", host++}, {"channel", 0}, {"target", target}});
  return {{"id", id}, {"interface", "external"}, {"type", 100}, {"paths", paths},
          {"devices", json::array({{{"channel", 0}, {"target", 0}}, {{"channel", 0}, {"target", 1}}})}};
}

inline json internalController(const std::string &id, const std::string &serial) {
  return {{"id", id}, {"interface", "internal"}, {"type", 20}, {"serial", serial},
          {"devices", json::array({{{"channel", 0}, {"target", 0}}})}};
}

// psSendCmd's directions: data from the controller, data to it.
inline constexpr uint8_t kRead = 1, kWrite = 2;

// A new-interface command to raw controller n that reads length bytes
// into data (cut to what came); its packed status.
inline uint32_t readCommand(int n, uint8_t sub, std::vector<uint8_t> &data, size_t length,
                            std::vector<std::pair<int, uint8_t>> params = {}) {
  uint8_t command[64] = {};
  for (auto [at, v] : params) command[at] = v;
  data.assign(length, 0);
  uint32_t got = 0;
  const uint32_t status = psSendCmd(command, data.data(), int(length), n, 1, sub, &got);
  data.resize(got);
  return status;
}

class SimFixture : public ::testing::Test {
protected:
  void load(const json &scenario) {
    sim.reset();
    auto loaded = sim::parseScenario(scenario.dump(), "test");
    sim = std::make_unique<sim::SimHost>(std::move(loaded.host));
    host::setHostDevices(sim.get());
    psResetRawTables();
    kernelDeviceHandle = -1;
    discoveryFilePath = "/etc/";
    KelTraceClassesClear(1);
  }
  void TearDown() override {
    host::setHostDevices(nullptr);
    kernelDeviceHandle = -1;
    psResetRawTables();
  }
  json control(const json &request) { return json::parse(sim::controlReply(*sim, request.dump())); }
  uint64_t simNow() { return sim->monotonicMs(); }
  // CDBs (or mailboxes) of the journal since entry `from`, as "22 00 01 ...".
  std::vector<std::string> journalSince(size_t from) {
    json all = control({{"cmd", "journal"}, {"last", 100000}})["entries"];
    std::vector<std::string> out;
    for (size_t i = from; i < all.size(); ++i) out.push_back(all[i]["bytes"]);
    return out;
  }
  size_t journalSize() { return control({{"cmd", "journal"}, {"last", 100000}})["entries"].size(); }

  std::unique_ptr<sim::SimHost> sim;
};

} // namespace simtest
