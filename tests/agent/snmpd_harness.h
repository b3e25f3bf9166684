// Debian's snmpd and snmptrapd for tests, on free loopback ports with a
// private folder for their logs and persistent data, configured with the
// agent's shipped snmpd file; and kivagent_fixture connected to them.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/agent/agent_test_support.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace agent_test {

class SnmpdHarness {
public:
  SnmpdHarness();
  ~SnmpdHarness();

  // Starts snmptrapd and snmpd and waits until both run. False with a
  // reason in why.
  bool start(std::string &why);

  // Starts kivagent_fixture (or another build of the agent, with further
  // options) with this SMUX password; wait_registered waits for its
  // coldStart trap (one more than there were at its start).
  bool start_agent(const std::string &password = "tarnu", const std::string &program = "kivagent_fixture",
                   const std::vector<std::string> &args = {});
  bool wait_registered(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  kivtest::ChildProcess &agent() { return agent_; }
  std::string agent_output() const;
  std::string agent_stdout() const;
  std::string agent_stderr() const;

  // Runs an SNMP tool (snmpget, snmpwalk, ...) against snmpd with numeric
  // output: tool -v<version> -c <community> -On <args...>.
  RunResult snmp(const std::string &tool, const std::string &version, const std::string &community,
                 const std::vector<std::string> &args);

  std::string snmpd_log() const;
  std::string trap_log() const;
  uint16_t udp_port() const { return udp_port_; }
  uint16_t smux_port() const { return smux_port_; }
  std::string describe() const;
  size_t cold_starts() const;

private:
  bool start_once(std::string &why);

  kivtest::TempDir dir_{"kivagent-snmpd-"};
  uint16_t udp_port_ = 0, smux_port_ = 0, trap_port_ = 0;
  kivtest::ChildProcess snmpd_, snmptrapd_, agent_;
  size_t cold_starts_before_ = 0;
};

} // namespace agent_test
