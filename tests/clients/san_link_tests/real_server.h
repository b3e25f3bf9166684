// The real server side for the link's tests: kivdrvd on the simulated host
// (when the scenario is there), and kivserv started per connection by
// socat on a free loopback port, with fixture accounts through nss_wrapper
// and its debug log in the test's folder. Every kivserv must be gone when
// the test ends (its connection closed).
#pragma once

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include "tests/clients/san_link_tests/link_fixture.h"
#include "tests/server/accounts.h"
#include "tests/support/driver_daemon.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace linktest {

class RealServer : public LinkTest {
protected:
  // An administrator, an ordinary account and one with a 31-character name,
  // all with one random password.
  static constexpr const char *kAdmin = "kivroot";
  static constexpr const char *kUser = "operator";
  static constexpr const char *kLongName = "abcdefghijklmnopqrstuvwxyz01234";

  void SetUp() override;
  void TearDown() override;

  // The kivserv processes socat runs now (one per open connection).
  std::vector<pid_t> Servers() const;
  // The debug lines of every kivserv so far (each writes kivserv-<pid>.log).
  std::string ServerLog() const;
  // Runs kivsimctl with args; its exit status (output in *out when given).
  int SimCtl(const std::vector<std::string> &args, std::string *out = nullptr);
  bool Simulated() const { return simulated; }
  // The simulated host's scenario, or "" when this tree has none.
  static std::string Scenario();

  kivtest::TempDir dir{"san-link-"};
  std::unique_ptr<kivtest::DriverDaemon> daemon;
  kivserv::test::Accounts accounts{dir.path()};
  std::string password;
  kivtest::ChildProcess socat;
  bool simulated = false;
};

} // namespace linktest
