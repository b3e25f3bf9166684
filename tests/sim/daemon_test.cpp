// kivdrvd on the simulated host: KIV_SIMULATION picks it before the fork,
// kivsimctl changes it while the daemon runs, and its state file carries
// them over a restart.
#include "protocol/qrc_codes.h"
#include "tests/support/driver_daemon.h"
#include "tests/support/ipc_client.h"
#include "tests/support/ports.h"
#include "tests/support/process.h"
#include "tests/support/unix_line.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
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
    FILE *p = ::popen((kivtest::bin_dir() + "/kivsimctl -s " + socket + " " + args + " 2>&1").c_str(), "r");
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

// The events the simulator logs carry a logical drive's number (up to 31)
// where a device's address has its LUN, and injected ones any byte in
// each field: a restart reads back every event its state file keeps.
TEST_F(DaemonOnSimulatedHost, EventsOfEveryAddressSurviveARestart) {
  writeScenario(20);
  std::string out;
  {
    kivtest::DriverDaemon daemon(options());
    ASSERT_TRUE(daemon.start()) << daemon.describe();
    for (const char *command : {"create-ld pci 8 0 0:0", "create-ld pci 31 0 0:1", "event pci 419 0 0 8",
                                "event pci 419 255 255 255"})
      ASSERT_EQ(kivsimctl(command, out), 0) << command << ": " << out;
    EXPECT_EQ(daemon.stop(), 0);
  }
  const json kept = json::parse(read_file(state));
  std::vector<json> addresses;
  for (const json &e : kept["controllers"]["pci"]["events"]) addresses.push_back(e["address"]);
  EXPECT_EQ(addresses, (std::vector<json>{{0, 0, 8}, {0, 0, 31}, {0, 0, 8}, {255, 255, 255}}));

  kivtest::DriverDaemon again(options());
  ASSERT_TRUE(again.start()) << again.describe();
  ASSERT_EQ(kivsimctl("status", out), 0) << out;
  EXPECT_NE(out.find("controller pci: internal, type 20, unit pci, slot 0, 4 events"), std::string::npos) << out;
  EXPECT_NE(out.find("  logical drive 8: RAID 0, online, members 0:0:0,"), std::string::npos) << out;
  EXPECT_NE(out.find("  logical drive 31: RAID 0, online, members 0:1:0,"), std::string::npos) << out;
  EXPECT_EQ(again.stop(), 0);
  EXPECT_EQ(json::parse(read_file(state))["controllers"]["pci"]["events"], kept["controllers"]["pci"]["events"]);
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

// kivsimctl with only env added to the test's environment; its standard
// output and error together in out.
int runKivsimctl(const std::vector<std::string> &args, const kivtest::Env &env, std::string &out) {
  kivtest::TempDir dir;
  kivtest::SpawnOptions so;
  so.env = env;
  so.stdout_path = dir.file("out");
  so.stderr_path = dir.file("err");
  kivtest::ChildProcess tool(kivtest::bin_dir() + "/kivsimctl", args, so);
  std::optional<int> status = tool.wait_exit(std::chrono::seconds(20));
  out = read_file(dir.file("out")) + read_file(dir.file("err"));
  return status.value_or(-1);
}

// Without KIV_SIM_CONTROL and XDG_RUNTIME_DIR the host and the tool meet in
// a folder of the user's own under TMPDIR. The socket goes when the daemon
// is stopped; one left by a killed daemon is replaced at the next start.
TEST_F(DaemonOnSimulatedHost, TheDefaultControlSocketIsPerUserRemovedAtStopAndReplacedAfterAKill) {
  writeScenario(20);
  const std::string folder = dir.file("kivsim-" + std::to_string(::geteuid()));
  const std::string defaultSocket = folder + "/kivsim.sock";
  const kivtest::Env env = {{"XDG_RUNTIME_DIR", ""}, {"KIV_SIM_CONTROL", ""}, {"TMPDIR", dir.path()}};
  kivtest::DriverDaemon::Options o;
  o.env = {{"KIV_SIMULATION", scenario}, {"KIV_SIM_STATE", state}};
  o.env.insert(o.env.end(), env.begin(), env.end());
  std::string out;
  {
    kivtest::DriverDaemon daemon(o);
    ASSERT_TRUE(daemon.start()) << daemon.describe();
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_EQ(runKivsimctl({"status"}, env, out), 0) << out;
    EXPECT_NE(out.find("controller pci"), std::string::npos) << out;
    EXPECT_EQ(daemon.stop(), 0);
    EXPECT_FALSE(std::filesystem::exists(defaultSocket));
    EXPECT_EQ(runKivsimctl({"status"}, env, out), 1) << out;
  }
  {
    kivtest::DriverDaemon daemon(o);
    ASSERT_TRUE(daemon.start()) << daemon.describe();
    EXPECT_EQ(daemon.stop(SIGKILL), 128 + SIGKILL);
    EXPECT_TRUE(std::filesystem::exists(defaultSocket)); // nobody answers on it now
  }
  kivtest::DriverDaemon again(o);
  ASSERT_TRUE(again.start()) << again.describe();
  EXPECT_EQ(runKivsimctl({"status"}, env, out), 0) << out;
  EXPECT_EQ(again.stop(), 0);

  // A folder others may write to is not trusted, by the host or the tool.
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  kivtest::DriverDaemon refused(o);
  EXPECT_FALSE(refused.start());
  EXPECT_EQ(refused.parent_status(), 3);
  EXPECT_NE(refused.stderr_text().find(folder + ": mode 0755, not 0700"), std::string::npos) << refused.stderr_text();
  EXPECT_EQ(runKivsimctl({"status"}, env, out), 1);
  EXPECT_EQ(out, "kivsimctl: no simulated host: " + folder + ": mode 0755, not 0700\n");
}

// KIV_SIMULATION set but empty, or naming a folder or a missing file, ends
// the start-up with status 3 and the reason; nothing detaches.
TEST_F(DaemonOnSimulatedHost, AScenarioThatCannotBeUsedEndsStartUpWithItsReason) {
  struct Case {
    std::string scenario, message;
  };
  const Case cases[] = {
      {"", "kivdrvd: KIV_SIMULATION is empty: name a scenario file, or unset it to use the real devices"},
      {dir.path(), dir.path() + ": is not a regular file: Is a directory"},
      {dir.file("missing.json"), dir.file("missing.json") + ": cannot be read: No such file or directory"},
  };
  for (const Case &c : cases) {
    kivtest::DriverDaemon::Options o;
    o.env = {{"KIV_SIMULATION", c.scenario}, {"KIV_SIM_CONTROL", socket}};
    kivtest::DriverDaemon daemon(o);
    EXPECT_FALSE(daemon.start());
    EXPECT_EQ(daemon.parent_status(), 3) << c.scenario;
    EXPECT_NE(daemon.stderr_text().find(c.message), std::string::npos) << daemon.stderr_text();
  }
}

TEST(Kivsimctl, NamesTheArgumentThatIsWrongBeforeTheUsage) {
  struct Case {
    std::vector<std::string> args;
    std::string first_line;
  };
  const Case cases[] = {
      {{"step", "abc"}, "kivsimctl: step: 'abc' is not a number of milliseconds"},
      {{"fail", "pci0", "0", "x1"}, "kivsimctl: fail: 'x1' is not a target ID"},
      {{"inject", "pci0", "sub-opcode", "1", "--bogus"}, "kivsimctl: inject: unknown option '--bogus'"},
      {{"create-ld", "pci0", "1", "5", "0-3"}, "kivsimctl: create-ld: '0-3' is not a member <channel>:<target>"},
      {{"step"}, "kivsimctl: step: wrong number of arguments"},
      {{"frob"}, "kivsimctl: unknown command 'frob'"},
  };
  for (const Case &c : cases) {
    std::string out;
    EXPECT_EQ(runKivsimctl(c.args, {}, out), 2) << c.first_line;
    EXPECT_EQ(out.substr(0, out.find('\n')), c.first_line);
    EXPECT_NE(out.find("\nUsage: kivsimctl [-s <socket>] <command> [arguments]\n"), std::string::npos) << out;
  }
  kivtest::TempDir dir;
  kivtest::SpawnOptions so;
  so.stdout_path = dir.file("out");
  so.stderr_path = dir.file("err");
  kivtest::ChildProcess help(kivtest::bin_dir() + "/kivsimctl", {"--help"}, so);
  EXPECT_EQ(help.wait_exit(std::chrono::seconds(20)), 0);
  EXPECT_EQ(read_file(dir.file("out")).rfind("Usage: kivsimctl [-s <socket>] <command> [arguments]\n", 0), 0u);
  EXPECT_EQ(read_file(dir.file("err")), "");
}

// A reply line is read up to 16 MiB: a host that sends more is malformed.
TEST(Kivsimctl, AnEndlessReplyIsCutAndCalledMalformed) {
  kivtest::TempDir dir;
  const std::string path = dir.file("flood.sock");
  int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  std::thread flood([&] {
    int fd = ::accept(listener, nullptr, nullptr);
    std::string block(1 << 16, ' ');
    while (::send(fd, block.data(), block.size(), MSG_NOSIGNAL) > 0) {
    }
    ::close(fd);
  });
  std::string out;
  EXPECT_EQ(runKivsimctl({"-s", path, "status"}, {}, out), 1);
  EXPECT_EQ(out.rfind("kivsimctl: malformed reply from " + path, 0), 0u) << out.substr(0, 200);
  flood.join();
  ::close(listener);
}

} // namespace
