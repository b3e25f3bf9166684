// The socket table: entry order, loading, WSA codes and the BSD bindings.
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <algorithm>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

#include "clients/platform/sockets.h"
#include "tests/clients/support/client_test_support.h"

using namespace plat;

// Runs the BSD-backed socket table against real loopback and Unix-domain sockets and compares the
// outcome with Winsock's conventions. Calls go through the function pointers of a table, either
// the loaded one or the one BsdSocketTable returns. A call that fails gives SOCKET_ERROR or a null
// pointer, and WSAGetLastError must then be asked on the same thread, since the code is kept per
// thread. The errno translation checked first is what later gives the codes for refused, blocked
// and broken connections.
TEST(SocketTable, WsaCodesFromErrno) {
  struct Case {
    int error, wsa;
  } cases[] = {{EAGAIN, 10035}, {EALREADY, 10037}, {EINVAL, 10022}, {ECONNRESET, 10054},
               {EISCONN, 10056}, {EPIPE, 10054},   {ECONNREFUSED, 10061}, {EADDRINUSE, 10048},
               {ETIMEDOUT, 10060}, {ENOTSOCK, 10038}, {EBADF, 10038},  {ENOTCONN, 10057},
               {12345, 10022}};
  for (const auto &c : cases) EXPECT_EQ(WsaErrorFromErrno(c.error), c.wsa) << c.error;
}

TEST(SocketTable, LoadsAllNineteenOrNothing) {
  EXPECT_EQ(kSocketEntryNames.front(), std::string("socket"));
  EXPECT_EQ(kSocketEntryNames[9], std::string("WSAGetLastError"));
  EXPECT_EQ(kSocketEntryNames.back(), std::string("htonl"));
  ASSERT_EQ(LoadSocketLibrary(), 0);
  EXPECT_TRUE(SocketLibraryLoaded());
  WsaData data;
  EXPECT_EQ(LoadedSockets().WSAStartup(0x0101, &data), 0);
  EXPECT_EQ(data.version, 0x0101);
  // The low byte is the major version, so 0x0101 asks for 1.1 and is accepted, while 0x0001 asks
  // for 1.0 and is turned down.
  EXPECT_EQ(LoadedSockets().WSAStartup(0x0001, &data), WSAVERNOTSUPPORTED);
  // The library is released here so that the failing load below starts from the unloaded state.
  EXPECT_EQ(FreeSocketLibrary(), 0);
  EXPECT_FALSE(SocketLibraryLoaded());

  SocketTable missing = BsdSocketTable();
  // One null entry out of nineteen is enough to refuse the whole table; ioctlsocket is entry 10,
  // so 18 remain present.
  missing.ioctlsocket = nullptr;
  EXPECT_EQ(LoadSocketLibrary(&missing), 1);
  EXPECT_FALSE(SocketLibraryLoaded());
  auto present = SocketEntriesPresent(missing);
  EXPECT_FALSE(present[10]);
  EXPECT_EQ(std::count(present.begin(), present.end(), true), 18);
}

TEST(SocketTable, BsdBindingsSetPerThreadErrors) {
  const SocketTable &t = BsdSocketTable();
  EXPECT_EQ(t.inet_addr("127.0.0.1"), htonl(INADDR_LOOPBACK));
  EXPECT_EQ(t.inet_addr("not.an.address"), 0xFFFFFFFFu);
  // The parentheses keep the preprocessor from expanding htons where the system headers define it
  // as a function-like macro.
  EXPECT_EQ((t.htons)(0x1234), htons(0x1234));

  // A refused connect sets 10061 on this thread only.
  SOCKET s = t.socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(kivtest::free_loopback_port());
  EXPECT_EQ(t.connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a), SOCKET_ERROR);
  EXPECT_EQ(t.WSAGetLastError(), WSAECONNREFUSED);
  // Starts at -1 so that the 0 below can only have come from the new thread's own error slot.
  int other = -1;
  std::thread([&] { other = t.WSAGetLastError(); }).join();
  EXPECT_EQ(other, 0);
  t.closesocket(s);

  // A non-blocking receive with nothing waiting gives 10035.
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  unsigned long on = 1;
  ASSERT_EQ(t.ioctlsocket(pair[0], WSA_FIONBIO, &on), 0);
  char buf[4];
  EXPECT_EQ(t.recv(pair[0], buf, 4, 0), SOCKET_ERROR);
  EXPECT_EQ(t.WSAGetLastError(), WSAEWOULDBLOCK);
  ASSERT_EQ(::write(pair[1], "ab", 2), 2);
  unsigned long waiting = 0;
  ASSERT_EQ(t.ioctlsocket(pair[0], WSA_FIONREAD, &waiting), 0);
  EXPECT_EQ(waiting, 2u);
  t.closesocket(pair[0]);
  t.closesocket(pair[1]);
}

TEST(SocketTable, SendToAClosedPeerRaisesNoSignal) {
  // With SIGPIPE at its default action a signal would end this test program.
  struct sigaction dfl{}, old{};
  dfl.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &dfl, &old);
  const SocketTable &t = BsdSocketTable();
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  ::close(pair[1]);
  // The write fails with EPIPE, which the table maps to 10054, the same code as for ECONNRESET.
  EXPECT_EQ(t.send(pair[0], "x", 1, 0), SOCKET_ERROR);
  EXPECT_EQ(t.WSAGetLastError(), WSAECONNRESET);
  t.closesocket(pair[0]);
  sigaction(SIGPIPE, &old, nullptr);
}

TEST(SocketTable, HostLookups) {
  const SocketTable &t = BsdSocketTable();
  const HostEntry *h = t.gethostbyname("localhost");
  ASSERT_NE(h, nullptr);
  ASSERT_FALSE(h->addresses.empty());
  EXPECT_EQ(h->addresses[0], htonl(INADDR_LOOPBACK));
  EXPECT_EQ(t.gethostbyname("no-such-host.invalid"), nullptr);
  // A lower bound, because the resolver's code may differ with the machine's name service, for
  // example when no server answers.
  EXPECT_GE(t.WSAGetLastError(), WSAHOST_NOT_FOUND);
  uint32_t loop = htonl(INADDR_LOOPBACK);
  const HostEntry *back = t.gethostbyaddr(&loop, 4, AF_INET);
  ASSERT_NE(back, nullptr);
  EXPECT_FALSE(back->name.empty());
  // An IPv4 address takes 4 bytes, so a length of 3 is refused.
  EXPECT_EQ(t.gethostbyaddr(&loop, 3, AF_INET), nullptr);
}
