// Raise-to-reply latency of controller events. kivdrvd runs on a simulated
// host with one internal controller and a monitor interval of 1 s; a
// waiter sits in QRCIOC_GETEVENTWAIT through vxllib while the bench raises
// an event on the controller through the simulated host's control socket
// (the requests kivsimctl sends) at a random moment. Beside the latency it
// measures the monitor interval in the same run (spacing of the health-pass
// count, global-area byte 176), and the delivery part: from the
// health-status command that saw the new event number (its time in the
// controller's journal) to the waiter's reply, set beside a bare loopback
// round trip.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <random>
#include <thread>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "protocol/bytes.h"
#include "protocol/ioctl_header.h"
#include "protocol/qrc_codes.h"
#include "tests/support/driver_daemon.h"
#include "tests/support/round_trip_bench.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unix_line.h"
#include "vxllib/vxl_exchange.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

constexpr const char *kController = "pci0";
constexpr const char *kJournalPath = "/dev/rd/c0d0 #0";
constexpr uint8_t kHealthStatus = 17; // new-interface sub-opcode
constexpr size_t kHealthPassesAt = 176; // global area: health passes since start-up

constexpr const char *kScenario = R"({
  "time_scale": 1, "discovery_ms": 20, "vendor_list": ["KIVSYS"],
  "controllers": [
    {"id": "pci0", "interface": "internal", "type": 20, "channels": 1, "targets": 4,
     "devices": [{"channel": 0, "target": 0}, {"channel": 0, "target": 1}]}
  ]
})";

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// One request on the simulated host's control socket; {} when it fails.
json control(const std::string &socket_path, const json &request) {
  std::optional<std::string> reply = kivtest::unix_request_line(socket_path, request.dump());
  if (!reply) return {};
  json r = json::parse(*reply, nullptr, false);
  return r.is_object() ? r : json{};
}

Bytes record(uint32_t code) { return Bytes(proto::qrc_record_size(code), 0); }

uint32_t sysinfo_u32(int fd, size_t at) {
  Bytes r = record(proto::QRCIOC_GETSYSINFO);
  if (vxl::vxl_ioctl(fd, proto::QRCIOC_GETSYSINFO, r.data()) != 0) return 0;
  return proto::get_u32le(&r[at]);
}

uint32_t event_count(int fd) { return sysinfo_u32(fd, 116); } // events added to the ring

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// Simulated milliseconds of the health-status commands in the journal.
std::vector<uint64_t> health_commands(const std::string &socket_path) {
  std::vector<uint64_t> out;
  json r = control(socket_path, {{"cmd", "journal"}, {"last", 256}});
  for (const auto &e : r.value("entries", json::array())) {
    if (e.value("where", "") != kJournalPath || e.value("kind", "") != "mailbox") continue;
    const std::string hex = e.value("bytes", "");
    if (hex.size() >= 22 * 3 && std::stoul(hex.substr(21 * 3, 2), nullptr, 16) == kHealthStatus)
      out.push_back(e.value("ms", uint64_t(0)));
  }
  return out;
}

} // namespace

int main(int argc, char **argv) {
  const int raises = argc > 1 ? std::max(2, atoi(argv[1])) : 16;
  kivtest::TempDir dir;
  std::ofstream(dir.file("scenario.json")) << kScenario;
  const std::string sim_socket = dir.file("sim.sock");
  kivtest::DriverDaemon::Options opts;
  opts.debug_mask = 0x1; // start-up lines only: the log stays out of the figures
  opts.env = {{"KIV_SIMULATION", dir.file("scenario.json")}, {"KIV_SIM_STATE", dir.file("state.json")},
              {"KIV_SIM_CONTROL", sim_socket}};
  kivtest::DriverDaemon daemon(opts);
  if (!daemon.start()) {
    fprintf(stderr, "kivdrvd did not start: %s\n", daemon.describe().c_str());
    return 1;
  }
  vxl::vxl_ipcport = daemon.port();
  const int fd = vxl::kivdevopen(), poll_fd = vxl::kivdevopen(), wait_fd = vxl::kivdevopen();
  Bytes scan = record(proto::QRCIOC_BUSCAN), interval = record(proto::QRCIOC_SETTRACEINTERVAL);
  proto::put_u32le(&interval[4], 1);
  if (fd < 0 || poll_fd < 0 || wait_fd < 0 || vxl::vxl_ioctl(fd, proto::QRCIOC_BUSCAN, scan.data()) != 0 ||
      vxl::vxl_ioctl(fd, proto::QRCIOC_SETTRACEINTERVAL, interval.data()) != 0) {
    fprintf(stderr, "no bus scan on kivdrvd\n");
    return 1;
  }

  // The health passes as they start, seen every 2 ms.
  std::atomic<bool> stop{false};
  std::vector<Clock::time_point> passes;
  std::thread poller([&] {
    uint32_t seen = sysinfo_u32(poll_fd, kHealthPassesAt);
    while (!stop) {
      const uint32_t now = sysinfo_u32(poll_fd, kHealthPassesAt);
      if (now != seen) {
        passes.push_back(Clock::now());
        seen = now;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });

  // The first tick comes 7 s after the bus scan; raise once the monitor ticks.
  const auto give_up = Clock::now() + std::chrono::seconds(20);
  while (sysinfo_u32(fd, kHealthPassesAt) < 2 && Clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

  std::mt19937 rng(std::random_device{}());
  std::uniform_int_distribution<int> pause_ms(60, 1100);
  std::vector<double> latency, delivery;
  int status = 0;
  for (int i = 0; i < raises && status == 0; ++i) {
    const uint32_t seq = event_count(fd);
    auto reply = std::async(std::launch::async, [&, seq] {
      Bytes r = record(proto::QRCIOC_GETEVENTWAIT);
      proto::put_u32le(&r[4], seq);
      const uint32_t s = vxl::vxl_ioctl(wait_fd, proto::QRCIOC_GETEVENTWAIT, r.data());
      return std::make_pair(s, Clock::now());
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms(rng)));
    const json before = control(sim_socket, {{"cmd", "status"}});
    const auto raised = Clock::now();
    const json r = control(sim_socket, {{"cmd", "event"}, {"controller", kController}, {"code", 700}});
    if (!before.contains("time_ms") || !r.contains("next_event")) {
      fprintf(stderr, "the simulated host did not raise the event\n");
      status = 1;
      break;
    }
    const auto [wait_status, replied] = reply.get();
    if (wait_status != 0) {
      fprintf(stderr, "QRCIOC_GETEVENTWAIT answered 0x%x\n", unsigned(wait_status));
      status = 1;
      break;
    }
    latency.push_back(ms_between(raised, replied));
    // The first health-status command at or after the raise saw it.
    const uint64_t raised_sim = before["time_ms"].get<uint64_t>();
    for (uint64_t ms : health_commands(sim_socket))
      if (ms >= raised_sim) {
        delivery.push_back(ms_between(raised + std::chrono::milliseconds(ms - raised_sim), replied));
        break;
      }
  }
  stop = true;
  poller.join();

  std::vector<double> spacing;
  for (size_t i = 1; i < passes.size(); ++i) spacing.push_back(ms_between(passes[i - 1], passes[i]));
  const Bytes probe = record(proto::QRCIOC_GETSYSINFO);
  const size_t message = proto::kIoctlHeaderSize + probe.size();
  kivtest::BareLoopbackPeer peer(message, {proto::kIoctlHeaderSize, message});
  auto bare = kivtest::time_round_trips(1000, [&] { return peer.round_trip(); });
  vxl::kivdevclose(fd);
  vxl::kivdevclose(poll_fd);
  vxl::kivdevclose(wait_fd);
  daemon.stop();
  if (status != 0 || latency.empty() || spacing.empty() || !bare) {
    fprintf(stderr, "event latency: not enough figures\n");
    return 1;
  }

  const double interval_ms = percentile(spacing, 0.5);
  const double max_ms = *std::max_element(latency.begin(), latency.end());
  const double goal = 1.0 + 50.0 / interval_ms;
  printf("event raise-to-reply (%zu events)  p50 %7.1f ms  p99 %7.1f ms  max %7.1f ms | monitor interval %7.1f ms "
         "(%zu passes) | max/interval %5.3f (goal <= %5.3f)\n",
         latency.size(), percentile(latency, 0.5), percentile(latency, 0.99), max_ms, interval_ms, spacing.size(),
         max_ms / interval_ms, goal);
  if (!delivery.empty()) {
    const double bare_ms = bare->p50_us / 1000.0;
    printf("event delivery (health command to reply)  p50 %6.2f ms  max %6.2f ms | bare TCP round trip p50 %6.3f ms "
           "| ratio p50 %6.1f\n",
           percentile(delivery, 0.5), *std::max_element(delivery.begin(), delivery.end()), bare_ms,
           percentile(delivery, 0.5) / bare_ms);
  } else {
    printf("event delivery: no health-status command found in the journal\n");
  }
  return 0;
}
