// The first bus scan of a fresh kivdrvd on a simulated host whose external
// controllers end their device discovery at different times (the scenario
// files beside this program). Baseline, measured on the same daemon right
// after its scan: the discovery alone, started on every controller at once
// and polled without pause through QRCIOC_USER_NCMD until the last is done,
// which is as fast as the controllers allow. Goal: the scan takes at most
// 1.2 s more than that.
//
//   scan_bench <scenario.json> ...
#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/support/compare.h"
#include "protocol/bytes.h"
#include "protocol/qrc_codes.h"
#include "tests/support/driver_daemon.h"
#include "tests/support/temp_dir.h"
#include "vxllib/vxl_exchange.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

constexpr double kGoalSeconds = 1.2;
constexpr uint8_t kStartDiscovery = 129, kGetControllerInfo = 1; // VQRCIOCTL_ sub-opcodes
constexpr size_t kInfoSize = 1024, kDiscoveryByte = 0x98;         // information byte 0x98 bit 0: discovering

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// A new-interface command to controller ctl, 1 KB of information back
// into info; true when the exchange and the command both succeeded.
bool ncmd(int fd, uint8_t ctl, uint8_t sub, Bytes &info) {
  Bytes rec(proto::qrc_record_size(proto::QRCIOC_USER_NCMD), 0);
  proto::put_u32le(&rec[4], uint32_t(info.size()));
  rec[8] = ctl;
  rec[13] = 1; // data from the controller
  rec[36 + 2] = 0x20;
  rec[36 + 21] = sub;
  return vxl::vxl_ioctl(fd, proto::QRCIOC_USER_NCMD, rec.data(), info.data(), info.size()) == 0 &&
         proto::get_u16le(&rec[14]) == 0;
}

struct Run {
  double scan = 0, bare = 0; // seconds
};

// One fresh daemon: its first QRCIOC_BUSCAN, then the bare discovery.
bool run_once(const std::string &scenario, uint8_t controllers, Run &run, std::string &why) {
  kivtest::TempDir dir("kiv-bench-scan-");
  kivtest::DriverDaemon::Options opts;
  opts.debug_mask = 0x1;
  opts.env = {{"KIV_SIMULATION", scenario}, {"KIV_SIM_STATE", dir.file("state.json")},
              {"KIV_SIM_CONTROL", dir.file("sim.sock")}};
  kivtest::DriverDaemon daemon(opts);
  if (!daemon.start()) {
    why = "kivdrvd did not start: " + daemon.describe();
    return false;
  }
  vxl::vxl_ipcport = daemon.port();
  const int fd = vxl::kivdevopen();
  Bytes rec(proto::qrc_record_size(proto::QRCIOC_BUSCAN), 0);
  auto t0 = Clock::now();
  const uint32_t status = fd >= 0 ? vxl::vxl_ioctl(fd, proto::QRCIOC_BUSCAN, rec.data()) : 0xFFFF;
  run.scan = seconds_since(t0);
  Bytes info(proto::qrc_record_size(proto::QRCIOC_GET_CONTROLLER_INFO), 0);
  info[4] = uint8_t(controllers - 1);
  if (status != 0 || vxl::vxl_ioctl(fd, proto::QRCIOC_GET_CONTROLLER_INFO, info.data()) != 0) {
    why = "the bus scan failed or did not find all " + std::to_string(controllers) + " controllers";
    vxl::kivdevclose(fd);
    return false;
  }

  Bytes page(kInfoSize);
  t0 = Clock::now();
  for (uint8_t c = 0; c < controllers; ++c) {
    if (!ncmd(fd, c, kStartDiscovery, page)) {
      why = "a discovery did not start";
      vxl::kivdevclose(fd);
      return false;
    }
  }
  std::vector<bool> done(controllers, false);
  for (uint8_t left = controllers; left > 0;) {
    for (uint8_t c = 0; c < controllers; ++c) {
      if (done[c]) continue;
      if (!ncmd(fd, c, kGetControllerInfo, page)) {
        why = "a discovery poll failed";
        vxl::kivdevclose(fd);
        return false;
      }
      if (!(page[kDiscoveryByte] & 1)) {
        done[c] = true;
        --left;
      }
    }
  }
  run.bare = seconds_since(t0);
  vxl::kivdevclose(fd);
  daemon.stop();
  return true;
}

} // namespace

int main(int argc, char **argv) {
  const kivbench::Plan plan = kivbench::Plan::from_environment(1, 1);
  int status = 0;
  bool warmed = false;
  for (int i = 1; i < argc; ++i) {
    const std::string scenario = argv[i];
    nlohmann::json doc = nlohmann::json::parse(std::ifstream(scenario), nullptr, false);
    const size_t count = doc.is_object() ? doc.value("controllers", nlohmann::json::array()).size() : 0;
    char name[96];
    snprintf(name, sizeof name, "first bus scan, %zu external controllers, beyond the discovery", count);
    if (!kivbench::wanted(name)) continue;
    if (count == 0 || count > 32) {
      kivbench::print_failed(name, "no usable scenario in " + scenario);
      status = 1;
      continue;
    }
    std::string why;
    Run run;
    // A scan run untimed first: at least half a second of warm-up.
    if (!warmed && !run_once(scenario, uint8_t(count), run, why)) {
      kivbench::print_failed(name, why);
      status = 1;
      continue;
    }
    warmed = true;
    std::vector<double> excess, scans, bares;
    for (int rep = 0; rep < plan.repetitions && why.empty(); ++rep) {
      if (!run_once(scenario, uint8_t(count), run, why)) break;
      excess.push_back(run.scan - run.bare);
      scans.push_back(run.scan);
      bares.push_back(run.bare);
    }
    if (!why.empty()) {
      kivbench::print_failed(name, why);
      status = 1;
      continue;
    }
    char note[128];
    snprintf(note, sizeof note, "scan %.2f s beside the discovery polled without pause, %.2f s",
             kivbench::spread_of(scans).median, kivbench::spread_of(bares).median);
    kivbench::print_row({name, kivbench::spread_of(excess), "s", kGoalSeconds, note});
  }
  return status;
}
