// A connection's end of its link to kivserv: the shared socket (copies of
// a connection share it, see link_socket.h) and the exchange lock, held
// from a request's first byte to its reply's last. Both clients' connection
// classes hold one; their own code frames, checks and reports.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "clients/common/link/link_frames.h"
#include "clients/common/link/link_socket.h"

namespace common {

class LinkEnd {
public:
  LinkEnd() = default;
  // Shares other's socket; no exchange is under way on the copy.
  LinkEnd(const LinkEnd &other) : socket_(other.socket_) {}
  LinkEnd &operator=(const LinkEnd &) = delete;
  ~LinkEnd() { EndExchange(); } // the socket stays open for the other sharers

  // The socket, or INVALID_SOCKET when none is held or a sharer closed it.
  plat::SOCKET Socket() const { return socket_ ? socket_->handle() : plat::INVALID_SOCKET; }
  bool Held() const { return socket_ != nullptr; }

  // Connect (address and port in network byte order; ConnectLinkSocket).
  // Returns 0, or -1 with the held socket (if any) left as it was.
  int Connect(uint32_t address, uint16_t port_network_order);
  // Closes the socket for every sharer, once; a second call does nothing.
  void Disconnect();

  // Sends the whole request, taking the exchange lock first. Returns its
  // size, or -1 (the lock released; WSAGetLastError tells why, WSAENOTSOCK
  // when no open socket is held). Bytes waiting unread before the request
  // goes out belong to no request (a reply sent twice): the stream is out
  // of step, the socket is closed for every sharer, nothing is sent, the
  // result is -1 and the next Receive gives NotItsReply.
  int Send(std::span<const uint8_t> request);
  // Reads one reply into buffer (ReceiveLinkReply) and ends the exchange.
  // A reply without an open socket is a ReceiveError with WSAENOTSOCK; one
  // past the reply deadline a ReceiveError with WSAETIMEDOUT, and the
  // socket is then closed for every sharer. A whole reply for another
  // controller than the request's (ReplyAnswers) is NotItsReply; after it,
  // and after a reply longer than announced or with a bad length word, the
  // stream is out of step: the bytes read are wiped from buffer (received
  // 0) and the socket is closed for every sharer. A reply with another
  // command's code stays Complete, for the caller's own code check to
  // refuse, and the socket is closed all the same.
  Reply Receive(std::span<uint8_t> buffer);
  // Releases the exchange lock, if held.
  void EndExchange();

private:
  void BeginExchange();
  void CloseOutOfStep();
  std::shared_ptr<LinkSocket> socket_;
  uint8_t sent_command_ = 0, sent_controller_ = 0;
  bool out_of_step_ = false;
  std::unique_lock<std::mutex> exchange_;
};

} // namespace common
