// The control tool's life-cycle requests: plugging in a controller while
// the host runs (and not keeping it in the state file), a failed SCSI
// generic path, and the partner status of a pair; over the socket with
// kivsimctl too.
#include "sim/control.h"
#include "sim/simulation.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <sys/wait.h>
#include "tests/support/process.h"

namespace {

using nlohmann::json;

class LifecycleControl : public ::testing::Test {
protected:
  void SetUp() override {
    dir = std::make_unique<kivtest::TempDir>("kiv-sim-life-");
    scenario = dir->file("s.json");
    json a = {{"id", "a"}, {"interface", "external"}, {"pair", "p"}, {"slot", 0}, {"paths", {{{"sg", "sg0"}}}}};
    json b = {{"id", "b"}, {"interface", "external"}, {"pair", "p"}, {"slot", 1}, {"paths", {{{"sg", "sg1"}}}}};
    std::ofstream(scenario) << json({{"time_scale", 0},
                                     {"state", "state.json"},
                                     {"pairs", {{{"id", "p"}, {"node_names", {"5000000000000010", "5000000000000011"}}}}},
                                     {"controllers", {a, b}}})
                                   .dump();
  }
  json reply(sim::Simulation &s, const json &request) {
    return json::parse(sim::controlReply(s.host(), request.dump()));
  }
  int kivsimctl(const std::string &args, std::string &out) {
    FILE *p = ::popen((kivtest::bin_dir() + "/kivsimctl " + args + " 2>&1").c_str(), "r");
    char buffer[4096];
    out.clear();
    while (size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    int status = ::pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::unique_ptr<kivtest::TempDir> dir;
  std::string scenario;

  // The test's scenario with its control socket served; "-s <socket> " for
  // kivsimctl in sock.
  struct ControlledSimulation {
    explicit ControlledSimulation(LifecycleControl &t) : options(served_at(t.dir->file("control.sock"))),
                                                         host(t.scenario, options) {
      host.startControl();
    }
    ~ControlledSimulation() { host.stopControl(); }
    static sim::SimulationOptions served_at(const std::string &socket) {
      sim::SimulationOptions o;
      o.controlPath = socket;
      return o;
    }
    sim::SimulationOptions options;
    sim::Simulation host;
    std::string sock = "-s " + options.controlPath + " ";
  };
};

TEST_F(LifecycleControl, PluggedControllerLastsUntilTheHostEnds) {
  json plugged = {{"id", "c"}, {"interface", "external"}, {"paths", {{{"sg", "sg5"}}}}};
  {
    sim::Simulation s(scenario);
    for (const json &bad : {json{{"id", "a"}, {"interface", "external"}, {"paths", {{{"sg", "sg7"}}}}},
                            json{{"id", "d"}, {"interface", "external"}, {"paths", {{{"sg", "sg1"}}}}},
                            json{{"id", "e"}, {"interface", "external"}, {"pair", "p"}, {"slot", 0},
                                 {"paths", {{{"sg", "sg8"}}}}},
                            json(7)}) {
      json r = reply(s, {{"cmd", "plug"}, {"controller", bad}});
      EXPECT_FALSE(r["ok"]) << bad.dump();
    }
    EXPECT_TRUE(reply(s, {{"cmd", "plug"}, {"controller", plugged}})["ok"]);
    json status = reply(s, {{"cmd", "status"}});
    ASSERT_EQ(status["controllers"].size(), 3u);
    EXPECT_EQ(status["controllers"][2]["paths"][0], "sg5");
    EXPECT_TRUE(reply(s, {{"cmd", "step"}, {"ms", 1000}})["ok"]);  // writes the state file
  }
  sim::Simulation again(scenario);  // the state file names no controller the scenario lacks
  EXPECT_EQ(reply(again, {{"cmd", "status"}})["controllers"].size(), 2u);
}

TEST_F(LifecycleControl, PartnerStatusAndFailedPathOverTheSocket) {
  ControlledSimulation c(*this);
  std::string out, sock = c.sock;
  EXPECT_EQ(kivsimctl(sock + "partner a 0x30C --freeze", out), 0) << out;
  EXPECT_NE(out.find("\"partner_status\":780"), std::string::npos) << out;
  EXPECT_NE(out.find("\"frozen\":true"), std::string::npos) << out;
  EXPECT_EQ(kivsimctl(sock + "partner-release b", out), 0) << out;
  EXPECT_NE(out.find("\"frozen\":false"), std::string::npos) << out;
  EXPECT_EQ(kivsimctl(sock + "partner a --after 5000 0x200", out), 2) << out;  // status first
  EXPECT_EQ(kivsimctl(sock + "partner a 0x200 --after 5000", out), 0) << out;
  EXPECT_EQ(kivsimctl(sock + "path-fail sg9", out), 2) << out;
  EXPECT_NE(out.find("no such sg device"), std::string::npos) << out;
  EXPECT_EQ(kivsimctl(sock + "path-fail sg1", out), 0) << out;
  EXPECT_EQ(kivsimctl(sock + "path-restore sg1", out), 0) << out;
  EXPECT_EQ(kivsimctl(sock + "plug '{\"id\": \"x\", \"paths\": [{\"sg\": \"sg4\"}], \"interface\": \"external\"}'", out),
            0)
      << out;
  EXPECT_EQ(kivsimctl(sock + "inject a sub-opcode 168 --unit-attention --count 2", out), 0) << out;
}

TEST_F(LifecycleControl, SenseAndKernelResultInjections) {
  ControlledSimulation c(*this);
  std::string out;
  struct Case {
    const char *args;
    int status;
  };
  const Case cases[] = {
      {"inject a sub-opcode 5 --sense 0x0B", 0},
      {"inject a sub-opcode 5 --sense 2:4:1 --count 3", 0},
      {"inject a sub-opcode 5 --sense", 2},
      {"inject a sub-opcode 5 --sense x", 2},
      {"inject a sub-opcode 5 --sense 16", 2},     // sense keys end at 15
      {"inject a sub-opcode 5 --sense 2:4:1:0", 2},
      {"inject a sub-opcode 5 --sense 2:256", 2},
      {"inject a sub-opcode 5 --kernel-result 0x100", 2},  // an external controller has no kernel result
      {"inject a sub-opcode 5 --kernel-result", 2},
  };
  for (const Case &k : cases) EXPECT_EQ(kivsimctl(c.sock + k.args, out), k.status) << k.args << ": " << out;
}

} // namespace
