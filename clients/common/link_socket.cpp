/*
 * Connects, sends on and closes the TCP socket that a link's sharers hold through one object. A
 * LinkSocket is made only after the connect succeeded. SendAllOnLink reads the handle again before
 * each send, so it stops with WSAENOTSOCK once another sharer's close has emptied it.
 */
#include "clients/common/link_socket.h"

#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace common {

LinkSocket::~LinkSocket() { CloseHandle(); }

void LinkSocket::CloseHandle() {
  // The atomic swap gives the descriptor to one caller only, so repeated or simultaneous closes,
  // the destructor's included, cannot close the number twice.
  const plat::SOCKET s = handle_.exchange(plat::INVALID_SOCKET);
  if (s != plat::INVALID_SOCKET && plat::SocketLibraryLoaded()) plat::LoadedSockets().closesocket(s);
}

void LinkSocket::Close(bool caller_holds_exchange) {
  if (caller_holds_exchange) {
    CloseHandle();
    return;
  }
  // The socket table has no shutdown; the descriptor is a BSD socket.
  if (const plat::SOCKET s = handle(); s != plat::INVALID_SOCKET) ::shutdown(s, SHUT_RDWR);
  // Waiting for the exchange keeps the descriptor number taken while another thread may still use
  // it. A thread that already holds this mutex must pass true, or it would lock it a second time
  // here.
  std::lock_guard hold(exchange_);
  CloseHandle();
}

namespace {

// Waits for a connect under way on s to end; its outcome as a WSA code
// (0 = connected).
int CompleteConnect(plat::SOCKET s) {
  pollfd p{s, POLLOUT, 0};
  int n;
  do n = ::poll(&p, 1, -1);
  while (n < 0 && errno == EINTR);
  if (n < 0) return plat::WsaErrorFromErrno(errno);
  int error = 0;
  socklen_t size = sizeof error;
  // poll also reports a failed connect as ready, so SO_ERROR tells success (0) from failure.
  if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return plat::WsaErrorFromErrno(errno);
  return error ? plat::WsaErrorFromErrno(error) : 0;
}

} // namespace

std::shared_ptr<LinkSocket> ConnectLinkSocket(uint32_t address, uint16_t port_network_order) {
  if (!plat::SocketLibraryLoaded()) {
    plat::SetWsaLastError(plat::WSANOTINITIALISED);
    return nullptr;
  }
  const plat::SocketTable &t = plat::LoadedSockets();
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = port_network_order;
  to.sin_addr.s_addr = address;

  const plat::SOCKET s = t.socket(AF_INET, SOCK_STREAM, 0);
  if (s == plat::INVALID_SOCKET) return nullptr;
  auto fail = [&] {
    // Read before closesocket, which may change the last error, and put back afterwards for the
    // caller.
    const int why = t.WSAGetLastError();
    t.closesocket(s);
    plat::SetWsaLastError(why);
    return nullptr;
  };
  unsigned long blocking = 0;
  if (t.ioctlsocket(s, plat::WSA_FIONBIO, &blocking) != 0) return fail();
  if (t.connect(s, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0) {
    const int why = t.WSAGetLastError();
    // An interrupted connect goes on in the system, so its end is awaited instead of connecting
    // again.
    if (why != plat::WSAEINTR && why != plat::WSAEWOULDBLOCK) return fail();
    if (const int outcome = CompleteConnect(s)) {
      // fail reads the last error, so the outcome must be stored first.
      plat::SetWsaLastError(outcome);
      return fail();
    }
  }
  return std::make_shared<LinkSocket>(s);
}

int SendAllOnLink(const LinkSocket &socket, const uint8_t *data, int length) {
  const plat::SocketTable &t = plat::LoadedSockets();
  int sent = 0;
  while (sent < length) {
    const plat::SOCKET s = socket.handle();
    if (s == plat::INVALID_SOCKET || !t.send) {
      plat::SetWsaLastError(plat::WSAENOTSOCK);
      return -1;
    }
    const int n = t.send(s, reinterpret_cast<const char *>(data + sent), length - sent, 0);
    if (n < 0) {
      if (t.WSAGetLastError() == plat::WSAEWOULDBLOCK) continue;
      return -1;
    }
    // A send may take only part: if 30 of 80 bytes went, the next starts at data + 30 with 50
    // left.
    sent += n;
  }
  return length;
}

} // namespace common
