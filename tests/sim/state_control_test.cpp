// The state file and the control socket of a simulated host, and the
// control tool against it.
#include "sim/control.h"
#include "sim/scenario.h"
#include "sim/simulation.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using nlohmann::json;

using kivtest::read_file;

class StateAndControl : public ::testing::Test {
protected:
  void SetUp() override {
    folder = dir.path();
    scenario = folder + "/s.json";
    writeScenario(scenario, 0);
  }
  void writeScenario(const std::string &path, int variant) {
    json devices = json::array({{{"target", 0}}, {{"target", 1}}, {{"target", 2}}});
    std::ofstream(path) << json({{"time_scale", 0},
                                 {"state", "state.json"},
                                 {"controllers", json::array({{{"id", "pci"}, {"type", 20 + variant}, {"devices", devices},
                                                               {"configuration", {{"logical_drives", {{{"raid", 1}, {"members", {{0, 0}, {0, 1}}}}}}}}}})}})
                                   .dump();
  }
  std::string reply(sim::Simulation &s, const json &request) { return sim::controlReply(s.host(), request.dump()); }
  // Runs kivsimctl; its exit status, its output in out.
  int kivsimctl(const std::string &args, std::string &out) {
    std::string command = std::string(KIV_BIN_DIR) + "/kivsimctl " + args + " 2>&1";
    FILE *p = ::popen(command.c_str(), "r");
    char buffer[4096];
    out.clear();
    while (size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    int status = ::pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  kivtest::TempDir dir{"kiv-sim-"};
  std::string folder, scenario;
};

TEST_F(StateAndControl, ChangesSurviveARestart) {
  {
    sim::Simulation s(scenario);
    EXPECT_EQ(s.statePath(), folder + "/state.json");
    EXPECT_NE(reply(s, {{"cmd", "fail"}, {"controller", "pci"}, {"channel", 0}, {"target", 1}}).find("\"ok\":true"),
              std::string::npos);
    EXPECT_NE(reply(s, {{"cmd", "step"}, {"ms", 4000}}).find("\"ok\":true"), std::string::npos);
    // A second host on the same state is refused while this one runs.
    try {
      sim::Simulation second(scenario);
      ADD_FAILURE() << "second host started";
    } catch (const sim::ScenarioError &e) {
      EXPECT_NE(std::string(e.what()).find("in use"), std::string::npos) << e.what();
    }
  }
  sim::Simulation again(scenario);
  json status = json::parse(reply(again, {{"cmd", "status"}}));
  EXPECT_EQ(status["units"][0]["devices"][1]["state"], "dead");
  EXPECT_EQ(status["units"][0]["logical_drives"][0]["state"], "critical");
  EXPECT_EQ(status["controllers"][0]["next_event"], 2);  // dead drive, critical drive
  EXPECT_GE(status["time_ms"].get<uint64_t>(), 4000u);
}

TEST_F(StateAndControl, AForeignOrBrokenStateFileIsRefusedAndLeftAlone) {
  {
    sim::Simulation s(scenario);
    reply(s, {{"cmd", "event"}, {"controller", "pci"}, {"code", 700}});
  }
  std::string kept = read_file(folder + "/state.json");
  writeScenario(scenario, 1);  // another scenario, same state file
  try {
    sim::Simulation s(scenario);
    ADD_FAILURE() << "foreign state accepted";
  } catch (const sim::ScenarioError &e) {
    EXPECT_NE(std::string(e.what()).find("/scenario: state of another scenario"), std::string::npos) << e.what();
  }
  EXPECT_EQ(read_file(folder + "/state.json"), kept);

  writeScenario(scenario, 0);
  json state = json::parse(kept);
  state["units"]["pci"]["devices"][0]["address"] = {99, 0, 0};
  std::ofstream(folder + "/state.json") << state.dump();
  try {
    sim::Simulation s(scenario);
    ADD_FAILURE() << "bad state accepted";
  } catch (const sim::ScenarioError &e) {
    EXPECT_NE(std::string(e.what()).find("/units/pci/devices/0/address/0: out of range (0-15)"), std::string::npos) << e.what();
  }
}

TEST_F(StateAndControl, RefusedRequestsChangeNothing) {
  sim::Simulation s(scenario);
  std::string before = reply(s, {{"cmd", "status"}});
  for (const std::string &line : {std::string("not json"), std::string(R"({"cmd": "explode"})"),
                                  std::string(R"({"cmd": "fail", "controller": "nosuch", "channel": 0, "target": 0})"),
                                  std::string(R"({"cmd": "fail", "controller": "pci", "channel": 0, "target": 9})"),
                                  std::string(R"({"cmd": "inject", "controller": "pci", "sub_opcode": 1, "cdb": 34})"),
                                  std::string(R"({"cmd": "step", "ms": -1})"), std::string("[1, 2]")}) {
    json r = json::parse(sim::controlReply(s.host(), line));
    EXPECT_FALSE(r["ok"]) << line;
    EXPECT_TRUE(r["error"].is_string()) << line;
  }
  EXPECT_EQ(reply(s, {{"cmd", "status"}}), before);
}

TEST_F(StateAndControl, TheControlToolOverTheSocket) {
  std::string socket = folder + "/control.sock";
  sim::SimulationOptions options;
  options.controlPath = socket;
  sim::Simulation s(scenario, options);
  s.startControl();
  struct stat st;
  ASSERT_EQ(::stat(socket.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  std::string out;
  EXPECT_EQ(kivsimctl("-s " + socket + " status", out), 0) << out;
  EXPECT_NE(out.find("logical drive 0: RAID 1, online, members 0:0:0 0:1:0"), std::string::npos) << out;
  EXPECT_EQ(kivsimctl("-s " + socket + " fail pci 0 0", out), 0) << out;
  EXPECT_EQ(kivsimctl("-s " + socket + " fail nosuch 0 0", out), 2) << out;
  EXPECT_NE(out.find("/controller: no such controller"), std::string::npos) << out;
  EXPECT_EQ(kivsimctl("-s " + socket + " explode", out), 2);
  EXPECT_EQ(kivsimctl("-s " + socket + " status", out), 0);
  EXPECT_NE(out.find("device 0:0:0 type 0 dead"), std::string::npos) << out;
  EXPECT_EQ(kivsimctl("-s " + folder + "/none.sock status", out), 1) << out;

  // A request line over 64 KiB is refused.
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, socket.c_str());
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
  std::string huge = R"({"cmd": "status", "pad": ")" + std::string(70000, 'x') + "\"}\n";
  ASSERT_EQ(::send(fd, huge.data(), huge.size(), MSG_NOSIGNAL), ssize_t(huge.size()));
  char answer[256] = {};
  ASSERT_GT(::recv(fd, answer, sizeof answer - 1, 0), 0);
  EXPECT_NE(std::string(answer).find("longer than 64 KiB"), std::string::npos) << answer;
  ::close(fd);
}

} // namespace
