// kivdrvd on the simulated host: KIV_SIMULATION picks it before the fork,
// kivsimctl changes it while the daemon runs, and its state file carries
// them over a restart.
#include "protocol/qrc_codes.h"
#include "tests/support/driver_daemon.h"
#include "tests/support/ipc_client.h"
#include "tests/support/ports.h"
#include "tests/support/unix_line.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using nlohmann::json;

using kivtest::read_file;

class DaemonOnSimulatedHost : public ::testing::Test {
protected:
  void writeScenario(int type) {
    json devices = json::array({{{"target", 0}}, {{"target", 1}}, {{"target", 2}}});
    std::ofstream(scenario) << json({{"time_scale", 0},
                                     {"controllers", json::array({{{"id", "pci"}, {"type", type}, {"devices", devices},
                                                                   {"configuration", {{"hot_spares", {{0, 2}}}}}}})}})
                                       .dump();
  }
  kivtest::DriverDaemon::Options options() {
    kivtest::DriverDaemon::Options o;
    o.env = {{"KIV_SIMULATION", scenario}, {"KIV_SIM_STATE", state}, {"KIV_SIM_CONTROL", socket}};
    return o;
  }
  int kivsimctl(const std::string &args, std::string &out) {
    FILE *p = ::popen((std::string(KIV_BIN_DIR) + "/kivsimctl -s " + socket + " " + args + " 2>&1").c_str(), "r");
    char buffer[4096];
    out.clear();
    while (size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    int status = ::pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  kivtest::TempDir dir;
  std::string scenario = dir.file("scenario.json"), state = dir.file("state.json"), socket = dir.file("sim.sock");
};

TEST_F(DaemonOnSimulatedHost, ToolChangesSurviveARestart) {
  writeScenario(20);
  std::string out;
  {
    kivtest::DriverDaemon daemon(options());
    ASSERT_TRUE(daemon.start()) << daemon.describe();
    ASSERT_EQ(kivsimctl("status", out), 0) << out << daemon.describe();
    EXPECT_NE(out.find("device 0:1:0 type 0 online"), std::string::npos) << out;
    ASSERT_EQ(kivsimctl("pull pci 0 1", out), 0) << out;
    EXPECT_EQ(daemon.stop(), 0);
  }
  // The ended daemon's socket is stale; the next one replaces it.
  kivtest::DriverDaemon again(options());
  ASSERT_TRUE(again.start()) << again.describe();
  ASSERT_EQ(kivsimctl("status", out), 0) << out;
  EXPECT_NE(out.find("device 0:1:0 type 0 dead (pulled)"), std::string::npos) << out;
  EXPECT_NE(out.find("1 events"), std::string::npos) << out;
  EXPECT_EQ(again.stop(), 0);
}

TEST_F(DaemonOnSimulatedHost, AForeignStateFileEndsStartUpWithStatus3) {
  writeScenario(20);
  {
    kivtest::DriverDaemon daemon(options());
    ASSERT_TRUE(daemon.start()) << daemon.describe();
    std::string out;
    ASSERT_EQ(kivsimctl("event pci 700", out), 0) << out;
    EXPECT_EQ(daemon.stop(), 0);
  }
  std::string kept = read_file(state);
  ASSERT_FALSE(kept.empty());
  writeScenario(21);
  kivtest::DriverDaemon daemon(options());
  EXPECT_FALSE(daemon.start());
  EXPECT_EQ(daemon.parent_status(), 3);
  EXPECT_NE(daemon.stderr_text().find("state of another scenario"), std::string::npos) << daemon.stderr_text();
  EXPECT_EQ(read_file(state), kept);

  std::ofstream(scenario) << "{\"controllers\": [], \"colour\": 1}";
  kivtest::DriverDaemon bad(options());
  EXPECT_FALSE(bad.start());
  EXPECT_EQ(bad.parent_status(), 3);
  EXPECT_NE(bad.stderr_text().find("/colour: unknown key"), std::string::npos) << bad.stderr_text();
}

// A control request nested far past the limit (a 60 KB "plug" line, under
// the 64 KiB a line may hold) is refused before anything walks it; the
// daemon goes on serving its control socket and driver requests.
TEST_F(DaemonOnSimulatedHost, ADeeplyNestedControlRequestIsRefused) {
  writeScenario(20);
  kivtest::DriverDaemon daemon(options());
  ASSERT_TRUE(daemon.start()) << daemon.describe();
  const std::string line =
      R"({"cmd":"plug","controller":)" + std::string(30000, '[') + std::string(30000, ']') + "}";
  ASSERT_LT(line.size(), 64u * 1024);
  std::optional<std::string> reply = kivtest::unix_request_line(socket, line);
  ASSERT_TRUE(reply) << daemon.describe();
  EXPECT_NE(reply->find("nested deeper than 64 levels"), std::string::npos) << *reply << daemon.describe();

  std::string out;
  EXPECT_EQ(kivsimctl("status", out), 0) << out << daemon.describe();
  int fd = kivtest::connect_loopback(daemon.port());
  ASSERT_GE(fd, 0);
  std::vector<uint8_t> record(proto::qrc_record_size(proto::QRCIOC_GET_DRIVER_VERSION));
  EXPECT_TRUE(kivtest::exchange(fd, proto::QRCIOC_GET_DRIVER_VERSION, record)) << daemon.describe();
  ::close(fd);
  EXPECT_EQ(daemon.stop(), 0);
}

} // namespace
