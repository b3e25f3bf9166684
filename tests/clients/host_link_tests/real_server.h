// kiv2cl's link fixture against the real server side: kivserv through
// socat under nss_wrapper, and kivdrvd on a simulated host of two internal
// controllers, 0 with firmware 7.00 (it takes the configuration lock) and
// 1 with firmware 6.99 (it does not).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/clients/host_link_tests/host_fixture.h"
#include "tests/clients/support/real_server.h"
#include "tests/support/unix_line.h"
#include "tests/support/process.h"

namespace hostlink {

inline std::string HostScenario() { return kivtest::source_dir() + "/etc/scenarios/host-client.json"; }

class RealServer : public HostLinkTest, protected clienttest::RealServer {
protected:
  // The simulated host the fixture starts.
  virtual std::string ScenarioFile() { return HostScenario(); }
  void SetUp() override {
    StartRealServer(ScenarioFile());
    app.m_DataPort = data_port();
  }
  void TearDown() override { StopRealServer(); }

  // Signs connection on as user and describes controller 0 as the
  // controller view does: new interface, firmware 7.00, lock probed.
  void SignOnAsAdministrator(host::CServerConnection &c, const char *user = kAdmin) {
    Remember(user, password);
    ASSERT_EQ(c.Login(user, password), 0);
    app.m_Administrator = c.m_Buffer[10] & 1;
  }
  void DescribeController(host::CServerConnection &c, uint8_t controller, uint32_t firmware) {
    app.m_CurrentController = controller;
    c.m_NewInterface = 1;
    c.m_ConfigKind = host::kConfigNew;
    c.m_FirmwareNumber = firmware;
    c.SetLockState();
  }

  // One request to the simulated host's control socket; its answer, or
  // null when none came.
  nlohmann::json Sim(const nlohmann::json &request) {
    const auto said = kivtest::unix_request_line(dir.file("sim.sock"), request.dump());
    if (!said) return nullptr;
    nlohmann::json answer = nlohmann::json::parse(*said, nullptr, false);
    return answer.is_discarded() ? nlohmann::json() : answer;
  }
  // The state of the device at channel:target of controller 0 ("online",
  // "dead", "rebuild", "hot_spare", ...), or "".
  std::string DeviceState(int channel, int target) {
    const nlohmann::json status = Sim({{"cmd", "status"}});
    if (!status.is_object()) return "";
    for (const auto &d : status["units"][0]["devices"])
      if (d["address"][0] == channel && d["address"][1] == target) return d["state"].get<std::string>();
    return "";
  }
  // The commands the simulated controllers ran, oldest first: each one's
  // 32 command-block bytes (hex) and its outcome.
  struct Ran {
    std::vector<uint8_t> block;
    uint32_t status = 0;
  };
  std::vector<Ran> Journal() {
    std::vector<Ran> ran;
    const nlohmann::json journal = Sim({{"cmd", "journal"}, {"last", 512}});
    if (!journal.is_object()) return ran;
    for (const auto &e : journal["entries"]) {
      Ran r;
      const std::string hex = e["bytes"].get<std::string>();
      for (size_t at = 0; at + 2 <= hex.size(); at += 3) r.block.push_back(uint8_t(std::stoul(hex.substr(at, 2), nullptr, 16)));
      r.status = uint32_t(std::stoul(e["status"].get<std::string>(), nullptr, 16));
      ran.push_back(r);
    }
    return ran;
  }
  // The commands the simulated controllers ran with sub-opcode sub.
  std::vector<Ran> RanWith(uint8_t sub) {
    std::vector<Ran> found;
    for (const Ran &r : Journal())
      if (r.block.size() == 32 && r.block[21] == sub) found.push_back(r);
    return found;
  }
};

} // namespace hostlink
