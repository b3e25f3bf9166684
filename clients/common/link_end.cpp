#include "clients/common/link_end.h"

namespace common {

void LinkEnd::BeginExchange() {
  if (!exchange_.owns_lock() && socket_) exchange_ = std::unique_lock(socket_->exchange_mutex());
}

void LinkEnd::EndExchange() {
  if (exchange_.owns_lock()) exchange_.unlock();
  exchange_ = {};
}

int LinkEnd::Connect(uint32_t address, uint16_t port_network_order) {
  auto socket = ConnectLinkSocket(address, port_network_order);
  if (!socket) return -1;
  EndExchange();
  socket_ = std::move(socket);
  return 0;
}

void LinkEnd::Disconnect() {
  if (!socket_) return;
  socket_->Close(exchange_.owns_lock());
  EndExchange();
  socket_.reset();
}

int LinkEnd::Send(std::span<const uint8_t> request) {
  if (Socket() == plat::INVALID_SOCKET) {
    plat::SetWsaLastError(plat::WSAENOTSOCK);
    return -1;
  }
  BeginExchange();
  const int sent = SendAllOnLink(*socket_, request.data(), int(request.size()));
  if (sent != int(request.size())) {
    EndExchange();
    return -1;
  }
  return sent;
}

Reply LinkEnd::Receive(std::span<uint8_t> buffer) {
  if (Socket() == plat::INVALID_SOCKET) {
    EndExchange();
    plat::SetWsaLastError(plat::WSAENOTSOCK);
    return {ReplyOutcome::ReceiveError, 0};
  }
  BeginExchange();
  const Reply reply = ReceiveLinkReply(*socket_, buffer);
  // A reply that did not come in time may still come, and would then be
  // taken for the next request's: the stream is closed for every sharer.
  if (reply.timed_out) {
    socket_->Close(true);
    plat::SetWsaLastError(plat::WSAETIMEDOUT);
  }
  EndExchange();
  return reply;
}

} // namespace common
