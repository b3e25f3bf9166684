// Driver request round trips through vxl_ioctl to kivdrvd on a loopback
// port, beside a bare loopback TCP round trip of the same sizes measured in
// the same run. Prints p50 and p99 of each and their ratio: the library's
// (and the daemon's acknowledgement's) own cost. Built once per library
// build.
#include <algorithm>
#include <arpa/inet.h>
#include <array>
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
#include "vxllib/vxl_exchange.h"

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
    round_trip();
    u = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
  }
  std::sort(us.begin(), us.end());
  return {us[us.size() / 2], us[std::min(us.size() - 1, us.size() * 99 / 100)]};
}

// A loopback server that answers each message of `size` bytes with as many.
class Echo {
public:
  explicit Echo(size_t size) : size_(size) {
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
      while (proto::recv_exact(fd, buf.data(), buf.size()) == ssize_t(buf.size()))
        proto::send_all(fd, buf.data(), buf.size());
      close(fd);
    });
    client_ = socket(AF_INET, SOCK_STREAM, 0);
    connect(client_, reinterpret_cast<sockaddr *>(&a), sizeof a);
    nodelay(client_);
    buf_.resize(size_, 0x5A);
  }
  ~Echo() {
    shutdown(client_, SHUT_RDWR);
    close(client_);
    server_.join();
  }
  void round_trip() {
    proto::send_all(client_, buf_.data(), buf_.size());
    proto::recv_exact(client_, buf_.data(), buf_.size());
  }

private:
  static void nodelay(int fd) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  size_t size_;
  int client_ = -1;
  std::vector<uint8_t> buf_;
  std::thread server_;
};

void report(const char *build, const char *what, size_t bytes, Figures lib, Figures bare) {
  printf("%-5s %-26s p50 %7.1f us  p99 %7.1f us | bare TCP %5zu B  p50 %6.1f us  p99 %6.1f us | ratio p50 %5.2f  p99 %5.2f\n",
         build, what, lib.p50, lib.p99, bytes, bare.p50, bare.p99, lib.p50 / bare.p50, lib.p99 / bare.p99);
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
    auto lib = measure(iterations, [&] { vxl::vxl_ioctl(fd, proto::QRCIOC_GET_DRIVER_VERSION, rec.data()); });
    const size_t bytes = proto::kIoctlHeaderSize + rec.size();
    Echo echo(bytes);
    auto bare = measure(iterations, [&] { echo.round_trip(); });
    report(build, "QRCIOC_GET_DRIVER_VERSION", bytes, lib, bare);
  }
  {
    std::array<uint8_t, 32> rec{};
    std::vector<uint8_t> data(4096, 0x33);
    auto lib = measure(iterations, [&] {
      proto::put_u32le(&rec[20], uint32_t(data.size()));
      vxl::vxl_ioctl(fd, proto::QRCIOC_HBAIOCTL, rec.data(), data.data(), data.size());
    });
    const size_t bytes = proto::kIoctlHeaderSize + rec.size() + data.size();
    Echo echo(bytes);
    auto bare = measure(iterations, [&] { echo.round_trip(); });
    report(build, "QRCIOC_HBAIOCTL 4 KB", bytes, lib, bare);
  }
  vxl::kivdevclose(fd);
  daemon.stop();
  return 0;
}
