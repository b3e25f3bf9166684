// Round trips of two driver requests to kivdrvd on one kept connection
// (request, acknowledgement, reply: the exchange as a client sees it),
// beside a bare loopback TCP round trip of the same sizes, with TCP_NODELAY
// on both ends, measured in the same run. Prints p50, p99 and their ratio.
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "protocol/bytes.h"
#include "protocol/framing.h"
#include "protocol/ioctl_header.h"
#include "protocol/qrc_codes.h"
#include "tests/support/driver_daemon.h"
#include "tests/support/ports.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
  double p50, p99; // microseconds
};

template <typename F> Figures measure(int iterations, F round_trip) {
  for (int i = 0; i < iterations / 10; ++i) round_trip(); // warm up
  std::vector<double> us(static_cast<size_t>(iterations));
  for (auto &u : us) {
    auto t0 = Clock::now();
    if (!round_trip()) return {-1, -1};
    u = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
  }
  std::sort(us.begin(), us.end());
  return {us[us.size() / 2], us[std::min(us.size() - 1, us.size() * 99 / 100)]};
}

void nodelay(int fd) {
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// One driver exchange on fd: the request, then the 20-byte acknowledgement
// and the reply with the record.
bool driver_round_trip(int fd, std::vector<uint8_t> &msg, size_t record) {
  proto::encode_ioctl_header(proto::make_request_header(proto::get_u32le(&msg[4]), uint32_t(record)), msg);
  if (proto::send_all(fd, msg.data(), msg.size()) < 0) return false;
  uint8_t ack[proto::kIoctlHeaderSize];
  if (proto::recv_exact(fd, ack, sizeof ack) != ssize_t(sizeof ack)) return false;
  return proto::recv_exact(fd, msg.data(), msg.size()) == ssize_t(msg.size());
}

// A loopback peer that answers each message of `size` bytes as the daemon
// does: a 20-byte message, then `size` bytes, in two sends.
class BarePeer {
public:
  explicit BarePeer(size_t size) : size_(size) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len);
    server_ = std::thread([this, listener] {
      int fd = accept(listener, nullptr, nullptr);
      close(listener);
      nodelay(fd);
      std::vector<uint8_t> buf(size_);
      uint8_t ack[proto::kIoctlHeaderSize] = {'K', 'I', 'V', 1};
      while (proto::recv_exact(fd, buf.data(), buf.size()) == ssize_t(buf.size())) {
        proto::send_all(fd, ack, sizeof ack);
        proto::send_all(fd, buf.data(), buf.size());
      }
      close(fd);
    });
    client_ = socket(AF_INET, SOCK_STREAM, 0);
    connect(client_, reinterpret_cast<sockaddr *>(&a), sizeof a);
    nodelay(client_);
    buf_.resize(size_, 0x5A);
  }
  ~BarePeer() {
    shutdown(client_, SHUT_RDWR);
    close(client_);
    server_.join();
  }
  bool round_trip() {
    uint8_t ack[proto::kIoctlHeaderSize];
    return proto::send_all(client_, buf_.data(), buf_.size()) >= 0 &&
           proto::recv_exact(client_, ack, sizeof ack) == ssize_t(sizeof ack) &&
           proto::recv_exact(client_, buf_.data(), buf_.size()) == ssize_t(buf_.size());
  }

private:
  size_t size_;
  int client_ = -1;
  std::vector<uint8_t> buf_;
  std::thread server_;
};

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
  int status = 0;
  for (uint32_t code : {proto::QRCIOC_GET_DRIVER_VERSION, proto::QRCIOC_GETSYSINFO}) {
    const size_t record = proto::qrc_record_size(code);
    std::vector<uint8_t> msg(proto::kIoctlHeaderSize + record, 0);
    proto::put_u32le(&msg[4], code);
    Figures drv = measure(iterations, [&] { return driver_round_trip(fd, msg, record); });
    BarePeer peer(msg.size());
    Figures bare = measure(iterations, [&] { return peer.round_trip(); });
    if (drv.p50 < 0 || bare.p50 < 0) {
      fprintf(stderr, "a round trip failed\n");
      status = 1;
      continue;
    }
    printf("%-26s %4zu B  kivdrvd p50 %7.1f us  p99 %7.1f us | bare TCP p50 %6.1f us  p99 %6.1f us | ratio p50 %5.2f  "
           "p99 %5.2f\n",
           code == proto::QRCIOC_GETSYSINFO ? "QRCIOC_GETSYSINFO" : "QRCIOC_GET_DRIVER_VERSION", msg.size(), drv.p50,
           drv.p99, bare.p50, bare.p99, drv.p50 / bare.p50, drv.p99 / bare.p99);
  }
  close(fd);
  daemon.stop();
  return status;
}
