// QRCIOC_USER_NCMD round trips through vxl_ioctl (sub-opcode 1, 1024 bytes
// of controller information back) to an internal controller (kernel array
// driver path) and to an external one (SCSI generic path) of a simulated
// host, beside a bare loopback TCP round trip of the same message sizes in
// the same run. Prints p50, p99 and the ratios.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "protocol/bytes.h"
#include "protocol/ioctl_header.h"
#include "protocol/qrc_codes.h"
#include "tests/support/driver_daemon.h"
#include "tests/support/round_trip_bench.h"
#include "tests/support/temp_dir.h"
#include "vxllib/vxl_exchange.h"

namespace {

constexpr size_t kDataSize = 1024;

// One internal controller and one external one; the clock is frozen, so
// the bus scan's discovery polls take no real time.
constexpr const char *kScenario = R"({
  "time_scale": 0,
  "vendor_list": ["KIVSYS"],
  "controllers": [
    {"id": "pci0", "interface": "internal", "type": 20, "devices": [{"channel": 0, "target": 0}]},
    {"id": "san0", "interface": "external", "type": 100,
     "paths": [{"sg": "sg0", "host": 1, "channel": 0, "target": 0}], "devices": [{"channel": 0, "target": 0}]}
  ]
})";

} // namespace

int main(int argc, char **argv) {
  const int iterations = argc > 1 ? atoi(argv[1]) : 2000;
  kivtest::TempDir dir;
  std::ofstream(dir.file("scenario.json")) << kScenario;
  kivtest::DriverDaemon::Options opts;
  opts.debug_mask = 0x1; // start-up lines only: the log stays out of the figures
  opts.env = {{"KIV_SIMULATION", dir.file("scenario.json")}, {"KIV_SIM_STATE", dir.file("state.json")},
              {"KIV_SIM_CONTROL", dir.file("sim.sock")}};
  kivtest::DriverDaemon daemon(opts);
  if (!daemon.start()) {
    fprintf(stderr, "kivdrvd did not start: %s\n", daemon.describe().c_str());
    return 1;
  }
  vxl::vxl_ipcport = daemon.port();
  const int fd = vxl::kivdevopen();
  std::vector<uint8_t> rec(proto::qrc_record_size(proto::QRCIOC_USER_NCMD), 0);
  if (fd < 0 || vxl::vxl_ioctl(fd, proto::QRCIOC_BUSCAN, rec.data()) != 0) {
    fprintf(stderr, "no bus scan on kivdrvd\n");
    return 1;
  }

  const size_t message = proto::kIoctlHeaderSize + rec.size() + kDataSize;
  kivtest::BareLoopbackPeer peer(message, {proto::kIoctlHeaderSize, message});
  auto bare = kivtest::time_round_trips(iterations, [&] { return peer.round_trip(); });
  int status = bare ? 0 : 1;
  std::vector<uint8_t> data(kDataSize);
  for (uint8_t controller : {0, 1}) {
    const char *path = controller == 0 ? "internal" : "external";
    auto ncmd = kivtest::time_round_trips(iterations, [&] {
      std::fill(rec.begin(), rec.end(), 0);
      rec[8] = controller;
      rec[13] = 1;          // data from the controller
      rec[36 + 2] = 0x20;
      rec[36 + 21] = 1;     // VQRCIOCTL_GETCONTROLLERINFO
      proto::put_u32le(&rec[4], kDataSize);
      return vxl::vxl_ioctl(fd, proto::QRCIOC_USER_NCMD, rec.data(), data.data(), data.size()) == 0 &&
             proto::get_u16le(&rec[14]) == 0;
    });
    if (!ncmd || !bare) {
      fprintf(stderr, "QRCIOC_USER_NCMD to the %s controller: a round trip failed\n", path);
      status = 1;
      continue;
    }
    printf("QRCIOC_USER_NCMD %-8s %4zu B  kivdrvd p50 %7.1f us  p99 %7.1f us | bare TCP p50 %6.1f us  p99 %6.1f us | "
           "ratio p50 %5.2f  p99 %5.2f\n",
           path, message, ncmd->p50_us, ncmd->p99_us, bare->p50_us, bare->p99_us, ncmd->p50_us / bare->p50_us,
           ncmd->p99_us / bare->p99_us);
  }
  vxl::kivdevclose(fd);
  daemon.stop();
  return status;
}
