// Round trips of two driver requests to kivdrvd on one kept connection
// (request, acknowledgement, reply: the exchange as a client sees it),
// beside a bare loopback TCP round trip of the same sizes, with TCP_NODELAY
// on both ends, measured in the same run. Prints p50, p99 and their ratio;
// a ratio in the hundreds would mean a Nagle stall.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

#include "protocol/bytes.h"
#include "protocol/framing.h"
#include "protocol/ioctl_header.h"
#include "protocol/qrc_codes.h"
#include "tests/support/driver_daemon.h"
#include "tests/support/ports.h"
#include "tests/support/round_trip_bench.h"

namespace {

// One driver exchange on fd: the request, then the 20-byte acknowledgement
// and the reply with the record.
bool driver_round_trip(int fd, uint32_t code, std::vector<uint8_t> &msg) {
  const size_t record = msg.size() - proto::kIoctlHeaderSize;
  proto::encode_ioctl_header(proto::make_request_header(code, uint32_t(record)), msg);
  if (proto::send_all(fd, msg.data(), msg.size()) < 0) return false;
  uint8_t ack[proto::kIoctlHeaderSize];
  if (proto::recv_exact(fd, ack, sizeof ack) != ssize_t(sizeof ack)) return false;
  return proto::recv_exact(fd, msg.data(), msg.size()) == ssize_t(msg.size());
}

} // namespace

int main(int argc, char **argv) {
  const int iterations = argc > 1 ? atoi(argv[1]) : 3000;
  kivtest::DriverDaemon::Options opts;
  opts.debug_mask = 0x1; // start-up lines only: the log stays out of the figures
  kivtest::DriverDaemon daemon(opts);
  if (!daemon.start()) {
    fprintf(stderr, "kivdrvd did not start: %s\n", daemon.describe().c_str());
    return 1;
  }
  const int fd = kivtest::connect_loopback(daemon.port());
  if (fd < 0) {
    fprintf(stderr, "no connection to kivdrvd\n");
    return 1;
  }
  struct Row {
    uint32_t code;
    const char *name;
  };
  int status = 0;
  for (const Row &row : {Row{proto::QRCIOC_GET_DRIVER_VERSION, "QRCIOC_GET_DRIVER_VERSION"},
                         Row{proto::QRCIOC_GETSYSINFO, "QRCIOC_GETSYSINFO"}}) {
    std::vector<uint8_t> msg(proto::kIoctlHeaderSize + proto::qrc_record_size(row.code), 0);
    auto drv = kivtest::time_round_trips(iterations, [&] { return driver_round_trip(fd, row.code, msg); });
    kivtest::BareLoopbackPeer peer(msg.size(), {proto::kIoctlHeaderSize, msg.size()});
    auto bare = kivtest::time_round_trips(iterations, [&] { return peer.round_trip(); });
    if (!drv || !bare) {
      fprintf(stderr, "%s: a round trip failed\n", row.name);
      status = 1;
      continue;
    }
    printf("%-26s %4zu B  kivdrvd p50 %7.1f us  p99 %7.1f us | bare TCP p50 %6.1f us  p99 %6.1f us | ratio p50 %5.2f  "
           "p99 %5.2f\n",
           row.name, msg.size(), drv->p50_us, drv->p99_us, bare->p50_us, bare->p99_us, drv->p50_us / bare->p50_us,
           drv->p99_us / bare->p99_us);
  }
  close(fd);
  daemon.stop();
  return status;
}
