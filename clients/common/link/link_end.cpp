#include "clients/common/link/link_end.h"

#include <cstring>
#include <poll.h>
#include <sys/socket.h>

#include "protocol/kivs_hdr.h"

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

namespace {

// Whether bytes wait unread on s (the descriptor is a BSD socket).
bool BytesWaiting(plat::SOCKET s) {
  pollfd p{s, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) return false;
  char byte;
  return ::recv(s, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

} // namespace

void LinkEnd::CloseOutOfStep() {
  out_of_step_ = true;
  socket_->Close(exchange_.owns_lock());
  plat::SetWsaLastError(plat::WSAECONNABORTED);
}

int LinkEnd::Send(std::span<const uint8_t> request) {
  out_of_step_ = false;
  if (Socket() == plat::INVALID_SOCKET) {
    plat::SetWsaLastError(plat::WSAENOTSOCK);
    return -1;
  }
  BeginExchange();
  if (BytesWaiting(Socket())) {
    CloseOutOfStep();
    EndExchange();
    return -1;
  }
  if (request.size() >= proto::kKivsHdrSize) {
    sent_command_ = request[proto::kKhCmd];
    sent_controller_ = request[proto::kKhCtl];
  }
  const int sent = SendAllOnLink(*socket_, request.data(), int(request.size()));
  if (sent != int(request.size())) {
    EndExchange();
    return -1;
  }
  return sent;
}

Reply LinkEnd::Receive(std::span<uint8_t> buffer) {
  if (out_of_step_) {
    out_of_step_ = false;
    EndExchange();
    return {ReplyOutcome::NotItsReply, 0};
  }
  if (Socket() == plat::INVALID_SOCKET) {
    EndExchange();
    plat::SetWsaLastError(plat::WSAENOTSOCK);
    return {ReplyOutcome::ReceiveError, 0};
  }
  BeginExchange();
  Reply reply = ReceiveLinkReply(*socket_, buffer);
  if (reply.outcome == ReplyOutcome::Complete && !ReplyAnswers(buffer.first(reply.received), sent_command_, sent_controller_)) {
    if (buffer[proto::kKhCmd] == proto::kivs_reply_code(sent_command_)) {
      reply = {ReplyOutcome::NotItsReply, reply.received};
    } else {
      // Another command's reply: every caller checks the reply code and
      // refuses it with its own message; the stream is out of step all the same.
      CloseOutOfStep();
      out_of_step_ = false;
    }
  }
  if (reply.outcome == ReplyOutcome::NotItsReply || reply.outcome == ReplyOutcome::LongerThanAnnounced ||
      reply.outcome == ReplyOutcome::BadLengthWord) {
    // The stream can no longer be followed, and nothing of another
    // request's reply may be taken for this one's.
    std::memset(buffer.data(), 0, reply.received);
    reply.received = 0;
    CloseOutOfStep();
    out_of_step_ = false;
  }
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
