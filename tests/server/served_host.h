// kivserv as a client meets it: the program behind a socket pair, the real
// kivdrvd behind it (on a simulated host when a scenario is given), and
// fixture accounts through nss_wrapper: "kivroot" (an administrator) and
// "operator" (an ordinary user). The test also reads the daemon's records
// straight through vxllib, to build the replies it expects.
//
// A probe tells whether the daemon serves what a test needs, so a request
// it has stopped serving fails with a clear reason.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tests/server/accounts.h"
#include "tests/server/server_process.h"
#include "tests/support/driver_daemon.h"
#include "tests/support/temp_dir.h"

namespace kivserv::test {

enum class Who { Nobody, User, Admin };

class ServedHost {
public:
  // scenario: a simulated host's scenario (JSON), or null for a host
  // without one. Starts nothing yet.
  explicit ServedHost(const nlohmann::json &scenario = nullptr);
  ~ServedHost();

  // Starts kivdrvd and opens this process's own driver connection.
  bool start();
  std::string describe() const { return daemon_->describe(); }

  // A kivserv session, signed on as who (its sign-on already checked).
  std::unique_ptr<ServerProcess> session(Who who, std::vector<std::string> extra_args = {});

  // One driver request through vxllib; its status.
  uint32_t driver(uint32_t code, std::span<uint8_t> record, std::span<uint8_t> data = {});
  // Whether kivdrvd serves code: it answers the record with anything but 0xF224.
  bool serves(uint32_t code, std::span<uint8_t> record);
  bool serves(uint32_t code);
  // Controller numbers that answer QRCIOC_GET_CONTROLLER_INFO.
  std::vector<uint8_t> controllers();
  // The first controller whose type code is external (98-109) or internal.
  std::optional<uint8_t> controller_of_kind(bool external);

  // One request to the simulated host's control socket and its reply;
  // {"ok": false, "error": ...} when there is none.
  nlohmann::json control(const nlohmann::json &request);

  const std::string &folder() const { return dir_.path(); }
  kivtest::DriverDaemon &daemon() { return *daemon_; }
  const std::string &password() const { return password_; }

private:
  kivtest::TempDir dir_{"kivserv-host-"};
  Accounts accounts_{dir_.path()};
  std::string password_;
  std::string config_path_, control_path_;
  std::unique_ptr<kivtest::DriverDaemon> daemon_;
  int ipc_fd_ = -1;
};

// Fails the running test unless the host serves code (with record).
#define ASSERT_SERVED(host, code, ...)                                                                        \
  ASSERT_TRUE((host).serves(code __VA_OPT__(, ) __VA_ARGS__)) << "kivdrvd does not serve " #code " (answers 0xF224)"

} // namespace kivserv::test
