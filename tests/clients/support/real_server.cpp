/*
 * Puts a complete server stack in the test's own folder and lets the test look into it.
 * StartRealServer brings up the daemon unless it is given a port, then the accounts, the config
 * and a wrapper script, and last socat, which runs that script for each connection. Servers finds
 * those processes as children of socat, and StopRealServer waits until none is left before it
 * stops socat and the daemon. The simulator helpers all go through sim.sock in the same folder,
 * and the journal calls build on Control.
 */
#include "tests/clients/support/real_server.h"

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/ports.h"
#include "tests/support/process.h"
#include "tests/support/unix_line.h"

namespace clienttest {

namespace {

// The parent pid of a process, from /proc (-1 when it is gone).
pid_t ParentOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return -1;
  // pid (comm) state ppid ...: comm may hold blanks, so read after the last ')'.
  const size_t close = line.rfind(')');
  // For "42 (a b) S 7 ..." the text after the last ')' is " S 7 ...", so state reads 'S' and
  // parent 7.
  if (close == std::string::npos) return -1;
  std::istringstream rest(line.substr(close + 1));
  char state;
  pid_t parent = -1;
  rest >> state >> parent;
  return parent;
}

} // namespace

std::string RealServer::Scenario() {
  // An unreadable file gives "", which StartRealServer takes as a start without simulation.
  const std::string scenario = kivtest::source_dir() + "/etc/scenarios/default.json";
  return ::access(scenario.c_str(), R_OK) == 0 ? scenario : "";
}

std::string RealServer::FamiliesScenario() { return kivtest::source_dir() + "/etc/scenarios/families.json"; }

std::string RealServer::ConfigFilesScenario() {
  return kivtest::source_dir() + "/etc/scenarios/config_files.json";
}

void RealServer::StartRealServer(const std::string &scenario) {
  Stack stack;
  stack.scenario = scenario;
  StartRealServer(stack);
}

void RealServer::StartRealServer(const Stack &stack) {
  simulated = !stack.scenario.empty();
  // Set before the script is written, because ipc_port() falls back to it when no daemon was
  // started here.
  daemon_port_ = stack.daemon_port;
  if (!daemon_port_) {
    kivtest::DriverDaemon::Options options;
    if (simulated) options.env = {{"KIV_SIMULATION", stack.scenario}, {"KIV_SIM_CONTROL", dir.file("sim.sock")}};
    daemon = std::make_unique<kivtest::DriverDaemon>(options);
    ASSERT_TRUE(daemon->start()) << daemon->describe();
  }

  // A second start in one test keeps the accounts of the first.
  if (password.empty()) {
    password = kivserv::test::Accounts::random_password();
    accounts.add_with_password(kAdmin, password, "$6$");
    accounts.add_with_password(kUser, password, "$6$");
    accounts.add_with_password(kLongName, password, "$6$");
  }
  const std::string config = dir.file("kivserv.conf");
  ASSERT_TRUE(kivtest::write_file(config, std::string("admin_accounts = ") + kAdmin + "\n"));

  // socat hands each connection to a kivserv of its own; only kivserv gets
  // the account files.
  std::ostringstream script;
  script << "#!/bin/sh\n";
  // Single quotes keep blanks and dollar signs literal, which holds only for values without a
  // single quote of their own.
  for (const auto &[k, v] : accounts.env()) script << "export " << k << "='" << v << "'\n";
  script << "export KIVSERV_CONFIG='" << config << "'\n";
  // exec makes kivserv take over the shell's pid, so no shell stands between it and socat.
  // Servers() relies on this when it compares parent pids.
  script << "exec '" << kivtest::bin_path("kivserv") << "' -i " << ipc_port() << " -l '"
         << dir.file("kivserv.log") << "'\n";
  const std::string wrapper = dir.file("kivserv.sh");
  ASSERT_TRUE(kivtest::write_file(wrapper, script.str()));
  ASSERT_EQ(::chmod(wrapper.c_str(), 0700), 0);

  const uint16_t port = stack.port ? stack.port : kivtest::free_loopback_port();
  kivtest::SpawnOptions spawn;
  spawn.stderr_path = dir.file("socat.txt");
  // fork gives each connection a socat child, and nofork makes that child become the wrapper
  // itself instead of starting it as a grandchild. kivserv is therefore a direct child of the
  // listening socat.
  socat = kivtest::ChildProcess("/usr/bin/socat",
                                {"TCP-LISTEN:" + std::to_string(port) + ",bind=" + stack.address + ",reuseaddr,fork",
                                 "EXEC:" + wrapper + ",nofork"},
                                spawn);
  // Wait for the listener without connecting (a probe would start a
  // kivserv): /proc/net/tcp names it by address (in memory order) and port.
  in_addr address{};
  ASSERT_EQ(inet_pton(AF_INET, stack.address.c_str(), &address), 1) << stack.address;
  char local[24];
  std::snprintf(local, sizeof local, "%08X:%04X ", address.s_addr, port);
  ASSERT_TRUE(kivtest::wait_until(
      [&] {
        std::ifstream tcp("/proc/net/tcp");
        for (std::string line; std::getline(tcp, line);)
          if (line.find(local) != std::string::npos && line.find(" 0A ") != std::string::npos) return true;
        return false;
      },
      std::chrono::seconds(10)))
      << kivtest::read_file(dir.file("socat.txt"));
  // Set only once the listener is seen. A failed ASSERT above returns from this function alone, so
  // the caller still has to check for a fatal failure.
  data_port_ = port;
}

void RealServer::StopRealServer() {
  // Skipped when socat never started or is already stopped, so a start that failed early can still
  // be torn down.
  if (socat.running()) {
    // Every connection is closed by now, so every kivserv ends.
    EXPECT_TRUE(kivtest::wait_until([&] { return Servers().empty(); }, std::chrono::seconds(10)))
        << "a kivserv outlived its connection";
    socat.stop(SIGTERM, std::chrono::seconds(5)); // and any kivserv left in its group
  }
  if (daemon) daemon->stop();
}

std::vector<pid_t> RealServer::Servers() const {
  std::vector<pid_t> found;
  if (!socat.running()) return found;
  DIR *proc = ::opendir("/proc");
  if (!proc) return found;
  while (dirent *e = ::readdir(proc)) {
    const pid_t pid = pid_t(std::atoi(e->d_name));
    // Names that are not numbers become 0 in atoi and are dropped. A process that goes away
    // meanwhile gives parent -1, which matches no running socat. One that has ended but is not yet
    // reaped still counts, so callers should poll.
    if (pid > 0 && ParentOf(pid) == socat.pid()) found.push_back(pid);
  }
  ::closedir(proc);
  return found;
}

std::string RealServer::ServerLog() const {
  std::string all;
  DIR *folder = ::opendir(dir.path().c_str());
  if (!folder) return all;
  while (dirent *e = ::readdir(folder)) {
    const std::string name = e->d_name;
    // Takes "kivserv-123.log" but not "kivserv.log", which lacks the dash. Files come in directory
    // order, so the logs of several connections are not joined by time.
    if (name.rfind("kivserv-", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".log")
      all += kivtest::read_file(dir.file(name));
  }
  ::closedir(folder);
  return all;
}

int RealServer::SimCtl(const std::vector<std::string> &args, std::string *out) {
  kivtest::SpawnOptions spawn;
  spawn.env = {{"KIV_SIM_CONTROL", dir.file("sim.sock")}};
  spawn.stdout_path = dir.file("simctl.txt");
  kivtest::ChildProcess ctl(kivtest::bin_path("kivsimctl"), args, spawn);
  const auto status = ctl.wait_exit(std::chrono::seconds(10));
  if (out) *out = kivtest::read_file(dir.file("simctl.txt"));
  // -1 means that no exit status came within ten seconds.
  return status.value_or(-1);
}

nlohmann::json RealServer::Control(const nlohmann::json &request) {
  auto line = kivtest::unix_request_line(dir.file("sim.sock"), request.dump());
  // Parsing without exceptions turns a malformed answer into a discarded value, which is not the
  // null returned when no line came.
  return line ? nlohmann::json::parse(*line, nullptr, false) : nlohmann::json();
}

// Indexing a null answer gives null entries, so without a reply JournalMark returns 0 and
// JournalSince an empty list.
nlohmann::json RealServer::Journal() { return Control({{"cmd", "journal"}, {"last", 100000}})["entries"]; }

size_t RealServer::JournalMark() {
  const nlohmann::json all = Journal();
  // Relies on the entries being listed oldest first.
  return all.empty() ? 0 : all.back()["seq"].get<size_t>();
}

// The comparison is strict: mark 7 gives entries 8 and later, and mark 0 gives those numbered from
// 1.
std::vector<std::string> RealServer::JournalSince(size_t mark) {
  std::vector<std::string> out;
  for (const nlohmann::json &e : Journal())
    if (e["seq"].get<size_t>() > mark)
      out.push_back(e["kind"].get<std::string>() + " " + e["bytes"].get<std::string>());
  return out;
}

size_t RealServer::CountOld(const std::vector<std::string> &lines, uint8_t opcode) {
  char wanted[16];
  // Opcode 0x61 gives "cdb 20 00 61". The byte before the opcode is fixed at 00, so commands with
  // another value there are not counted. rfind at position 0 accepts the text only at the start of
  // a line.
  std::snprintf(wanted, sizeof wanted, "cdb 20 %02x %02x", 0, opcode);
  return size_t(
      std::count_if(lines.begin(), lines.end(), [&](const std::string &l) { return l.rfind(wanted, 0) == 0; }));
}

} // namespace clienttest
