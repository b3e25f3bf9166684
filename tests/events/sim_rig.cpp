/*
 * Runs the real driver daemon on a simulated host and talks to it over a loopback connection.
 * Starting writes a scenario file with the preloaded events, launches the daemon, connects, scans
 * the bus and tests whether events can be read, giving an empty string on success or the reason
 * why not. Events are then raised through the control tool or socket and read back with requests
 * on fd_. The port, scenario and state file are kept, so a restart brings up a daemon on the same
 * ones. Preloads have to be registered before the start.
 */
#include "tests/events/sim_rig.h"

#include <array>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "protocol/bytes.h"
#include "protocol/passthru_records.h"
#include "protocol/qrc_codes.h"
#include "protocol/qrc_records.h"
#include "protocol/status.h"
#include "tests/support/ports.h"
#include "tests/support/process.h"
#include "vxllib/vxl_exchange.h"

namespace evtest {

namespace st = proto::status;
using namespace std::chrono_literals;

namespace {

constexpr uint32_t kProbeCode = 0x1A0; // "Battery recondition suggested": not in the default scenario
constexpr int kProbeSeconds = 25;      // the first tick comes 7 s after the scan, then one a second; preloaded logs take a few

std::string default_scenario() { return kivtest::source_dir() + "/etc/scenarios/default.json"; }

} // namespace

bool built(const std::string &program) { return access(kivtest::bin_path(program).c_str(), X_OK) == 0; }

SimRig::SimRig() : dir_("kivev-rig-") {}

// Only the connection needs closing by hand; the other members clean up after themselves.
SimRig::~SimRig() {
  if (fd_ >= 0) close(fd_);
}

// This only notes the wish. start_ring_only writes it into the scenario, so a call after that has
// no effect on the running daemon.
void SimRig::preload(const std::string &controller, uint32_t code, uint32_t n) {
  preload_.emplace_back(controller, code, n);
}

std::string SimRig::launch() {
  // The old daemon has to go before the new one starts, since both use the same port, state file
  // and control socket.
  daemon_.reset();
  if (fd_ >= 0) close(fd_), fd_ = -1;
  kivtest::DriverDaemon::Options o;
  o.port = port_;
  o.env = {{"KIV_SIMULATION", scenario_},
           {"KIV_SIM_STATE", dir_.file("sim.state")},
           {"KIV_SIM_CONTROL", dir_.file("sim.sock")},
           {"XDG_RUNTIME_DIR", dir_.path()}};
  daemon_ = std::make_unique<kivtest::DriverDaemon>(o);
  if (!daemon_->start()) return "kivdrvd did not start: " + daemon_->describe();
  // The port is read back after the start and handed to the next launch, so clients can reconnect
  // to the same port after a restart.
  port_ = daemon_->port();
  // The library's port is a variable outside this object, so with several rigs in one process the
  // last launch decides it.
  vxl::vxl_ipcport = port_;
  fd_ = kivtest::connect_loopback(port_);
  if (fd_ < 0) return "no connection to kivdrvd";
  std::array<uint8_t, 4> scan{};
  if (uint32_t rc = vxl::vxl_ioctl(fd_, proto::QRCIOC_BUSCAN, scan.data()); rc != 0)
    return "QRCIOC_BUSCAN answered " + std::to_string(rc);
  std::array<uint8_t, proto::TraceIntervalRecord::kSize> interval{};
  interval[4] = 1;
  vxl::vxl_ioctl(fd_, proto::QRCIOC_SETTRACEINTERVAL, interval.data());
  return "";
}

// The zeroed record asks for event 0. An empty ring answers with an error too, so only the status
// for an unknown request counts as a missing event ring.
std::string SimRig::probe_ring() {
  std::array<uint8_t, proto::EventInfo::kSize> rec{};
  uint32_t rc = vxl::vxl_ioctl(fd_, proto::QRCIOC_GETEVENT, rec.data());
  if (rc == st::kUnknownRequest) return "kivdrvd does not serve the event ring (QRCIOC_GETEVENT answers 0xF224)";
  return "";
}

std::string SimRig::start_ring_only() {
  if (!built("kivdrvd") || !built("kivsimctl") || access(default_scenario().c_str(), R_OK) != 0)
    return "the simulated host (kivdrvd, kivsimctl and etc/scenarios/default.json) is not built";
  nlohmann::json scenario = nlohmann::json::parse(std::ifstream(default_scenario()));
  // An id that matches no controller adds nothing and gives no error. Where a controller has no
  // events list, the first push_back creates it.
  for (const auto &[controller, code, n] : preload_)
    for (auto &c : scenario["controllers"])
      if (c.value("id", "") == controller)
        for (uint32_t i = 0; i < n; ++i) c["events"].push_back({{"code", code}});
  scenario_ = dir_.file("scenario.json");
  // The stream is a temporary, so the file is written out and closed at the end of this statement,
  // before launch starts the daemon that reads it.
  std::ofstream(scenario_) << scenario.dump(2);
  if (auto why = launch(); !why.empty()) return why;
  return probe_ring();
}

std::string SimRig::start() {
  if (auto why = start_ring_only(); !why.empty()) return why;
  // Taken before the event is raised, so the search starts at the first number the event can have.
  const uint32_t before = event_count();
  if (!raise("pci0", kProbeCode)) return "kivsimctl could not raise an event";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kProbeSeconds);
  for (uint32_t n = before; std::chrono::steady_clock::now() < deadline;) {
    // n carries on from one poll to the next, so an event is examined once. If the count was 3 and
    // becomes 5, numbers 3 and 4 are looked at and the next poll starts at 5.
    for (; n < event_count(); ++n)
      if (auto ev = event(n); ev && ev->ei_EventCode == kProbeCode) return "";
    std::this_thread::sleep_for(100ms);
  }
  return "an event raised on a simulated controller did not reach kivdrvd's event ring within a few monitor "
         "ticks (the health monitor does not fetch controller events)";
}

// The reason for a failure is dropped here; callers learn only whether it worked.
bool SimRig::restart() { return launch().empty(); }

// The address numbers are optional and follow the code as decimal arguments. True means that the
// tool ended with 0 within 10 seconds, not that the event has reached the ring.
bool SimRig::raise(const std::string &controller, uint32_t code, std::vector<uint32_t> address) {
  std::vector<std::string> args{"-s", dir_.file("sim.sock"), "event", controller, std::to_string(code)};
  for (uint32_t a : address) args.push_back(std::to_string(a));
  kivtest::SpawnOptions so;
  so.stdout_path = dir_.file("kivsimctl.out");
  so.stderr_path = dir_.file("kivsimctl.err");
  kivtest::ChildProcess tool(kivtest::bin_path("kivsimctl"), args, so);
  return tool.wait_exit(10s) == 0;
}

bool SimRig::control(const std::string &request_json) {
  const std::string path = dir_.file("sim.sock");
  sockaddr_un addr{};
  // One byte must stay free for the terminating zero, which the zeroed addr supplies.
  if (path.size() >= sizeof addr.sun_path) return false;
  addr.sun_family = AF_UNIX;
  path.copy(addr.sun_path, path.size());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  std::string reply;
  // Parsing and dumping again removes line breaks from the request, because a newline marks its
  // end. Text that is not JSON throws here, before the socket is connected.
  const std::string line = nlohmann::json::parse(request_json).dump() + "\n"; // one line
  // MSG_NOSIGNAL turns a connection closed by the daemon into a failed send instead of a SIGPIPE
  // that would end the test program.
  if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 &&
      send(fd, line.data(), line.size(), MSG_NOSIGNAL) == ssize_t(line.size())) {
    char chunk[1024];
    // A reply may arrive in pieces, so reading goes on until a newline, the end of the connection
    // or an error.
    for (ssize_t n; reply.find('\n') == std::string::npos && (n = recv(fd, chunk, sizeof chunk, 0)) > 0;)
      reply.append(chunk, size_t(n));
  }
  close(fd);
  // With exceptions off, an empty or broken reply becomes a discarded value, which is not an
  // object, so the failures above also end as false.
  const nlohmann::json answer = nlohmann::json::parse(reply, nullptr, false);
  return answer.is_object() && answer.value("ok", false);
}

// The drive and the sub code go into the command block, at record bytes 52 and 57. The 16 byte
// buffer receives the answer, and its size must also stand at byte 4. The caller gets the
// request's status, but not the data.
uint32_t SimRig::start_operation(uint8_t controller, uint8_t drive, uint8_t sub) {
  std::vector<uint8_t> record(proto::qrc_record_size(proto::QRCIOC_USER_NCMD)), data(16);
  constexpr size_t kMailbox = 36; // the command block after the record's header
  record[8] = controller;
  record[13] = proto::kDirFromDevice;
  record[kMailbox + 16] = drive;
  record[kMailbox + 21] = sub;
  proto::put_u32le(&record[4], uint32_t(data.size()));
  return vxl::vxl_ioctl(fd_, proto::QRCIOC_USER_NCMD, record.data(), data.data(), data.size());
}

// The count comes back in the place of the sequence number. A failed request gives 0 as well, so 0
// does not prove that the ring is empty.
uint32_t SimRig::event_count() {
  std::array<uint8_t, proto::EventInfo::kSize> rec{};
  if (vxl::vxl_ioctl(fd_, proto::QRCIOC_GETEVENTCOUNT, rec.data()) != 0) return 0;
  proto::EventInfo ev;
  proto::decode_fields(std::span<const uint8_t>(rec), ev);
  return ev.ei_SeqNo;
}

// The wanted number travels in ei_SeqNo of the record, which the answer then overwrites. Any
// failure gives nullopt, including a number that is not held.
std::optional<proto::EventInfo> SimRig::event(uint32_t number) {
  proto::EventInfo ev{};
  ev.ei_SeqNo = number;
  std::array<uint8_t, proto::EventInfo::kSize> rec{};
  proto::encode_fields(ev, std::span<uint8_t>(rec));
  if (vxl::vxl_ioctl(fd_, proto::QRCIOC_GETEVENT, rec.data()) != 0) return std::nullopt;
  proto::decode_fields(std::span<const uint8_t>(rec), ev);
  return ev;
}

bool SimRig::wait_count(uint32_t n, int timeout_s) {
  return kivtest::wait_until([&] { return event_count() >= n; }, std::chrono::seconds(timeout_s));
}

// Gives the number of health passes and whether a pass or a scan for new events is running;
// settled_count needs both from the same answer.
std::optional<std::pair<uint32_t, bool>> SimRig::health_passes() {
  std::array<uint8_t, proto::Tka::kSize> rec{};
  if (vxl::vxl_ioctl(fd_, proto::QRCIOC_GETSYSINFO, rec.data()) != 0) return std::nullopt;
  proto::Tka t;
  proto::decode_fields(std::span<const uint8_t>(rec), t);
  return std::pair{t.tka_HealthPasses, t.tka_NewEventScanning || t.tka_MonitorPass};
}

uint32_t SimRig::settled_count(int timeout_s) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  while (std::chrono::steady_clock::now() < deadline) {
    // The count has to be read before the passes. With 10 passes done and one running, pass 11 may
    // have begun before the count was taken, so only pass 12 is sure to cover it; with none
    // running, pass 11 is enough.
    const uint32_t before = event_count();
    const auto now = health_passes();
    if (!now) return 0;
    // A pass that starts after the count was taken and ends.
    const uint32_t wanted = now->first + (now->second ? 2 : 1);
    // Each round gets only what is left of the time, so repeated rounds stay within the one limit.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (!kivtest::wait_until(
            [&] {
              const auto p = health_passes();
              return p && p->first >= wanted && !p->second;
            },
            left))
      return 0;
    // An unchanged count after a whole pass means that nothing more was coming in; otherwise
    // another round starts from the new count. The result 0 can also mean a timeout or a failed
    // request.
    if (event_count() == before) return before;
  }
  return 0;
}

} // namespace evtest
