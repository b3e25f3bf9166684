// Event delivery on the simulated host: kivdrvd with its health monitor
// ticking every second, kivevent forwarding to a listener and kivevlog
// writing its log. Each sample raises an event in a simulated controller's
// log at a random moment and waits until the listener has the packet and
// the log its entry. The monitor brings a controller's new events into the
// driver's ring at its next tick, so what the daemons add is the delay from
// that tick (the last health pass that began before the event arrived, seen
// on a connection of the bench's own) to the arrival. Reported over all
// events of the run (at least 40 in a full run): p50, p90 and the largest.
// Goal: the listener has the event within 100 ms of the tick at the 90th
// percentile.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <mutex>
#include <optional>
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

constexpr double kGoalMs = 100;           // after the monitor tick, 90th percentile
constexpr size_t kHealthPassesAt = 176;   // global area: health passes since start-up
constexpr uint32_t kCode = 0x19E;         // "soft ECC error corrected"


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
  // The last pass seen to begin after `from` and at or before `to`
  // (nullopt: none).
  std::optional<Clock::time_point> last_start_between(Clock::time_point from, Clock::time_point to) const {
    std::lock_guard<std::mutex> hold(lock_);
    auto after = std::upper_bound(times_.begin(), times_.end(), to);
    if (after == times_.begin() || *std::prev(after) <= from) return std::nullopt;
    return *std::prev(after);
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

// One figure's rows: p50, p90 (with the goal, if any) and the largest
// delay, each beside the smallest and largest sample.
void print_delays(const std::string &what, const std::vector<double> &ms, std::optional<double> goal,
                  const std::string &note) {
  const double low = *std::min_element(ms.begin(), ms.end()), high = *std::max_element(ms.begin(), ms.end());
  kivbench::print_row({what + ", p50", {kivbench::percentile(ms, 0.5), low, high}, "ms", std::nullopt, note});
  kivbench::print_row({what + ", p90", {kivbench::percentile(ms, 0.9), low, high}, "ms", goal, note});
  kivbench::print_row({what + ", max", {high, low, high}, "ms", std::nullopt, note});
}

int main() {
  // Events in all: the repetitions times the samples of each (5 x 8 in a
  // full run, 5 x 3 in a brief one).
  const kivbench::Plan plan = kivbench::Plan::from_environment(8, 3);
  const std::string listener_row = "event to the kivevent listener, delay after the monitor tick";
  const std::string log_row = "event to the kivevlog log, delay after the monitor tick";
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
  // the packet and the log entry, each timed from the tick that brought the
  // event into the ring. False when either stays away for 10 s.
  auto sample = [&](double &to_listener, double &to_log) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 999)(rng)));
    const size_t packets = san.packets().size(), entries = log_entries(log);
    if (!rig.control(R"({"cmd": "event", "controller": "pci0", "code": )" + std::to_string(kCode) + "}")) return false;
    const auto raised = Clock::now();
    std::optional<Clock::time_point> at_listener, at_log;
    while (Clock::now() - raised < 10s && (!at_listener || !at_log)) {
      if (!at_listener && san.packets().size() > packets) at_listener = Clock::now();
      if (!at_log && log_entries(log) > entries) at_log = Clock::now();
      std::this_thread::sleep_for(1ms);
    }
    if (!at_listener || !at_log) return false;
    // The tick is the last pass seen to begin between the raise and the
    // arrival. None seen: the watch saw the pass that brought the event only
    // after the event had arrived, so the delay is below what the watch can
    // tell apart, and counts as 0.
    auto since_tick = [&](Clock::time_point arrived) {
      const auto tick = passes.last_start_between(raised, arrived);
      return tick ? std::chrono::duration<double, std::milli>(arrived - *tick).count() : 0.0;
    };
    to_listener = since_tick(*at_listener);
    to_log = since_tick(*at_log);
    return true;
  };

  double a, b;
  if (!sample(a, b)) { // the warm-up: one delivery, untimed
    kivbench::print_failed(listener_row, "a raised event did not arrive");
    return 1;
  }
  std::vector<double> to_listener, to_log;
  for (int i = 0; i < plan.repetitions * plan.per_block; ++i) {
    if (!sample(a, b)) {
      kivbench::print_failed(listener_row, "a raised event did not arrive within 10 s");
      return 1;
    }
    to_listener.push_back(a);
    to_log.push_back(b);
  }
  forwarder.stop();
  logger.stop();
  char note[96];
  snprintf(note, sizeof note, "%zu events; monitor interval measured %.0f ms", to_listener.size(),
           passes.interval_ms());
  print_delays(listener_row, to_listener, kGoalMs, note);
  print_delays(log_row, to_log, std::nullopt, note);
  return 0;
}
