// The socket of a client's link to kivserv, shared by a connection and the
// copies made of it (status dialogs poll over the current connection's
// socket with buffers of their own).
//
// Sharers hold one object rather than a bare descriptor: once any sharer
// disconnects, the object reads as closed for all of them, so a copy can
// never send on a descriptor number the system has since handed to another
// connection. The last sharer to go closes a socket nobody disconnected.
//
// One exchange (a request and its whole reply) runs at a time on a socket:
// the exchange lock is held from the request's first byte to the reply's
// last, whichever thread or sharer runs it.
//
// Every socket call goes through the loaded socket table.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "clients/platform/sockets.h"

namespace common {

class LinkSocket {
public:
  explicit LinkSocket(plat::SOCKET s) : handle_(s) {}
  ~LinkSocket(); // closes the socket unless it was closed
  LinkSocket(const LinkSocket &) = delete;
  LinkSocket &operator=(const LinkSocket &) = delete;

  // The socket, or INVALID_SOCKET once closed.
  plat::SOCKET handle() const { return handle_.load(); }
  bool open() const { return handle() != plat::INVALID_SOCKET; }

  std::mutex &exchange_mutex() { return exchange_; }

  // Closes the socket for every sharer, once. A caller that does not hold
  // the exchange lock first shuts the socket down, which ends an exchange
  // blocked in another thread, and then waits for that exchange to end.
  void Close(bool caller_holds_exchange);

private:
  void CloseHandle();
  std::atomic<plat::SOCKET> handle_;
  std::mutex exchange_;
};

// The result of connecting: the socket, or none.
//
// ConnectLinkSocket (IPv4 address and port, both in network byte order):
// a blocking TCP connection with no time limit of its own. A connect
// interrupted by a signal (or reported in progress) is completed by waiting
// for it, not issued again. Any other failure closes the socket it made.
// Returns the socket, or none (WSAGetLastError tells why).
std::shared_ptr<LinkSocket> ConnectLinkSocket(uint32_t address, uint16_t port_network_order);

// Sends all length bytes. A would-block is retried. Returns length, or -1
// on any other error or when the socket is closed (WSAENOTSOCK).
int SendAllOnLink(const LinkSocket &socket, const uint8_t *data, int length);

} // namespace common
