// Driver requests through vxllib to kivdrvd on a simulated host, beside a
// bare loopback echo of the same bytes (kiv_bench_echo, a process of its
// own) measured in the same run: QRCIOC_GET_DRIVER_VERSION and
// QRCIOC_USER_NCMD reading 1 KB of controller information from an
// internal controller, from 1 and from 8 clients at once, each client on a
// connection of its own. Goal: p50 at most 1.2 times the echo's.
// Also a burst: 64 clients open their connection at the same moment and send
// one request each; the figure is the slowest of them (goal: none waits a
// second, the kernel's retry of a connection that found no room).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <latch>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/compare.h"
#include "bench/support/echo_peer.h"
#include "protocol/bytes.h"
#include "protocol/ioctl_header.h"
#include "protocol/qrc_codes.h"
#include "tests/support/driver_daemon.h"
#include "tests/support/temp_dir.h"
#include "vxllib/vxl_exchange.h"

namespace {

using kivbench::Step;

constexpr size_t kNcmdData = 1024;
constexpr double kGoal = 1.2;

// One internal controller on a frozen clock.
constexpr const char *kScenario = R"({
  "time_scale": 0,
  "vendor_list": ["KIVSYS"],
  "controllers": [
    {"id": "pci0", "interface": "internal", "type": 20, "devices": [{"channel": 0, "target": 0}]}
  ]
})";

// A vxllib connection per client, closed with the step.
struct Connection {
  int fd = vxl::kivdevopen();
  ~Connection() {
    if (fd >= 0) vxl::kivdevclose(fd);
  }
};

Step driver_version() {
  auto c = std::make_shared<Connection>();
  return [c] {
    std::vector<uint8_t> rec(proto::qrc_record_size(proto::QRCIOC_GET_DRIVER_VERSION), 0);
    return c->fd >= 0 && vxl::vxl_ioctl(c->fd, proto::QRCIOC_GET_DRIVER_VERSION, rec.data()) == 0;
  };
}

// VQRCIOCTL_GETCONTROLLERINFO (sub-opcode 1), 1 KB back; the command's own
// status must be 0 too.
Step user_ncmd() {
  auto c = std::make_shared<Connection>();
  auto data = std::make_shared<std::vector<uint8_t>>(kNcmdData);
  return [c, data] {
    std::vector<uint8_t> rec(proto::qrc_record_size(proto::QRCIOC_USER_NCMD), 0);
    proto::put_u32le(&rec[4], kNcmdData);
    rec[13] = 1; // data from the controller
    rec[36 + 2] = 0x20;
    rec[36 + 21] = 1;
    return c->fd >= 0 && vxl::vxl_ioctl(c->fd, proto::QRCIOC_USER_NCMD, rec.data(), data->data(), data->size()) == 0 &&
           proto::get_u16le(&rec[14]) == 0;
  };
}

constexpr int kBurstClients = 64;
constexpr double kBurstGoalMs = 1000;

// One burst: every client connects and asks at once; the slowest client's
// time from the common start to its answer, in ms (nullopt: one failed).
std::optional<double> burst() {
  using Clock = std::chrono::steady_clock;
  std::latch ready(kBurstClients + 1);
  Clock::time_point start;
  std::vector<double> took(kBurstClients, -1);
  std::vector<std::thread> clients;
  for (int i = 0; i < kBurstClients; ++i)
    clients.emplace_back([&, i] {
      ready.arrive_and_wait();
      Connection c;
      std::vector<uint8_t> rec(proto::qrc_record_size(proto::QRCIOC_GET_DRIVER_VERSION), 0);
      if (c.fd >= 0 && vxl::vxl_ioctl(c.fd, proto::QRCIOC_GET_DRIVER_VERSION, rec.data()) == 0)
        took[i] = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    });
  start = Clock::now();
  ready.arrive_and_wait();
  for (auto &t : clients) t.join();
  double slowest = 0;
  for (double t : took) {
    if (t < 0) return std::nullopt;
    slowest = std::max(slowest, t);
  }
  return slowest;
}

} // namespace

int main() {
  const kivbench::Plan plan = kivbench::Plan::from_environment(200, 20);
  kivtest::TempDir dir("kiv-bench-driver-");
  std::ofstream(dir.file("scenario.json")) << kScenario;
  kivtest::DriverDaemon::Options opts;
  opts.debug_mask = 0x1; // start-up lines only: the log stays out of the figures
  opts.env = {{"KIV_SIMULATION", dir.file("scenario.json")}, {"KIV_SIM_STATE", dir.file("state.json")},
              {"KIV_SIM_CONTROL", dir.file("sim.sock")}};
  kivtest::DriverDaemon daemon(opts);
  kivbench::EchoPeer echo;
  std::string why;
  if (!daemon.start()) {
    kivbench::print_failed("driver requests", "kivdrvd did not start: " + daemon.describe());
    return 1;
  }
  if (!echo.start(why)) {
    kivbench::print_failed("driver requests", why);
    return 1;
  }
  vxl::vxl_ipcport = daemon.port();
  {
    Connection c;
    std::vector<uint8_t> rec(proto::qrc_record_size(proto::QRCIOC_BUSCAN), 0);
    if (c.fd < 0 || vxl::vxl_ioctl(c.fd, proto::QRCIOC_BUSCAN, rec.data()) != 0) {
      kivbench::print_failed("driver requests", "no bus scan on kivdrvd");
      return 1;
    }
  }

  struct Figure {
    const char *name;
    Step (*make)();
    size_t request_bytes; // header, record and data: what the echo sends back
  };
  const Figure figures[] = {
      {"QRCIOC_GET_DRIVER_VERSION", driver_version,
       proto::kIoctlHeaderSize + proto::qrc_record_size(proto::QRCIOC_GET_DRIVER_VERSION)},
      {"QRCIOC_USER_NCMD 1 KB", user_ncmd,
       proto::kIoctlHeaderSize + proto::qrc_record_size(proto::QRCIOC_USER_NCMD) + kNcmdData},
  };
  int status = 0;
  for (int clients : {1, 8}) {
    // One client and its peers share one CPU; eight spread as the
    // scheduler likes.
    std::vector<int> cpus;
    if (clients == 1) cpus.push_back(kivbench::current_cpu());
    for (int pid : {0, int(daemon.pid()), echo.pid()}) kivbench::run_on_cpus(pid, cpus);
    for (const Figure &f : figures) {
      char name[96];
      snprintf(name, sizeof name, "driver %s, %d client%s, p50 / echo", f.name, clients, clients > 1 ? "s" : "");
      if (!kivbench::wanted(name)) continue;
      auto c = kivbench::compare(
          plan, clients, kivbench::Statistic::p50, [&](int) { return f.make(); },
          [&](int) { return echo.client(f.request_bytes); }, why);
      if (!c) {
        kivbench::print_failed(name, why);
        status = 1;
        continue;
      }
      char note[128];
      snprintf(note, sizeof note, "p50 %.1f us beside a bare echo of %zu bytes, %.1f us", c->product_us.median,
               f.request_bytes, c->baseline_us.median);
      kivbench::print_row({name, c->ratio, "x", kGoal, note});
    }
  }
  const std::string burst_row = "driver 64 connections opened at once with a request each, slowest";
  if (kivbench::wanted(burst_row)) {
    kivbench::run_on_cpus(int(daemon.pid()), {});
    kivbench::run_on_cpus(0, {});
    std::vector<double> slowest;
    for (int rep = 0; rep < plan.repetitions; ++rep) {
      auto ms = burst();
      if (!ms) {
        kivbench::print_failed(burst_row, "a connection was not answered");
        status = 1;
        break;
      }
      slowest.push_back(*ms);
    }
    if (slowest.size() == size_t(plan.repetitions))
      kivbench::print_row({burst_row, kivbench::spread_of(slowest), "ms", kBurstGoalMs,
                           "the kernel retries a connection that finds no room after 1 s"});
  }
  daemon.stop();
  return status;
}
