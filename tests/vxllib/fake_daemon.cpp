/*
 * Runs one background thread that accepts a connection, reads framed requests from it, records
 * each and passes it to the test's script, which answers through FakeConnection. The listener is
 * bound before the thread starts, so the port is known as soon as the constructor returns. The
 * lock guards the recorded requests; the stop flag and the connection count are atomic.
 */
#include "tests/vxllib/fake_daemon.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include "protocol/bytes.h"
#include "protocol/framing.h"
#include "tests/support/ports.h"

namespace vxltest {

void FakeConnection::send(uint8_t flags, uint32_t msg_size, const std::vector<uint8_t> &payload, uint32_t status,
                          const char *sync) {
  if (fd_ < 0) return;
  proto::IoctlHeader h;
  h.sync = {uint8_t(sync[0]), uint8_t(sync[1]), uint8_t(sync[2])};
  h.flags = flags;
  h.status = status;
  // The announced size is independent of the payload, so a script can announce 16 bytes and send 8
  // or none.
  h.msgSize = msg_size;
  auto bytes = proto::encode_ioctl_header(h);
  std::vector<uint8_t> out(bytes.begin(), bytes.end());
  out.insert(out.end(), payload.begin(), payload.end());
  proto::send_all(fd_, out.data(), out.size());
}

void FakeConnection::reply(const Request &req, const std::vector<uint8_t> &payload) {
  send(uint8_t(req.header.flags | proto::kIoctlFlagReply), uint32_t(payload.size()), payload, 0);
}

void FakeConnection::close(bool reset) {
  if (fd_ < 0) return;
  if (reset) {
    // Linger with time 0 turns the close into a reset.
    linger l{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  } else {
    shutdown(fd_, SHUT_WR);
  }
  ::close(fd_);
  // Marks the connection closed, which ends the loop in serve and makes its final close do
  // nothing, so the descriptor is not closed twice.
  fd_ = -1;
}

FakeDaemon::FakeDaemon(Script script) : script_(std::move(script)) {
  listener_ = kivtest::listen_loopback(port_);
  if (listener_ < 0) throw std::runtime_error("fake daemon: no listening socket");
  thread_ = std::thread([this] { serve(); });
}

FakeDaemon::~FakeDaemon() {
  stopping_ = true;
  // The join comes before the listener is closed, because the thread still polls it.
  thread_.join();
  ::close(listener_);
}

std::vector<Request> FakeDaemon::requests() const {
  std::lock_guard hold(lock_);
  return requests_;
}

// One connection at a time; polls so the destructor's stop is seen quickly.
void FakeDaemon::serve() {
  auto readable = [this](int fd) {
    pollfd p{fd, POLLIN, 0};
    while (!stopping_) {
      // A stop is noticed after at most about 20 ms without traffic.
      if (poll(&p, 1, 20) > 0) return true;
    }
    return false;
  };
  while (readable(listener_)) {
    int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ++connections_;
    FakeConnection conn(fd);
    while (!conn.closed() && readable(fd)) {
      uint8_t hdr[proto::kIoctlHeaderSize];
      if (proto::recv_exact(fd, hdr, sizeof hdr) != ssize_t(sizeof hdr)) break;
      Request req;
      proto::decode_ioctl_header(hdr, req.header);
      req.payload.resize(req.header.msgSize);
      if (proto::recv_exact(fd, req.payload.data(), req.payload.size()) != ssize_t(req.payload.size())) break;
      {
        // Recorded before the script answers, so a client that has its reply will find the request
        // in requests().
        std::lock_guard hold(lock_);
        requests_.push_back(req);
      }
      script_(conn, req);
    }
    conn.close();
  }
}

std::vector<uint8_t> record_bytes(size_t n, std::initializer_list<std::pair<size_t, uint32_t>> fields) {
  std::vector<uint8_t> rec(n, 0);
  for (auto [at, value] : fields) proto::put_u32le(&rec[at], value);
  return rec;
}

} // namespace vxltest
