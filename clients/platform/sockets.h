// The socket library stand-in: the 19 Windows Sockets 1.1 entry points the
// clients take at run time, bound to BSD sockets.
//
// Every socket call of the clients goes through the loaded table, so tests
// can load or hand over a table with entries of their own. Failures set a
// per-thread WSA error code (WSAGetLastError), mapped from errno.
//
// Note: glibc may define htons and htonl as function-like macros, so call
// those two entries as (table.htons)(x).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace plat {

using SOCKET = int;
constexpr SOCKET INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;

// WSA error codes (Windows Sockets 1.1, winsock.h).
enum WsaError : int {
  WSAEINTR = 10004, WSAEBADF = 10009, WSAEACCES = 10013, WSAEFAULT = 10014, WSAEINVAL = 10022,
  WSAEMFILE = 10024, WSAEWOULDBLOCK = 10035, WSAEINPROGRESS = 10036, WSAEALREADY = 10037,
  WSAENOTSOCK = 10038, WSAEDESTADDRREQ = 10039, WSAEMSGSIZE = 10040, WSAEPROTOTYPE = 10041,
  WSAENOPROTOOPT = 10042, WSAEPROTONOSUPPORT = 10043, WSAESOCKTNOSUPPORT = 10044,
  WSAEOPNOTSUPP = 10045, WSAEPFNOSUPPORT = 10046, WSAEAFNOSUPPORT = 10047, WSAEADDRINUSE = 10048,
  WSAEADDRNOTAVAIL = 10049, WSAENETDOWN = 10050, WSAENETUNREACH = 10051, WSAENETRESET = 10052,
  WSAECONNABORTED = 10053, WSAECONNRESET = 10054, WSAENOBUFS = 10055, WSAEISCONN = 10056,
  WSAENOTCONN = 10057, WSAESHUTDOWN = 10058, WSAETIMEDOUT = 10060, WSAECONNREFUSED = 10061,
  WSAENAMETOOLONG = 10063, WSAEHOSTUNREACH = 10065, WSAVERNOTSUPPORTED = 10092,
  WSANOTINITIALISED = 10093, WSAHOST_NOT_FOUND = 11001, WSATRY_AGAIN = 11002,
  WSANO_RECOVERY = 11003, WSANO_DATA = 11004,
};

// ioctlsocket commands (winsock.h values).
constexpr long WSA_FIONREAD = 0x4004667F;
constexpr long WSA_FIONBIO = long(0x8004667EL);

// A host entry: the official name and the IPv4 addresses (network order).
struct HostEntry {
  std::string name;
  std::vector<uint32_t> addresses;
};

struct WsaData {
  uint16_t version = 0;
  uint16_t high_version = 0;
  std::string description;
};

// The entry table, in the order the library's entry points are taken.
struct SocketTable {
  SOCKET (*socket)(int af, int type, int protocol);
  int (*getpeername)(SOCKET s, sockaddr *name, socklen_t *length);
  const HostEntry *(*gethostbyname)(const char *name); // per-thread result
  const HostEntry *(*gethostbyaddr)(const void *address, int length, int type);
  int (*closesocket)(SOCKET s);
  int (*connect)(SOCKET s, const sockaddr *name, socklen_t length);
  int (*WSAStartup)(uint16_t version, WsaData *data);
  int (*WSACleanup)();
  int (*WSACancelBlockingCall)();
  int (*WSAGetLastError)();
  int (*ioctlsocket)(SOCKET s, long command, unsigned long *argument);
  uint32_t (*inet_addr)(const char *text); // 0xFFFFFFFF when not dotted
  int (*listen)(SOCKET s, int backlog);
  int (*recv)(SOCKET s, char *buf, int length, int flags);
  int (*send)(SOCKET s, const char *buf, int length, int flags); // never raises SIGPIPE
  SOCKET (*accept)(SOCKET s, sockaddr *address, socklen_t *length);
  int (*bind)(SOCKET s, const sockaddr *name, socklen_t length);
  uint16_t (*htons)(uint16_t);
  uint32_t (*htonl)(uint32_t);
};

constexpr size_t kSocketEntryCount = 19;
extern const std::array<const char *, kSocketEntryCount> kSocketEntryNames;

// Which entries of t are present, in table order.
std::array<bool, kSocketEntryCount> SocketEntriesPresent(const SocketTable &t);

// The table over BSD sockets.
const SocketTable &BsdSocketTable();

// LoadSocketLibrary: takes the entries of source (the BSD table when none)
// in table order. Returns 0 when all 19 are there, else 1: the first
// missing entry stops the loading and leaves the loaded table empty.
int LoadSocketLibrary(const SocketTable *source = nullptr);
// FreeSocketLibrary: clears every entry. Returns 0.
int FreeSocketLibrary();
// The loaded table (every entry null before loading and after freeing).
const SocketTable &LoadedSockets();
bool SocketLibraryLoaded();

// The WSA code for an errno value (WSAEINVAL for codes without their own).
int WsaErrorFromErrno(int error);
// Sets the calling thread's WSA error code, for tables of tests' own.
void SetWsaLastError(int code);

} // namespace plat
