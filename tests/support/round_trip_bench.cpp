/*
 * Times a caller's round-trip function and supplies a plain TCP exchange to compare it with. The
 * peer's constructor listens, starts a thread that accepts one connection, and connects the client
 * end; round_trip then runs each exchange from the caller's thread. Both sides read the same sizes
 * but fill separate buffers, so they need no lock.
 */
#include "tests/support/round_trip_bench.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "protocol/framing.h"

namespace kivtest {

namespace {

void nodelay(int fd) {
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

} // namespace

std::optional<Percentiles> time_round_trips(int iterations, const std::function<bool()> &round_trip) {
  using Clock = std::chrono::steady_clock;
  // Integer division: fewer than ten iterations give no warm-up.
  for (int i = 0; i < iterations / 10; ++i)
    if (!round_trip()) return std::nullopt;
  // At least one sample is taken, so the indexing below holds even for zero iterations.
  std::vector<double> us(static_cast<size_t>(std::max(iterations, 1)));
  for (auto &u : us) {
    auto t0 = Clock::now();
    if (!round_trip()) return std::nullopt;
    u = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
  }
  std::sort(us.begin(), us.end());
  // With 1000 sorted samples these are us[500] and us[990]; a single sample serves as both.
  return Percentiles{us[us.size() / 2], us[std::min(us.size() - 1, us.size() * 99 / 100)]};
}

BareLoopbackPeer::BareLoopbackPeer(size_t request_size, std::vector<size_t> reply_sizes)
    : request_size_(request_size), reply_sizes_(std::move(reply_sizes)) {
  size_t largest = request_size_;
  for (size_t s : reply_sizes_) largest = std::max(largest, s);
  buf_.assign(largest, 0x5A);
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a);
  listen(listener, 1);
  // The bind left the port at 0, so the kernel chose one; this reads it back for the connect
  // below.
  getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len);
  server_ = std::thread([this, listener, largest] {
    int fd = accept(listener, nullptr, nullptr);
    close(listener);
    if (fd < 0) return;
    nodelay(fd);
    std::vector<uint8_t> buf(largest, 0x33);
    while (proto::recv_exact(fd, buf.data(), request_size_) == ssize_t(request_size_))
      for (size_t s : reply_sizes_)
        if (proto::send_all(fd, buf.data(), s) < 0) break;
    close(fd);
  });
  client_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  connect(client_, reinterpret_cast<sockaddr *>(&a), sizeof a);
  nodelay(client_);
}

BareLoopbackPeer::~BareLoopbackPeer() {
  // Ends the server thread's blocked read, without which the join would wait forever.
  shutdown(client_, SHUT_RDWR);
  close(client_);
  server_.join();
}

bool BareLoopbackPeer::round_trip() {
  if (proto::send_all(client_, buf_.data(), request_size_) < 0) return false;
  for (size_t s : reply_sizes_)
    if (proto::recv_exact(client_, buf_.data(), s) != ssize_t(s)) return false;
  return true;
}

} // namespace kivtest
