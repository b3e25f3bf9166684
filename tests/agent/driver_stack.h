// The whole road of an SNMP request for the agent's end-to-end tests:
// kivdrvd on the simulated host (the agent's scenario, or a variant of it),
// snmpd and snmptrapd, and kivagent_driver between them, all on free
// loopback ports in one private folder and stopped by pid.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/agent/ipc_relay.h"
#include "tests/agent/snmpd_harness.h"
#include "tests/support/driver_daemon.h"

namespace agent_test {

// The text of one object as snmpget and snmpwalk print it ("INTEGER: 5",
// "STRING: \"x\"", "No Such Instance ...").
using Row = std::pair<std::string, std::string>;

class DriverStack {
public:
  // The agent's scenario (etc/scenarios/agent.json).
  static nlohmann::json agent_scenario();

  explicit DriverStack(nlohmann::json scenario = agent_scenario());
  ~DriverStack();

  // Starts kivdrvd on the scenario, asks for its bus scan and sets its
  // monitor to tick every second. false with why.
  bool start_daemon(std::string &why);
  // What kivdrvd cannot answer of what the agent asks; "" when it answers
  // all of it (the tests fail with this reason).
  std::string missing_services();
  // snmpd and snmptrapd, then kivagent_driver with "-p <port> -t <refresh>"
  // registered, and its first rows there: controller 0, or (rows false,
  // for a daemon without controllers) the daemon's revision text, which
  // the agent reads when its link opens.
  bool start_snmp_and_agent(std::string &why, bool rows = true, uint32_t refresh_seconds = 3600);

  // The agent started next reaches kivdrvd through an IpcRelay (relay()).
  void use_relay() { want_relay_ = true; }
  IpcRelay &relay() { return *relay_; }
  uint16_t daemon_port() const { return port_; }

  // Stops kivdrvd (SIGKILL when kill is set) and starts it again on its port.
  void stop_daemon(bool kill);
  bool restart_daemon(std::string &why);
  // Removes the simulated host's state file (kivdrvd stopped), so its next
  // start begins from the scenario.
  void forget_state();

  // kivsimctl with its arguments; its exit status, output in out.
  int kivsimctl(const std::vector<std::string> &args, std::string &out);
  // One request to the simulated host's control socket; its reply, or
  // {"ok": false} when none came.
  nlohmann::json control(const nlohmann::json &request);
  // The driver's event count, or nullopt when it cannot be asked. Asked on
  // a connection of its own without vxllib, so it never waits for an
  // exchange of the test's own link.
  std::optional<uint32_t> event_count();

  // snmpget / snmpwalk / snmpgetnext through snmpd; OIDs relative to the
  // agent's table prefix 1.3.6.1.4.1.E.1.1.1 ("2.1.1.0").
  std::string get(const std::string &oid);
  std::vector<Row> walk(const std::string &oid);
  Row next(const std::string &oid);
  static std::string full(const std::string &oid);

  SnmpdHarness &snmpd() { return snmpd_; }
  kivtest::DriverDaemon &daemon() { return *daemon_; }
  std::string describe() const;

private:
  bool set_monitor_interval();
  kivtest::TempDir dir_{"kivagent-e2e-"};
  std::string scenario_, state_, socket_;
  uint16_t port_ = 0;
  std::unique_ptr<kivtest::DriverDaemon> daemon_;
  SnmpdHarness snmpd_;
  bool want_relay_ = false;
  std::unique_ptr<IpcRelay> relay_; // ends first: the agent then finds its link closed
};

} // namespace agent_test
