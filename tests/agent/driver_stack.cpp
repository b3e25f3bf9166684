/*
 * Runs kivdrvd, snmpd and kivagent_driver for a test and offers ways to question them from both
 * ends. The constructor writes the scenario file, start_daemon launches kivdrvd on it and learns
 * its port, and start_snmp_and_agent needs that port to point the agent at the daemon. From then
 * on get, next and walk go the whole way through snmpd, while Probe and event_count ask the daemon
 * directly and control and kivsimctl use the simulated host's socket. The port is kept across
 * restarts, so a running agent can find the daemon again.
 */
#include "tests/agent/driver_stack.h"

#include <array>
#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "protocol/bytes.h"
#include "protocol/qrc_codes.h"
#include "protocol/status.h"
#include "tests/support/ipc_client.h"
#include "tests/support/ports.h"
#include "tests/support/unix_line.h"
#include "vxllib/vxl_exchange.h"
#include "vxllib/vxl_names.h"
#include "tests/support/process.h"

namespace agent_test {

using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// The leading dot matters: walk compares this text with the names the SNMP tools print and cuts it
// off by length.
const std::string kTables = ".1.3.6.1.4.1." + std::to_string(KIV_ENTERPRISE_NUMBER) + ".1.1.1";
constexpr uint32_t kMonitorSeconds = 1;

// One connection to kivdrvd for the harness's own requests.
class Probe {
public:
  explicit Probe(uint16_t port) {
    // The port is a variable of vxllib and not an argument of kivdevopen, so it is set before the
    // open. It keeps this value after the Probe is gone.
    vxl::vxl_ipcport = port;
    // kivdevopen would wait a minute for a daemon that is not there.
    if (kivtest::port_accepts(port)) fd_ = vxl::kivdevopen();
  }
  ~Probe() {
    if (fd_ >= 0) vxl::kivdevclose(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  // Needs an open connection; callers check ok() first. The reply is written back into record,
  // which must be large enough for the request code.
  uint32_t ask(uint32_t code, void *record, void *data = nullptr, size_t size = 0) {
    return vxl::vxl_ioctl(fd_, code, record, data, size);
  }

private:
  int fd_ = -1;
};

// Splits each line at its first " = ", so ".1.3.6 = INTEGER: 5" becomes the name ".1.3.6" and the
// text "INTEGER: 5". Lines without the separator, such as error messages, are dropped.
std::vector<Row> parse_rows(const std::string &out) {
  std::vector<Row> rows;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    size_t eq = line.find(" = ");
    if (eq == std::string::npos) continue;
    rows.push_back({line.substr(0, eq), line.substr(eq + 3)});
  }
  return rows;
}

} // namespace

json DriverStack::agent_scenario() {
  std::ifstream in(kivtest::source_dir() + "/etc/scenarios/agent.json");
  return json::parse(in);
}

DriverStack::DriverStack(json scenario)
    : scenario_(dir_.file("scenario.json")), state_(dir_.file("sim.state")), socket_(dir_.file("sim.sock")) {
  kivtest::write_file(scenario_, scenario.dump(2));
}

// Members end in reverse order of declaration: the relay, the SNMP side, kivdrvd and last the
// folder, so the files outlive the objects that use them.
DriverStack::~DriverStack() = default;

std::string DriverStack::full(const std::string &oid) { return kTables + "." + oid; }

bool DriverStack::start_daemon(std::string &why) {
  kivtest::DriverDaemon::Options o;
  // On the first start this is 0 and the port is read back once the daemon runs; a restart passes
  // the port already known.
  o.port = port_;
  o.env = {{"KIV_SIMULATION", scenario_}, {"KIV_SIM_STATE", state_}, {"KIV_SIM_CONTROL", socket_}};
  daemon_ = std::make_unique<kivtest::DriverDaemon>(o);
  if (!daemon_->start()) {
    why = "kivdrvd did not start\n" + daemon_->describe();
    return false;
  }
  port_ = daemon_->port();
  if (!set_monitor_interval()) {
    why = "kivdrvd does not take its bus scan or monitor interval\n" + daemon_->describe();
    return false;
  }
  return true;
}

bool DriverStack::set_monitor_interval() {
  Probe p(port_);
  if (!p.ok()) return false;
  std::array<uint8_t, 4> scan{};
  std::array<uint8_t, 16> interval{};
  // The interval is a little-endian number at bytes 4 to 7, so one second is 01 00 00 00.
  proto::put_u32le(&interval[4], kMonitorSeconds);
  return p.ask(proto::QRCIOC_BUSCAN, scan.data()) == 0 && p.ask(proto::QRCIOC_SETTRACEINTERVAL, interval.data()) == 0;
}

// Returns at the first thing missing, so the reason names one gap at a time. It needs a running
// daemon.
std::string DriverStack::missing_services() {
  Probe p(port_);
  if (!p.ok()) return "kivdrvd cannot be reached";
  auto name = [](uint32_t code) { return std::string(vxl::vxl_ioctlname(code)); };
  // Only kUnknownRequest counts as not served; another error status still shows that the daemon
  // knows the code, which is enough for a blank record. Records are taken by value, so one that is
  // used for two codes starts blank each time.
  auto served = [&](uint32_t code, std::vector<uint8_t> record, std::vector<uint8_t> data = {}) -> std::string {
    uint32_t st = p.ask(code, record.data(), data.empty() ? nullptr : data.data(), data.size());
    if (st == proto::status::kUnknownRequest) return "kivdrvd does not serve " + name(code);
    return "";
  };
  std::vector<uint8_t> sysinfo(256);
  if (p.ask(proto::QRCIOC_GETSYSINFO, sysinfo.data()) != 0) return "kivdrvd does not answer QRCIOC_GETSYSINFO";
  // The number comes from agent_scenario() and not from the scenario given to the constructor, so
  // this check suits stacks with the same number of controllers.
  const size_t want = agent_scenario()["controllers"].size();
  if (sysinfo[4] != want)
    return "kivdrvd finds " + std::to_string(sysinfo[4]) + " of the scenario's " + std::to_string(want) +
           " controllers (controller discovery)";
  std::vector<uint8_t> info(260);
  if (uint32_t st = p.ask(proto::QRCIOC_GET_CONTROLLER_INFO, info.data()); st != 0)
    return "kivdrvd answers QRCIOC_GET_CONTROLLER_INFO with " + std::string(vxl::vxl_errtext(st));
  std::vector<uint8_t> logical(128), physical(256), sums(64), event(32), user(32), ncmd(100);
  for (auto [code, record] : {std::pair{proto::QRCIOC_GETLOGDEVINFOVALID, logical},
                              {proto::QRCIOC_GETPHYSDEVINFOVALID, physical},
                              {proto::QRCIOC_GETCTLSYSDEVSTAT, sums},
                              {proto::QRCIOC_GETCTLPHYSDEVSTAT, sums},
                              {proto::QRCIOC_GETEVENTCOUNT, event},
                              {proto::QRCIOC_GETEVENT, event}}) {
    if (std::string why = served(code, record); !why.empty()) return why;
  }
  if (std::string why = served(proto::QRCIOC_USER_NCMD, ncmd); !why.empty()) return why;
  if (std::string why = served(proto::QRCIOC_USER_CMD, user); !why.empty()) return why;
  // The counts the device tables keep: controller 0 has two logical drives.
  if (info[18] != 2) return "kivdrvd counts no logical drives in QRCIOC_GET_CONTROLLER_INFO (device tables)";
  return "";
}

bool DriverStack::start_snmp_and_agent(std::string &why, bool rows, uint32_t refresh_seconds) {
  if (!snmpd_.start(why)) return false;
  // Made once and then kept, with the daemon's port as its target; start_daemon must have set
  // port_ before.
  if (want_relay_ && !relay_) relay_ = std::make_unique<IpcRelay>(port_);
  const uint16_t agent_port = relay_ ? relay_->port() : port_;
  if (!snmpd_.start_agent("tarnu", "kivagent_driver",
                          {"-p", std::to_string(agent_port), "-t", std::to_string(refresh_seconds)}) ||
      !snmpd_.wait_registered()) {
    why = "kivagent_driver did not register\n" + describe();
    return false;
  }
  // The poll thread's first pass opens the link and fills the cache.
  const std::string oid = rows ? "2.1.1.0" : "5.1.5.0", want = rows ? "INTEGER: 0" : "STRING: \"5.00.P.0012\"";
  // get gives "" while there is no answer, and the whole printed text is compared, so an early "No
  // Such Instance" only means another try until the 15 seconds are over.
  if (!kivtest::wait_until([&] { return get(oid) == want; }, 15s)) {
    why = "the agent shows no data from kivdrvd\n" + describe();
    return false;
  }
  return true;
}

// daemon_ and port_ stay set, so describe still works and restart_daemon returns to the same port.
// The state file stays too, unless forget_state removes it.
void DriverStack::stop_daemon(bool kill) {
  if (daemon_) daemon_->stop(kill ? SIGKILL : SIGTERM);
}

bool DriverStack::restart_daemon(std::string &why) { return start_daemon(why); }

void DriverStack::forget_state() { ::unlink(state_.c_str()); }

json DriverStack::control(const json &request) {
  auto reply = kivtest::unix_request_line(socket_, request.dump());
  // With exceptions turned off, a malformed reply parses to a discarded value. That is no object,
  // and neither is the null used for a missing reply, so both end as ok false.
  json answer = reply ? json::parse(*reply, nullptr, false) : json();
  return answer.is_object() ? answer : json{{"ok", false}};
}

int DriverStack::kivsimctl(const std::vector<std::string> &args, std::string &out) {
  std::vector<std::string> all = {"-s", socket_};
  all.insert(all.end(), args.begin(), args.end());
  RunResult r = run(kivtest::bin_path("kivsimctl"), all);
  // Standard output comes first and errors after it, not in the order they were printed.
  out = r.out + r.err;
  return r.status;
}

std::optional<uint32_t> DriverStack::event_count() {
  int fd = kivtest::connect_loopback(port_, 0);
  if (fd < 0) return std::nullopt;
  const std::array<uint8_t, 32> record{};
  auto answer = kivtest::exchange(fd, proto::QRCIOC_GETEVENTCOUNT, record);
  ::close(fd);
  // The descriptor is already closed here, so no return path leaks it. A payload shorter than the
  // 32-byte record is refused before the count is read from bytes 4 to 7.
  if (!answer || answer->reply.payload.size() < record.size() || answer->reply.header.status != 0) return std::nullopt;
  return proto::get_u32le(&answer->reply.payload[4]);
}

std::string DriverStack::get(const std::string &oid) {
  auto rows = parse_rows(snmpd_.snmp("snmpget", "2c", "public", {full(oid)}).out);
  // Anything but exactly one row gives "". A "No Such Instance" answer is a row and comes back as
  // its text.
  return rows.size() == 1 ? rows[0].second : "";
}

// The name in the row keeps its full prefix, unlike the names walk returns.
Row DriverStack::next(const std::string &oid) {
  auto rows = parse_rows(snmpd_.snmp("snmpgetnext", "2c", "public", {full(oid)}).out);
  return rows.size() == 1 ? rows[0] : Row{};
}

std::vector<Row> DriverStack::walk(const std::string &oid) {
  std::vector<Row> rows;
  const std::string root = full(oid) + ".";
  for (Row &r : parse_rows(snmpd_.snmp("snmpwalk", "2c", "public", {full(oid)}).out)) {
    if (r.first.rfind(root, 0) == 0 && r.second.rfind("No Such", 0) != 0)
      rows.push_back({r.first.substr(kTables.size() + 1), r.second});
  }
  return rows;
}

std::string DriverStack::describe() const {
  return (daemon_ ? daemon_->describe() : std::string("no kivdrvd")) + "\n" + snmpd_.describe();
}

} // namespace agent_test
