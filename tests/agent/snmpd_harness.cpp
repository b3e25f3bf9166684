/*
 * Runs snmpd, snmptrapd and the agent as child processes and learns their state from the log and
 * output files they write into one temporary folder. start must come before start_agent, because
 * it chooses the SMUX port that goes into the agent's configuration. The agent registers with
 * snmpd, snmpd forwards its coldStart trap to snmptrapd, and wait_registered recognizes the
 * registration by a new line in the trap log. The snmp method then queries snmpd from outside, as
 * a manager would.
 */
#include "tests/agent/snmpd_harness.h"

#include <csignal>
#include <filesystem>

#include "tests/support/ports.h"

namespace agent_test {

using namespace std::chrono_literals;

namespace {

// Keeps Net-SNMP from loading MIB modules (Debian ships few of them) and
// from reading or writing anything outside the test's folder.
kivtest::Env snmp_env(const std::string &dir) { return {{"MIBS", ""}, {"SNMP_PERSISTENT_DIR", dir + "/persist"}}; }

} // namespace

// The folder is there before a daemon or tool starts with SNMP_PERSISTENT_DIR pointing to it.
SnmpdHarness::SnmpdHarness() { std::filesystem::create_directories(dir_.file("persist")); }

// The agent stops first, while snmpd can still take its deregistration, and the trap receiver
// last.
SnmpdHarness::~SnmpdHarness() {
  if (agent_.running()) agent_.stop(SIGTERM, 5s);
  if (snmpd_.running()) snmpd_.stop(SIGTERM, 5s);
  if (snmptrapd_.running()) snmptrapd_.stop(SIGTERM, 5s);
}

bool SnmpdHarness::start(std::string &why) {
  // A port found free can be taken by another process before the daemon binds it. Each attempt
  // therefore picks new ports, after killing what the last one left running. After three failures
  // why holds the reason of the last.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (start_once(why)) return true;
    if (snmpd_.running()) snmpd_.stop(SIGKILL, 5s);
    if (snmptrapd_.running()) snmptrapd_.stop(SIGKILL, 5s);
  }
  return false;
}

bool SnmpdHarness::start_once(std::string &why) {
  std::string snmpd = find_program("snmpd"), snmptrapd = find_program("snmptrapd");
  if (snmpd.empty() || snmptrapd.empty()) {
    why = "snmpd or snmptrapd is not installed";
    return false;
  }
  udp_port_ = free_udp_port();
  trap_port_ = free_udp_port();
  smux_port_ = kivtest::free_loopback_port();
  // Logs of an earlier attempt contain the version line awaited below and would make the new
  // daemons look started.
  std::filesystem::remove(dir_.file("snmpd.log"));
  std::filesystem::remove(dir_.file("traps.log"));

  kivtest::SpawnOptions opts;
  opts.env = snmp_env(dir_.path());
  opts.stdout_path = dir_.file("snmptrapd.out");
  opts.stderr_path = dir_.file("snmptrapd.err");
  // The numeric output without MIBs gives the trap lines the form that cold_starts searches for,
  // and without authorization no access rules are needed for traps to be logged.
  snmptrapd_ = kivtest::ChildProcess(snmptrapd,
                                     {"-f", "-Lf", dir_.file("traps.log"), "-C", "-c", "/dev/null",
                                      "--disableAuthorization=yes", "-On", "-m", "",
                                      "udp:127.0.0.1:" + std::to_string(trap_port_)},
                                     opts);
  opts.stdout_path = dir_.file("snmpd.out");
  opts.stderr_path = dir_.file("snmpd.err");
  // With -f the daemon stays in the foreground, so the child process is the daemon itself and can
  // be watched and stopped. -C keeps the system's own configuration files out.
  snmpd_ = kivtest::ChildProcess(snmpd,
                                 {"-f", "-Lf", dir_.file("snmpd.log"), "-C", "-c", KIV_AGENT_SNMPD_CONF, "-p",
                                  dir_.file("snmpd.pid"), "--smuxsocket=127.0.0.1:" + std::to_string(smux_port_),
                                  "--rwcommunity=private 127.0.0.1",
                                  "--trapsink=127.0.0.1:" + std::to_string(trap_port_) + " public",
                                  "udp:127.0.0.1:" + std::to_string(udp_port_)},
                                 opts);
  bool up = kivtest::wait_until(
      [&] {
        return snmpd_log().find("NET-SNMP version") != std::string::npos &&
               trap_log().find("NET-SNMP version") != std::string::npos;
      },
      10s);
  // A daemon can write its version line and still exit, for instance when it cannot bind its port,
  // so both must also be running.
  if (!up || !snmpd_.running() || !snmptrapd_.running()) {
    why = "snmpd or snmptrapd did not start\n" + describe();
    return false;
  }
  return true;
}

bool SnmpdHarness::start_agent(const std::string &password, const std::string &program,
                               const std::vector<std::string> &args) {
  // Counted before the agent starts, or a quick coldStart would be taken for an old one.
  cold_starts_before_ = cold_starts();
  kivtest::write_file(dir_.file("kivagent.conf"), "master=127.0.0.1:" + std::to_string(smux_port_) +
                                                      "\npassword=" + password +
                                                      "\ndefinitions=" KIV_AGENT_DEFINITIONS "\n");
  kivtest::SpawnOptions opts;
  opts.env = {{"KIVAGENT_CONFIG", dir_.file("kivagent.conf")}};
  opts.stdout_path = dir_.file("agent.out");
  opts.stderr_path = dir_.file("agent.err");
  agent_ = kivtest::ChildProcess(kivtest::bin_path(program), args, opts);
  // True means that the process runs, not that it has registered.
  return agent_.running();
}

size_t SnmpdHarness::cold_starts() const {
  std::string cold_start = ".1.3.6.1.4.1." + std::to_string(KIV_ENTERPRISE_NUMBER) + " Cold Start Trap (0)";
  std::string log = trap_log();
  size_t count = 0;
  // Moves one character past each match, so the search goes on to the next trap line.
  for (size_t at = log.find(cold_start); at != std::string::npos; at = log.find(cold_start, at + 1)) ++count;
  return count;
}

bool SnmpdHarness::wait_registered(std::chrono::milliseconds timeout) {
  // The trap log is kept when the agent is started again: with one coldStart in it from the first
  // run, the second run counts as registered at two.
  return kivtest::wait_until([&] { return cold_starts() > cold_starts_before_; }, timeout);
}

std::string SnmpdHarness::agent_output() const { return agent_stdout() + agent_stderr(); }
std::string SnmpdHarness::agent_stdout() const { return kivtest::read_file(dir_.file("agent.out")); }
std::string SnmpdHarness::agent_stderr() const { return kivtest::read_file(dir_.file("agent.err")); }

RunResult SnmpdHarness::snmp(const std::string &tool, const std::string &version, const std::string &community,
                             const std::vector<std::string> &args) {
  // One retry with 3 seconds per try: an unanswered request fails after about 6 seconds.
  std::vector<std::string> all = {"-v" + version, "-c", community, "-On", "-m", "", "-r", "1", "-t", "3",
                                  "127.0.0.1:" + std::to_string(udp_port_)};
  all.insert(all.end(), args.begin(), args.end());
  return run(tool, all, snmp_env(dir_.path()));
}

std::string SnmpdHarness::snmpd_log() const { return kivtest::read_file(dir_.file("snmpd.log")); }
std::string SnmpdHarness::trap_log() const { return kivtest::read_file(dir_.file("traps.log")); }

std::string SnmpdHarness::describe() const {
  return "snmpd log:\n" + snmpd_log() + kivtest::read_file(dir_.file("snmpd.out")) +
         kivtest::read_file(dir_.file("snmpd.err")) + "\nsnmptrapd log:\n" +
         trap_log() + "\nagent:\n" + agent_output();
}

} // namespace agent_test
