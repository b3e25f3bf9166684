// Driver request round trips through vxl_ioctl to kivdrvd on a loopback
// port, beside a bare loopback TCP round trip of the same sizes measured in
// the same run. Prints p50 and p99 of each and their ratio: the library's
// (and the daemon's acknowledgement's) own cost. Built once per library
// build.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

#include "protocol/bytes.h"
#include "protocol/ioctl_header.h"
#include "protocol/qrc_codes.h"
#include "tests/support/driver_daemon.h"
#include "tests/support/ports.h"
#include "tests/support/round_trip_bench.h"
#include "vxllib/vxl_exchange.h"

namespace {

using Figures = kivtest::Percentiles;

// Times round trips; the library's answer does not matter, each exchange is
// timed as it came. A bare round trip that fails ends the run.
Figures measure(int iterations, const std::function<bool()> &round_trip) {
  std::optional<Figures> f = kivtest::time_round_trips(iterations, round_trip);
  if (!f) {
    fprintf(stderr, "exchange_bench: a bare round trip failed\n");
    exit(1);
  }
  return *f;
}

void report(const char *build, const char *what, size_t bytes, Figures lib, Figures bare) {
  printf("%-5s %-26s p50 %7.1f us  p99 %7.1f us | bare TCP %5zu B  p50 %6.1f us  p99 %6.1f us | ratio p50 %5.2f  p99 %5.2f\n",
         build, what, lib.p50_us, lib.p99_us, bytes, bare.p50_us, bare.p99_us, lib.p50_us / bare.p50_us,
         lib.p99_us / bare.p99_us);
}

} // namespace

int main(int argc, char **argv) {
  const int iterations = argc > 1 ? atoi(argv[1]) : 2000;
  const char *build = vxl::vxl_thread_safe() ? "mt" : "plain";

  kivtest::DriverDaemon::Options opts;
  opts.debug_mask = 0x1; // start-up lines only: the log stays out of the figures
  kivtest::DriverDaemon daemon(opts);
  if (!daemon.start()) {
    fprintf(stderr, "kivdrvd did not start: %s\n", daemon.describe().c_str());
    return 1;
  }
  vxl::vxl_ipcport = daemon.port();
  const int fd = vxl::kivdevopen();
  if (fd < 0) {
    fprintf(stderr, "no connection to kivdrvd\n");
    return 1;
  }

  {
    std::array<uint8_t, 16> rec{};
    auto lib = measure(iterations, [&] {
      vxl::vxl_ioctl(fd, proto::QRCIOC_GET_DRIVER_VERSION, rec.data());
      return true;
    });
    const size_t bytes = proto::kIoctlHeaderSize + rec.size();
    kivtest::BareLoopbackPeer peer(bytes, {bytes});
    auto bare = measure(iterations, [&] { return peer.round_trip(); });
    report(build, "QRCIOC_GET_DRIVER_VERSION", bytes, lib, bare);
  }
  {
    std::array<uint8_t, 32> rec{};
    std::vector<uint8_t> data(4096, 0x33);
    auto lib = measure(iterations, [&] {
      proto::put_u32le(&rec[20], uint32_t(data.size()));
      vxl::vxl_ioctl(fd, proto::QRCIOC_HBAIOCTL, rec.data(), data.data(), data.size());
      return true;
    });
    const size_t bytes = proto::kIoctlHeaderSize + rec.size() + data.size();
    kivtest::BareLoopbackPeer peer(bytes, {bytes});
    auto bare = measure(iterations, [&] { return peer.round_trip(); });
    report(build, "QRCIOC_HBAIOCTL 4 KB", bytes, lib, bare);
  }
  vxl::kivdevclose(fd);
  daemon.stop();
  return 0;
}
