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
  explicit LinkSocket(plat::SOCKET s); // s is already registered for ShutDownLinkSockets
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

// The time limits of every link socket, so that a silent, stalled or
// unreachable server costs a bounded wait and never holds a thread for good.
//
// connect_ms: a TCP handshake does not depend on what the server is doing;
// 15 s covers the system's first SYN retransmissions (1, 3 and 7 s after
// the first try) on a lossy network.
//
// reply_ms: from a request's last byte to its reply's last. It must outlast
// the slowest answer a sound server gives. A kivserv that the super-server
// has just started answers its first request only once it has reached
// kivdrvd, which vxllib's kivdevopen tries 62 times a second apart (about
// 61 s); its slowest command, a device state change on a busy device, sends
// up to seven times two seconds apart (about 14 s). 90 s leaves a margin.
struct LinkDeadlines {
  int connect_ms = 15000;
  int reply_ms = 90000;
};
// The deadlines every link socket uses from now on (tests shorten them).
LinkDeadlines CurrentLinkDeadlines();
void SetLinkDeadlines(LinkDeadlines deadlines);

// The result of connecting: the socket, or none.
//
// ConnectLinkSocket (IPv4 address and port, both in network byte order):
// a TCP connection, made without blocking and waited for up to the connect
// deadline; the socket is blocking once connected. A connect interrupted by
// a signal (or reported in progress) is completed by waiting for it, not
// issued again. Any failure closes the socket it made. Returns the socket,
// or none (WSAGetLastError tells why: WSAETIMEDOUT past the deadline;
// WSAEADDRNOTAVAIL, with no connect tried, for an address that names no
// server, IsServerAddress).
std::shared_ptr<LinkSocket> ConnectLinkSocket(uint32_t address, uint16_t port_network_order);

// A run of connects and exchanges on one thread that another thread may
// stop at once (a walk over servers the user is waiting on): the sockets
// the thread connects while a LinkCancelScope of the run stands are the
// run's, and Cancel shuts them down, which ends a connect or an exchange
// under way at once; the run's later connects fail with WSAESHUTDOWN. The
// run must outlive the connections made in it.
class LinkCancel {
public:
  LinkCancel() = default;
  LinkCancel(const LinkCancel &) = delete;
  LinkCancel &operator=(const LinkCancel &) = delete;
  void Cancel();
  bool Cancelled() const { return cancelled_.load(); }

private:
  std::atomic<bool> cancelled_{false};
};

// While it stands, the sockets its thread connects belong to the run.
class LinkCancelScope {
public:
  explicit LinkCancelScope(LinkCancel &run);
  ~LinkCancelScope();
  LinkCancelScope(const LinkCancelScope &) = delete;
  LinkCancelScope &operator=(const LinkCancelScope &) = delete;

private:
  LinkCancel *outer_;
};

// The client's close: ShutDownLinkSockets(true) shuts down every link
// socket open or connecting in the process, which ends at once every
// exchange and connect under way on any thread (probes included), and
// makes later connects fail with WSAESHUTDOWN, so no thread still waits on
// a server when the close waits for the threads. false lets connects
// through again.
void ShutDownLinkSockets(bool shut_down);

// Sends all length bytes. A would-block is retried. Returns length, or -1
// on any other error or when the socket is closed (WSAENOTSOCK).
int SendAllOnLink(const LinkSocket &socket, const uint8_t *data, int length);

} // namespace common
