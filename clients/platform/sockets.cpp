/*
 * Puts Winsock-style functions over BSD sockets and holds the one loaded table of them.
 * LoadSocketLibrary copies a complete table into g_loaded, LoadedSockets hands it out for calls,
 * and FreeSocketLibrary empties it. Failing socket calls leave a WSA code, translated from errno
 * or a lookup error, in t_wsa_error, which GetLastError reads on the same thread. Success does not
 * reset that code, so it means something only right after a failure. g_loaded has no lock: loading
 * and freeing must not overlap with its use on other threads.
 */
#include "clients/platform/sockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace plat {

// Index i names the entry that SocketEntriesPresent reports at index i, so the two orders must
// stay the same.
const std::array<const char *, kSocketEntryCount> kSocketEntryNames = {
    "socket", "getpeername", "gethostbyname", "gethostbyaddr", "closesocket",
    "connect", "WSAStartup", "WSACleanup", "WSACancelBlockingCall", "WSAGetLastError",
    "ioctlsocket", "inet_addr", "listen", "recv", "send",
    "accept", "bind", "htons", "htonl"};

namespace {

thread_local int t_wsa_error = 0;
SocketTable g_loaded{};

struct ErrnoToWsa {
  int error;
  int wsa;
};
// Several errnos share a code: EPIPE counts as a reset connection, and EINPROGRESS as
// WSAEWOULDBLOCK, which is what Winsock gives for a non-blocking connect under way.
constexpr ErrnoToWsa kErrnoToWsa[] = {
    {EINTR, WSAEINTR}, {EBADF, WSAENOTSOCK}, {EACCES, WSAEACCES}, {EPERM, WSAEACCES},
    {EFAULT, WSAEFAULT}, {EINVAL, WSAEINVAL}, {EMFILE, WSAEMFILE}, {ENFILE, WSAEMFILE},
    {EAGAIN, WSAEWOULDBLOCK}, {EINPROGRESS, WSAEWOULDBLOCK}, {EALREADY, WSAEALREADY},
    {ENOTSOCK, WSAENOTSOCK}, {EDESTADDRREQ, WSAEDESTADDRREQ}, {EMSGSIZE, WSAEMSGSIZE},
    {EPROTOTYPE, WSAEPROTOTYPE}, {ENOPROTOOPT, WSAENOPROTOOPT},
    {EPROTONOSUPPORT, WSAEPROTONOSUPPORT}, {ESOCKTNOSUPPORT, WSAESOCKTNOSUPPORT},
    {EOPNOTSUPP, WSAEOPNOTSUPP}, {EPFNOSUPPORT, WSAEPFNOSUPPORT}, {EAFNOSUPPORT, WSAEAFNOSUPPORT},
    {EADDRINUSE, WSAEADDRINUSE}, {EADDRNOTAVAIL, WSAEADDRNOTAVAIL}, {ENETDOWN, WSAENETDOWN},
    {ENETUNREACH, WSAENETUNREACH}, {ENETRESET, WSAENETRESET}, {ECONNABORTED, WSAECONNABORTED},
    {ECONNRESET, WSAECONNRESET}, {EPIPE, WSAECONNRESET}, {ENOBUFS, WSAENOBUFS},
    {ENOMEM, WSAENOBUFS}, {EISCONN, WSAEISCONN}, {ENOTCONN, WSAENOTCONN},
    {ESHUTDOWN, WSAESHUTDOWN}, {ETIMEDOUT, WSAETIMEDOUT}, {ECONNREFUSED, WSAECONNREFUSED},
    {ENAMETOOLONG, WSAENAMETOOLONG}, {EHOSTUNREACH, WSAEHOSTUNREACH},
};

// SOCKET_ERROR and INVALID_SOCKET are both -1, so Socket and Accept can return this too.
int Fail(int error) {
  t_wsa_error = WsaErrorFromErrno(error);
  return SOCKET_ERROR;
}

SOCKET Socket(int af, int type, int protocol) {
  int s = ::socket(af, type | SOCK_CLOEXEC, protocol);
  return s >= 0 ? s : Fail(errno);
}

int GetPeerName(SOCKET s, sockaddr *name, socklen_t *length) {
  return ::getpeername(s, name, length) == 0 ? 0 : Fail(errno);
}

int LookupFailure(int gai) {
  switch (gai) {
  case EAI_AGAIN: return WSATRY_AGAIN;
  case EAI_FAIL: return WSANO_RECOVERY;
  case EAI_NODATA: return WSANO_DATA;
  default: return WSAHOST_NOT_FOUND;
  }
}

const HostEntry *GetHostByName(const char *name) {
  // Each thread reuses this one entry: the next successful lookup by name overwrites what an
  // earlier pointer shows, while a failed one leaves it.
  thread_local HostEntry entry;
  addrinfo hints{};
  // IPv4 only, which the cast to sockaddr_in below relies on; asking for one socket type keeps an
  // address from being listed once per type.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_CANONNAME;
  addrinfo *found = nullptr;
  if (!name) { t_wsa_error = WSAEFAULT; return nullptr; }
  if (int rc = ::getaddrinfo(name, nullptr, &hints, &found)) {
    t_wsa_error = LookupFailure(rc);
    return nullptr;
  }
  entry = HostEntry{found->ai_canonname ? found->ai_canonname : name, {}};
  for (addrinfo *a = found; a; a = a->ai_next)
    entry.addresses.push_back(reinterpret_cast<sockaddr_in *>(a->ai_addr)->sin_addr.s_addr);
  ::freeaddrinfo(found);
  return &entry;
}

const HostEntry *GetHostByAddr(const void *address, int length, int type) {
  thread_local HostEntry entry;
  if (!address || length != 4 || type != AF_INET) { t_wsa_error = WSAEINVAL; return nullptr; }
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  std::memcpy(&sa.sin_addr.s_addr, address, 4);
  char host[NI_MAXHOST];
  // NI_NAMEREQD makes an address without a name fail instead of coming back as digits.
  if (int rc = ::getnameinfo(reinterpret_cast<sockaddr *>(&sa), sizeof sa, host, sizeof host, nullptr, 0,
                             NI_NAMEREQD)) {
    t_wsa_error = LookupFailure(rc);
    return nullptr;
  }
  entry = HostEntry{host, {sa.sin_addr.s_addr}};
  return &entry;
}

int CloseSocket(SOCKET s) { return ::close(s) == 0 ? 0 : Fail(errno); }

int Connect(SOCKET s, const sockaddr *name, socklen_t length) {
  return ::connect(s, name, length) == 0 ? 0 : Fail(errno);
}

int Startup(uint16_t version, WsaData *data) {
  // Version 1.1 or later is asked for as (minor << 8) | major.
  uint8_t major = uint8_t(version), minor = uint8_t(version >> 8);
  // 1.0 arrives as 0x0001 (major 1, minor 0) and is refused; 2.2 arrives as 0x0202 and is
  // accepted, but told 1.1. The error is returned directly, not stored for GetLastError.
  if (major < 1 || (major == 1 && minor < 1)) return WSAVERNOTSUPPORTED;
  if (data) *data = WsaData{0x0101, 0x0101, "BSD sockets"};
  return 0;
}

int Cleanup() { return 0; }
int CancelBlockingCall() { return 0; }
int GetLastError() { return t_wsa_error; }

int IoctlSocket(SOCKET s, long command, unsigned long *argument) {
  if (!argument) return Fail(EFAULT);
  if (command == WSA_FIONBIO) {
    int flags = ::fcntl(s, F_GETFL);
    if (flags < 0) return Fail(errno);
    flags = *argument ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return ::fcntl(s, F_SETFL, flags) == 0 ? 0 : Fail(errno);
  }
  if (command == WSA_FIONREAD) {
    // FIONREAD fills an int, while argument points to an unsigned long.
    int waiting = 0;
    if (::ioctl(s, FIONREAD, &waiting) != 0) return Fail(errno);
    *argument = static_cast<unsigned long>(waiting);
    return 0;
  }
  return Fail(EINVAL);
}

uint32_t InetAddr(const char *text) {
  in_addr a{};
  // The all-ones broadcast address gives the same value as a failure. Short forms with fewer than
  // four parts are refused by inet_pton.
  if (!text || ::inet_pton(AF_INET, text, &a) != 1) return 0xFFFFFFFFu;
  return a.s_addr;
}

int Listen(SOCKET s, int backlog) { return ::listen(s, backlog) == 0 ? 0 : Fail(errno); }

int Recv(SOCKET s, char *buf, int length, int flags) {
  if (length < 0) return Fail(EINVAL);
  ssize_t n;
  do n = ::recv(s, buf, size_t(length), flags);
  while (n < 0 && errno == EINTR);
  return n >= 0 ? int(n) : Fail(errno);
}

int Send(SOCKET s, const char *buf, int length, int flags) {
  if (length < 0) return Fail(EINVAL);
  ssize_t n;
  // A vanished peer shows as EPIPE, thus WSAECONNRESET. The count returned may be less than
  // length.
  do n = ::send(s, buf, size_t(length), flags | MSG_NOSIGNAL);
  while (n < 0 && errno == EINTR);
  return n >= 0 ? int(n) : Fail(errno);
}

SOCKET Accept(SOCKET s, sockaddr *address, socklen_t *length) {
  int c;
  do c = ::accept4(s, address, length, SOCK_CLOEXEC);
  while (c < 0 && errno == EINTR);
  return c >= 0 ? c : Fail(errno);
}

int Bind(SOCKET s, const sockaddr *name, socklen_t length) {
  return ::bind(s, name, length) == 0 ? 0 : Fail(errno);
}

uint16_t HostToNet16(uint16_t v) { return ::htons(v); }
uint32_t HostToNet32(uint32_t v) { return ::htonl(v); }

// Filled by position, in the field order of SocketTable. Cleanup, CancelBlockingCall and
// GetLastError have the same type, as do Connect and Bind, so swapping them would still compile.
const SocketTable kBsdTable = {
    Socket, GetPeerName, GetHostByName, GetHostByAddr, CloseSocket, Connect, Startup, Cleanup,
    CancelBlockingCall, GetLastError, IoctlSocket, InetAddr, Listen, Recv, Send, Accept, Bind,
    HostToNet16, HostToNet32,
};

} // namespace

int WsaErrorFromErrno(int error) {
  for (const auto &m : kErrnoToWsa)
    if (m.error == error) return m.wsa;
  return WSAEINVAL;
}

void SetWsaLastError(int code) { t_wsa_error = code; }

std::array<bool, kSocketEntryCount> SocketEntriesPresent(const SocketTable &t) {
  return {t.socket != nullptr, t.getpeername != nullptr, t.gethostbyname != nullptr,
          t.gethostbyaddr != nullptr, t.closesocket != nullptr, t.connect != nullptr,
          t.WSAStartup != nullptr, t.WSACleanup != nullptr, t.WSACancelBlockingCall != nullptr,
          t.WSAGetLastError != nullptr, t.ioctlsocket != nullptr, t.inet_addr != nullptr,
          t.listen != nullptr, t.recv != nullptr, t.send != nullptr, t.accept != nullptr,
          t.bind != nullptr, t.htons != nullptr, t.htonl != nullptr};
}

const SocketTable &BsdSocketTable() { return kBsdTable; }

int LoadSocketLibrary(const SocketTable *source) {
  const SocketTable &from = source ? *source : kBsdTable;
  for (bool present : SocketEntriesPresent(from)) {
    if (!present) {
      // A failed load also drops a table loaded earlier.
      g_loaded = SocketTable{};
      return 1;
    }
  }
  g_loaded = from;
  return 0;
}

int FreeSocketLibrary() {
  g_loaded = SocketTable{};
  return 0;
}

// A reference to g_loaded itself, so one kept by a caller follows later loads and frees.
const SocketTable &LoadedSockets() { return g_loaded; }

// One entry is enough to test, because a table is loaded whole or not at all.
bool SocketLibraryLoaded() { return g_loaded.socket != nullptr; }

} // namespace plat
