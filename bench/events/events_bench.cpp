// Event delivery on the simulated host: kivdrvd with its health monitor
// ticking every second, kivevent forwarding to a listener and kivevlog
// writing its log. Each sample raises an event in a simulated controller's
// log at a random moment and waits until the listener has the packet and
// the log its entry. The monitor brings a controller's new events into the
// driver's ring at its next tick, so the physical limit is one monitor
// interval, measured in the same run (the spacing of the health passes the
// daemon counts). Goal: the listener has the event within one interval
// plus 100 ms at the 90th percentile.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/compare.h"
#include "protocol/bytes.h"
#include "protocol/qrc_codes.h"
#include "tests/events/daemon_process.h"
#include "tests/events/echo_listener.h"
#include "tests/events/sim_rig.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "vxllib/vxl_exchange.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr double kGoalMs = 100;           // beyond one monitor interval, 90th percentile
constexpr size_t kHealthPassesAt = 176;   // global area: health passes since start-up
constexpr uint32_t kCode = 0x19E;         // "soft ECC error corrected"

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

size_t log_entries(const std::string &path) {
  const std::string log = kivtest::read_file(path);
  size_t n = 0;
  for (size_t at = 0; (at = log.find("SeqNo=", at)) != std::string::npos; ++at) ++n;
  return n;
}

// The health passes as they start, seen every 2 ms on a connection of its
// own: their spacing is the monitor interval.
class PassWatch {
public:
  explicit PassWatch(uint16_t port) {
    vxl::vxl_ipcport = port;
    fd_ = vxl::kivdevopen();
    thread_ = std::thread([this] {
      uint32_t seen = passes();
      while (!stop_) {
        const uint32_t now = passes();
        if (now != seen) {
          std::lock_guard<std::mutex> hold(lock_);
          times_.push_back(Clock::now());
          seen = now;
        }
        std::this_thread::sleep_for(2ms);
      }
    });
  }
  ~PassWatch() {
    stop_ = true;
    thread_.join();
    if (fd_ >= 0) vxl::kivdevclose(fd_);
  }
  // The median spacing of the passes seen so far, in ms (0: too few).
  double interval_ms() const {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<double> spacing;
    for (size_t i = 1; i < times_.size(); ++i)
      spacing.push_back(std::chrono::duration<double, std::milli>(times_[i] - times_[i - 1]).count());
    return kivbench::percentile(spacing, 0.5);
  }

private:
  uint32_t passes() {
    std::vector<uint8_t> r(proto::qrc_record_size(proto::QRCIOC_GETSYSINFO), 0);
    return vxl::vxl_ioctl(fd_, proto::QRCIOC_GETSYSINFO, r.data()) == 0 ? proto::get_u32le(&r[kHealthPassesAt]) : 0;
  }
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  mutable std::mutex lock_;
  std::vector<Clock::time_point> times_;
  std::thread thread_;
};

} // namespace

int main() {
  const kivbench::Plan plan = kivbench::Plan::from_environment(8, 3); // samples per repetition
  const std::string listener_row = "event raised to the kivevent listener, p90 beyond one monitor interval";
  const std::string log_row = "event raised to the kivevlog log, p90 beyond one monitor interval";
  setenv("TZ", "UTC", 1);
  evtest::SimRig rig;
  if (std::string why = rig.start(); !why.empty()) {
    kivbench::print_failed(listener_row, "the simulated host did not start: " + why);
    return 1;
  }
  kivtest::TempDir dir("kiv-bench-events-");
  evtest::EchoListener san, host;
  evtest::ProgramGroup forwarder("kivevent",
                                 {"-g", std::to_string(rig.port()), "-s", "1", "-z", "1", "-e", std::to_string(san.port()),
                                  "-i", std::to_string(host.port()), "-h", "127.0.0.1"},
                                 dir.path());
  const std::string log = dir.file("events.log");
  evtest::ProgramGroup logger("kivevlog", {"-i", std::to_string(rig.port()), "-f", log}, dir.path());
  forwarder.wait_exit(10s);
  const bool ready =
      kivtest::wait_until([&] { return forwarder.out().find("-- beginning event num") != std::string::npos; }, 20s) &&
      kivtest::wait_until([&] { return log_entries(log) >= rig.event_count(); }, 30s);
  if (!ready) {
    kivbench::print_failed(listener_row, "kivevent or kivevlog did not start");
    return 1;
  }
  PassWatch passes(rig.port());

  std::mt19937 rng(std::random_device{}());
  // One sample: a pause of a random part of the interval, the raise, then
  // the packet and the log entry. False when either stays away for 10 s.
  auto sample = [&](double &to_listener, double &to_log) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 999)(rng)));
    const size_t packets = san.packets().size(), entries = log_entries(log);
    if (!rig.control(R"({"cmd": "event", "controller": "pci0", "code": )" + std::to_string(kCode) + "}")) return false;
    const auto raised = Clock::now();
    to_listener = to_log = -1;
    while (ms_since(raised) < 10000 && (to_listener < 0 || to_log < 0)) {
      if (to_listener < 0 && san.packets().size() > packets) to_listener = ms_since(raised);
      if (to_log < 0 && log_entries(log) > entries) to_log = ms_since(raised);
      std::this_thread::sleep_for(1ms);
    }
    return to_listener >= 0 && to_log >= 0;
  };

  double a, b;
  if (!sample(a, b)) { // the warm-up: one delivery, untimed
    kivbench::print_failed(listener_row, "a raised event did not arrive");
    return 1;
  }
  std::vector<double> listener_p90, log_p90, intervals;
  for (int rep = 0; rep < plan.repetitions; ++rep) {
    std::vector<double> to_listener, to_log;
    for (int i = 0; i < plan.per_block; ++i) {
      if (!sample(a, b)) {
        kivbench::print_failed(listener_row, "a raised event did not arrive within 10 s");
        return 1;
      }
      to_listener.push_back(a);
      to_log.push_back(b);
    }
    const double interval = passes.interval_ms();
    intervals.push_back(interval);
    listener_p90.push_back(kivbench::percentile(to_listener, 0.9) - interval);
    log_p90.push_back(kivbench::percentile(to_log, 0.9) - interval);
  }
  forwarder.stop();
  logger.stop();
  char note[96];
  snprintf(note, sizeof note, "monitor interval measured %.0f ms", kivbench::spread_of(intervals).median);
  kivbench::print_row({listener_row, kivbench::spread_of(listener_p90), "ms", kGoalMs, note});
  kivbench::print_row({log_row, kivbench::spread_of(log_p90), "ms", std::nullopt, note});
  return 0;
}
