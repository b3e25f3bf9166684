// A scripted server in front of the real one, for replies kivserv never
// sends: each request goes on to the real server over one connection of
// its own and the reply comes back through an edit first; a request the
// relay answers itself (Own) does not go on.
#pragma once

#include <arpa/inet.h>
#include <functional>
#include <optional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "protocol/bytes.h"
#include "protocol/framing.h"
#include "tests/clients/support/fake_server.h"

namespace cardtest {

class RelayedServer {
public:
  using Edit = std::function<void(clienttest::Bytes &reply)>;
  // The reply to a request the real server does not serve, or none.
  using Own = std::function<std::optional<clienttest::Bytes>(const clienttest::Bytes &request)>;

  RelayedServer(uint16_t upstream_port, Edit edit, Own own = {})
      : upstream_port_(upstream_port), edit_(std::move(edit)), own_(std::move(own)) {
    fake_.Respond([this](const clienttest::Bytes &request) { return Relay(request); });
  }
  ~RelayedServer() { CloseUpstream(); }

  uint16_t port() const { return fake_.port(); }

private:
  // The real server's reply to request, edited; a close when it cannot be had.
  clienttest::Answer Relay(const clienttest::Bytes &request) {
    if (own_)
      if (std::optional<clienttest::Bytes> reply = own_(request)) return clienttest::FakeServer::One(std::move(*reply));
    // A new client connection gets a new connection to the real server.
    if (fake_.Connections() != connection_) {
      CloseUpstream();
      connection_ = fake_.Connections();
    }
    if (upstream_ < 0 && !OpenUpstream()) return clienttest::Answer{{}, true, false};
    clienttest::Bytes reply(16);
    if (proto::send_all(upstream_, request.data(), request.size()) < 0 ||
        proto::recv_exact(upstream_, reply.data(), 16) != 16)
      return clienttest::Answer{{}, true, false};
    // The length word comes first; it is checked before the rest is read.
    const uint32_t length = proto::get_u32le(reply.data());
    if (length < 16 || length > (1u << 20)) return clienttest::Answer{{}, true, false};
    reply.resize(length);
    if (length > 16 && proto::recv_exact(upstream_, reply.data() + 16, length - 16) != ssize_t(length - 16))
      return clienttest::Answer{{}, true, false};
    edit_(reply);
    return clienttest::FakeServer::One(std::move(reply));
  }

  bool OpenUpstream() {
    upstream_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(upstream_port_);
    if (upstream_ >= 0 && ::connect(upstream_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) return true;
    CloseUpstream();
    return false;
  }
  void CloseUpstream() {
    if (upstream_ >= 0) ::close(upstream_);
    upstream_ = -1;
  }

  uint16_t upstream_port_;
  Edit edit_;
  Own own_;
  int upstream_ = -1;
  int connection_ = 0;
  clienttest::FakeServer fake_; // last: its thread stops before the members above go
};

} // namespace cardtest
