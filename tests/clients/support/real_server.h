// The real server side of a client link's tests: kivdrvd on the simulated
// host (when the scenario is there), and kivserv started per connection by
// socat on a free loopback port, with fixture accounts through nss_wrapper
// and its debug log in the test's folder. Every kivserv must be gone when
// the test ends (its connection closed).
//
// A mixin for a client's link fixture: its SetUp calls StartRealServer and
// aims its client context at data_port(); its TearDown calls
// StopRealServer once its connections are closed.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/types.h>
#include <vector>

#include "tests/server/accounts.h"
#include "tests/support/driver_daemon.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace clienttest {

class RealServer {
protected:
  // An administrator, an ordinary account and one with a 31-character name,
  // all with one random password.
  static constexpr const char *kAdmin = "kivroot";
  static constexpr const char *kUser = "operator";
  static constexpr const char *kLongName = "abcdefghijklmnopqrstuvwxyz01234";

  // Where one server stack runs: kivdrvd on the simulated host of
  // scenario (none when ""; or the daemon already listening on
  // daemon_port), kivserv through socat on address:port (0: a free port).
  struct Stack {
    std::string scenario = Scenario();
    uint16_t daemon_port = 0;
    std::string address = "127.0.0.1";
    uint16_t port = 0;
  };
  // Starts kivdrvd (on the simulated host of scenario, none when "") and
  // socat with kivserv. Fails the test (ASSERT) when one does not start.
  void StartRealServer(const std::string &scenario = Scenario());
  void StartRealServer(const Stack &stack);
  // Expects every kivserv gone, then stops socat and kivdrvd.
  void StopRealServer();

  // The loopback port socat listens on.
  uint16_t data_port() const { return data_port_; }
  // kivdrvd's IPC port.
  uint16_t ipc_port() const { return daemon ? daemon->port() : daemon_port_; }
  // The kivserv processes socat runs now (one per open connection).
  std::vector<pid_t> Servers() const;
  // The debug lines of every kivserv so far (each writes kivserv-<pid>.log).
  std::string ServerLog() const;
  // Runs kivsimctl with args; its exit status (output in *out when given).
  int SimCtl(const std::vector<std::string> &args, std::string *out = nullptr);
  bool Simulated() const { return simulated; }
  // A request to the simulated host's control socket and its answer (null
  // when none came).
  nlohmann::json Control(const nlohmann::json &request);
  // The journal's entries kept (the newest 512).
  nlohmann::json Journal();
  // The number of the newest entry so far (0 for none).
  size_t JournalMark();
  // What reached the simulated controllers after entry mark: "cdb 20 00 61 ...".
  std::vector<std::string> JournalSince(size_t mark);
  // Old commands with the opcode among lines ("cdb 20 xx <opcode> ...").
  static size_t CountOld(const std::vector<std::string> &lines, uint8_t opcode);
  // The shipped simulated host's scenario, or "" when this tree has none.
  static std::string Scenario();
  // The scenario with a controller of each configuration family.
  static std::string FamiliesScenario();
  // The configuration files' scenario: a new-interface controller and its
  // twin, and old controllers of families 0, 2 and 3.
  static std::string ConfigFilesScenario();

  kivtest::TempDir dir{"client-link-"};
  std::unique_ptr<kivtest::DriverDaemon> daemon;
  kivserv::test::Accounts accounts{dir.path()};
  std::string password;
  kivtest::ChildProcess socat;
  bool simulated = false;

private:
  uint16_t data_port_ = 0;
  uint16_t daemon_port_ = 0;
};

} // namespace clienttest
