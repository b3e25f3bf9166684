#include "clients/common/link/link_socket.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <map>
#include <set>
#include <sys/socket.h>

#include "clients/common/link/server_names.h"

namespace common {
namespace {

// Every link socket from its creation to its close, so the client's close
// can shut them all down. A socket leaves the set and is closed under the
// lock, so a shutdown never reaches a number the system has handed on.
struct LinkRegistry {
  std::mutex lock;
  std::set<plat::SOCKET> sockets;
  std::map<plat::SOCKET, const LinkCancel *> runs; // the sockets made inside a cancellable run
  bool shut_down = false;
};
LinkRegistry &Registry() {
  static auto *registry = new LinkRegistry; // never destroyed: threads may outlive main
  return *registry;
}

// The run this thread's connects belong to (a LinkCancelScope's), if any.
thread_local LinkCancel *t_run = nullptr;

// Whether this thread's run was cancelled; asked under the registry lock,
// under which Cancel sets it.
bool JoinsCancelledRun() { return t_run && t_run->Cancelled(); }

// Adds s; false (nothing added) while the links are shut down or this
// thread's run was cancelled.
bool Register(plat::SOCKET s) {
  LinkRegistry &r = Registry();
  std::lock_guard hold(r.lock);
  if (r.shut_down || JoinsCancelledRun()) return false;
  r.sockets.insert(s);
  if (t_run) r.runs[s] = t_run;
  return true;
}

void UnregisterAndClose(plat::SOCKET s) {
  LinkRegistry &r = Registry();
  std::lock_guard hold(r.lock);
  r.sockets.erase(s);
  r.runs.erase(s);
  if (plat::SocketLibraryLoaded()) plat::LoadedSockets().closesocket(s);
}

} // namespace

void LinkCancel::Cancel() {
  LinkRegistry &r = Registry();
  std::lock_guard hold(r.lock);
  cancelled_ = true;
  // The socket table has no shutdown; the descriptors are BSD sockets.
  for (const auto &[s, run] : r.runs)
    if (run == this) ::shutdown(s, SHUT_RDWR);
}

LinkCancelScope::LinkCancelScope(LinkCancel &run) : outer_(t_run) { t_run = &run; }
LinkCancelScope::~LinkCancelScope() { t_run = outer_; }

void ShutDownLinkSockets(bool shut_down) {
  LinkRegistry &r = Registry();
  std::lock_guard hold(r.lock);
  r.shut_down = shut_down;
  if (!shut_down) return;
  // The socket table has no shutdown; the descriptors are BSD sockets.
  for (plat::SOCKET s : r.sockets) ::shutdown(s, SHUT_RDWR);
}

LinkSocket::LinkSocket(plat::SOCKET s) : handle_(s) {}

LinkSocket::~LinkSocket() { CloseHandle(); }

void LinkSocket::CloseHandle() {
  const plat::SOCKET s = handle_.exchange(plat::INVALID_SOCKET);
  if (s != plat::INVALID_SOCKET) UnregisterAndClose(s);
}

void LinkSocket::Close(bool caller_holds_exchange) {
  if (caller_holds_exchange) {
    CloseHandle();
    return;
  }
  // The socket table has no shutdown; the descriptor is a BSD socket.
  if (const plat::SOCKET s = handle(); s != plat::INVALID_SOCKET) ::shutdown(s, SHUT_RDWR);
  std::lock_guard hold(exchange_);
  CloseHandle();
}

namespace {

std::atomic<int> g_connect_ms{LinkDeadlines{}.connect_ms};
std::atomic<int> g_reply_ms{LinkDeadlines{}.reply_ms};

// Waits up to timeout_ms for a connect under way on s to end; its outcome
// as a WSA code (0 = connected, WSAETIMEDOUT past the time).
int CompleteConnect(plat::SOCKET s, int timeout_ms) {
  pollfd p{s, POLLOUT, 0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  int n;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    n = ::poll(&p, 1, int(std::max<int64_t>(left.count(), 0)));
    if (n == 0) return plat::WSAETIMEDOUT;
    if (n > 0 || errno != EINTR) break;
  }
  if (n < 0) return plat::WsaErrorFromErrno(errno);
  int error = 0;
  socklen_t size = sizeof error;
  if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return plat::WsaErrorFromErrno(errno);
  return error ? plat::WsaErrorFromErrno(error) : 0;
}

} // namespace

LinkDeadlines CurrentLinkDeadlines() { return LinkDeadlines{g_connect_ms.load(), g_reply_ms.load()}; }

void SetLinkDeadlines(LinkDeadlines deadlines) {
  g_connect_ms = deadlines.connect_ms;
  g_reply_ms = deadlines.reply_ms;
}

std::shared_ptr<LinkSocket> ConnectLinkSocket(uint32_t address, uint16_t port_network_order) {
  if (!plat::SocketLibraryLoaded()) {
    plat::SetWsaLastError(plat::WSANOTINITIALISED);
    return nullptr;
  }
  if (!IsServerAddress(address)) {
    plat::SetWsaLastError(plat::WSAEADDRNOTAVAIL);
    return nullptr;
  }
  const plat::SocketTable &t = plat::LoadedSockets();
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = port_network_order;
  to.sin_addr.s_addr = address;

  const plat::SOCKET s = t.socket(AF_INET, SOCK_STREAM, 0);
  if (s == plat::INVALID_SOCKET) return nullptr;
  if (!Register(s)) {
    t.closesocket(s);
    plat::SetWsaLastError(plat::WSAESHUTDOWN);
    return nullptr;
  }
  auto fail = [&] {
    const int why = t.WSAGetLastError();
    UnregisterAndClose(s);
    plat::SetWsaLastError(why);
    return nullptr;
  };
  // Connected without blocking so the wait has a limit; blocking again for
  // the exchanges, whose waits poll with limits of their own.
  unsigned long mode = 1;
  if (t.ioctlsocket(s, plat::WSA_FIONBIO, &mode) != 0) return fail();
  if (t.connect(s, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0) {
    const int why = t.WSAGetLastError();
    if (why != plat::WSAEINTR && why != plat::WSAEWOULDBLOCK && why != plat::WSAEINPROGRESS) return fail();
    if (const int outcome = CompleteConnect(s, g_connect_ms.load())) {
      plat::SetWsaLastError(outcome);
      return fail();
    }
  }
  mode = 0;
  if (t.ioctlsocket(s, plat::WSA_FIONBIO, &mode) != 0) return fail();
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
    sent += n;
  }
  return length;
}

} // namespace common
