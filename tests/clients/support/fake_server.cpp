/*
 * A loopback TCP server that lets a test decide how each request is answered. One background
 * thread accepts a connection, reads requests until the connection ends, then accepts the next,
 * while the test scripts answers and reads back what came in. The lock guards the responder, the
 * queue and the request log; atomics carry the stop flag and the current socket to the destructor.
 */
#include "tests/clients/support/fake_server.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include "protocol/bytes.h"
#include "protocol/framing.h"

namespace clienttest {

namespace {
constexpr uint32_t kLargestRequest = 1 << 20;
} // namespace

FakeServer::FakeServer() : responder_(Echo) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
      ::listen(listen_fd_, 4) != 0 || ::getsockname(listen_fd_, reinterpret_cast<sockaddr *>(&a), &size) != 0)
    throw std::runtime_error("fake server: no loopback socket");
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

FakeServer::~FakeServer() {
  // Raised before the shutdowns: they wake a blocked accept or recv, and the thread must then find
  // the flag set to leave its loop.
  stopping_ = true;
  ::shutdown(listen_fd_, SHUT_RDWR);
  if (int c = conn_fd_.load(); c >= 0) ::shutdown(c, SHUT_RDWR);
  thread_.join();
  ::close(listen_fd_);
}

void FakeServer::Respond(Responder responder) {
  std::lock_guard hold(lock_);
  responder_ = std::move(responder);
}

void FakeServer::Queue(Answer answer) {
  std::lock_guard hold(lock_);
  queued_.push_back(std::move(answer));
}

std::vector<Bytes> FakeServer::Requests() const {
  std::lock_guard hold(lock_);
  return requests_;
}

size_t FakeServer::RequestCount() const {
  std::lock_guard hold(lock_);
  return requests_.size();
}

// Logs the request before choosing, so it is already counted when its reply arrives. The responder
// runs with lock_ held and must not call Queue, Respond, Requests or RequestCount, which would
// deadlock.
Answer FakeServer::Next(const Bytes &request) {
  std::lock_guard hold(lock_);
  requests_.push_back(request);
  if (!queued_.empty()) {
    Answer a = std::move(queued_.front());
    queued_.pop_front();
    return a;
  }
  return responder_(request);
}

void FakeServer::Serve() {
  while (!stopping_) {
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (stopping_) return;
      continue;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ++connections_;
    conn_fd_ = fd;
    // The destructor may have looked at conn_fd_ before it was stored. It had raised stopping_
    // first, so this check catches that case and the reads below end at once.
    if (stopping_) ::shutdown(fd, SHUT_RDWR);
    ServeConnection(fd);
    conn_fd_ = -1;
    ::close(fd);
  }
}

void FakeServer::ServeConnection(int fd) {
  for (;;) {
    Bytes request(16);
    if (proto::recv_exact(fd, request.data(), 16) != 16) return;
    const uint32_t length = proto::get_u32le(request.data());
    // The length word counts the 16 bytes already read, so 16 means no body; the upper bound keeps
    // a garbled length from allocating gigabytes.
    if (length < 16 || length > kLargestRequest) return;
    request.resize(length);
    if (length > 16 && proto::recv_exact(fd, request.data() + 16, length - 16) != ssize_t(length - 16)) return;
    const Answer answer = Next(request);
    for (size_t i = 0; i < answer.pieces.size(); ++i) {
      if (i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (proto::send_all(fd, answer.pieces[i].data(), answer.pieces[i].size()) < 0) return;
    }
    if (answer.reset) {
      // Closing with a zero linger time sends a reset rather than an end.
      const linger abort{1, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
      return;
    }
    if (answer.close) return;
  }
}

Bytes FakeServer::ReplyTo(const Bytes &request, size_t length) {
  Bytes reply = request;
  reply.resize(length, 0);
  proto::put_u32le(reply.data(), uint32_t(length));
  reply[4] |= 0x80;
  return reply;
}

Bytes FakeServer::NcmdReply(const Bytes &request, uint16_t firmware_status, uint32_t residue) {
  // Bits 24-31 of the length word may carry a page number.
  const uint32_t data = proto::get_u32le(&request[16]) & 0x00FFFFFF;
  // A length word of 0x01000200 means 512 bytes of data and a reply of 668, or 156 when byte 20 is
  // 2. Reply bytes past the request's end are zeros.
  Bytes reply = ReplyTo(request, request[20] == 2 ? 156 : 156 + data);
  proto::put_u16le(&reply[22], firmware_status);
  proto::put_u32le(&reply[24], residue);
  return reply;
}

Answer FakeServer::Echo(const Bytes &request) {
  if (request[4] == 48 && request.size() >= 156) return One(NcmdReply(request));
  return One(ReplyTo(request, 16));
}

} // namespace clienttest
