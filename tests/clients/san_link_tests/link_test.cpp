// The connection's framing and its socket, against the scripted fake:
// reply assembly and its bounds, the server going away, copies that share
// the socket, Disconnect, the exchange lock and the connect itself.
#include <atomic>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <thread>

#include "clients/san/link/link_texts.h"
#include "protocol/bytes.h"
#include "tests/clients/support/fake_server.h"
#include "tests/clients/san_link_tests/link_fixture.h"
#include "tests/support/ports.h"
#include "tests/support/process.h"

namespace linktest {
using clienttest::Answer;
using clienttest::Bytes;
using clienttest::FakeServer;
namespace {

using san::CServerConnection;

class Framing : public LinkTest {
protected:
  Framing() { context.data_port = fake.port(); }
  // A connection to the fake, connected.
  void Connect(CServerConnection &c) { ASSERT_EQ(c.Connect(context.current_server_address), 0); }

  FakeServer fake;
};

// A controller-list reply with n entry words.
Bytes ListReply(const Bytes &request, size_t n) {
  Bytes r = FakeServer::ReplyTo(request, 16 + 4 * n);
  r[8] = uint8_t(n);
  return r;
}

TEST_F(Framing, RepliesInPiecesAreAssembledUpToTheirLength) {
  CServerConnection c(context);
  Connect(c);
  fake.Respond([](const Bytes &request) {
    Bytes r = ListReply(request, 2);
    return Answer{{Bytes(r.begin(), r.begin() + 10), Bytes(r.begin() + 10, r.begin() + 16),
                   Bytes(r.begin() + 16, r.end())}};
  });
  EXPECT_EQ(c.GetControllerList(), 0);
  EXPECT_EQ(c.m_Buffer[8], 2);
}

TEST_F(Framing, ControllerCountsMustMatchTheLength) {
  CServerConnection c(context);
  Connect(c);
  // n words announced by byte 8, m words sent.
  struct Case {
    uint8_t announced;
    size_t sent;
    int list, server_info;
  } cases[] = {{2, 2, 0, 0}, {2, 3, -2, -2}, {3, 2, -2, -2}, {0, 0, 0, 0}};
  for (const Case &k : cases) {
    fake.Respond([&](const Bytes &request) {
      const size_t head = request[4] == 49 ? 112 : 16;
      Bytes r = FakeServer::ReplyTo(request, head + 4 * k.sent);
      r[8] = k.announced;
      return FakeServer::One(r);
    });
    EXPECT_EQ(c.GetControllerList(), k.list) << int(k.announced) << " " << k.sent;
    EXPECT_EQ(c.GetServerInfo(), k.server_info) << int(k.announced) << " " << k.sent;
  }
  // Three controllers: exactly 124 bytes, the text read within 16-111.
  fake.Respond([](const Bytes &request) {
    Bytes r = FakeServer::ReplyTo(request, 124);
    r[8] = 3;
    std::fill(r.begin() + 16, r.begin() + 112, 'L');
    return FakeServer::One(r);
  });
  EXPECT_EQ(c.GetServerInfo(), 0);
  EXPECT_EQ(c.ServerDescription(), std::string(96, 'L'));
}

TEST_F(Framing, MoreThanAnnouncedFails) {
  CServerConnection c(context);
  Connect(c);
  fake.Respond([](const Bytes &request) {
    Bytes r = ListReply(request, 2);
    r.resize(r.size() + 4, 0xAB); // one word the length does not count
    return FakeServer::One(r);
  });
  EXPECT_EQ(c.GetControllerList(), -2);
  // The stream can no longer be followed: the connection is closed.
  EXPECT_EQ(c.Socket(), plat::INVALID_SOCKET);
  c.m_Buffer[4] = 1;
  c.SendRequest(16);
  EXPECT_EQ(c.ReceiveReply(), -2);
}

TEST_F(Framing, AReplySentTwiceIsNotTakenForTheNextControllersReport) {
  CServerConnection c(context);
  Connect(c);
  // Each controller's report names it at byte 8 and in its text; the
  // first one comes twice, the second copy ahead of the next answer.
  auto report = [](const Bytes &request, uint8_t controller) {
    Bytes r = FakeServer::ReplyTo(request, 256);
    r[8] = controller;
    r[16] = uint8_t('A' + controller);
    return r;
  };
  Bytes first_request(16, 0);
  first_request[4] = 47;
  const Bytes first = report(first_request, 0);
  fake.Queue(FakeServer::One(first));
  fake.Respond([&](const Bytes &request) { return Answer{{first, report(request, request[8])}}; });
  ASSERT_EQ(c.GetControllerInfoNew(0), 0);
  EXPECT_EQ(c.m_Buffer[16], 'A');
  EXPECT_EQ(c.GetControllerInfoNew(1), -2);
  EXPECT_NE(c.m_Buffer[16], 'A') << "controller 1 shown with controller 0's report";
  EXPECT_EQ(c.Socket(), plat::INVALID_SOCKET);
}

TEST_F(Framing, LengthWordsBelowHeaderOrBeyondBufferCloseTheConnection) {
  for (uint32_t word : {15u, 16385u, 0xFFFFFFFFu}) {
    CServerConnection c(context);
    Connect(c);
    fake.Respond([word](const Bytes &request) {
      Bytes r = FakeServer::ReplyTo(request, 16);
      proto::put_u32le(r.data(), word);
      r.resize(word == 15 ? 40 : 16400, 0x5A); // bytes beyond the buffer are offered
      return FakeServer::One(r);
    });
    c.m_Buffer[4] = 1;
    c.SendRequest(16);
    EXPECT_EQ(c.ReceiveReply(), -2) << word;
    EXPECT_EQ(c.Socket(), plat::INVALID_SOCKET) << word;
    EXPECT_EQ(c.GetControllerList(), -2);
  }
}

TEST_F(Framing, ServerClosingBeforeAnyByte) {
  CServerConnection c(context);
  Connect(c);
  fake.Respond([](const Bytes &) { return Answer{{}, true}; });
  c.m_Buffer[4] = 1;
  c.SendRequest(16);
  EXPECT_EQ(c.ReceiveReply(), 0);
  // The wrappers fail; a pass-through says so.
  Connect(c);
  EXPECT_EQ(c.GetControllerList(), -2);
  Connect(c);
  c.m_NewInterface = 1;
  boxes.ExpectBox(san::texts::kCommunicationError, plat::IDOK);
  EXPECT_EQ(c.GetLogDevInfoValid(0, 0), -2);
  EXPECT_EQ(c.m_CommError, 1);
}

TEST_F(Framing, DataBeyondTheBufferReachesNoServer) {
  CServerConnection c(context);
  Connect(c);
  c.m_NewInterface = 1;
  const std::vector<uint8_t> records(san::kNcmdMaxData + 1, 0x11);
  boxes.ExpectBox(san::texts::kCommunicationError, plat::IDOK);
  EXPECT_EQ(c.CreateNewConf(records), -2);
  EXPECT_EQ(c.m_CommError, 1);
  EXPECT_EQ(c.PassThruInitiateRead(0, std::span(c.m_Buffer).first(0)), 0) << "the link still works";
  EXPECT_EQ(fake.RequestCount(), 1u);
  // Quiet: no box, and the quiet flag is spent.
  c.m_QuietAll = 1;
  EXPECT_EQ(c.StoreImage(records, 0), -2);
  EXPECT_EQ(c.m_QuietAll, 0);
  // Environment parameters are refused whole, not cut to 16 bits (65,636
  // bytes would go out as 100).
  for (size_t size : {san::kNcmdMaxData + 1, size_t(65636)}) {
    const std::vector<uint8_t> parms(size, 0x22);
    boxes.ExpectBox(san::texts::kCommunicationError, plat::IDOK);
    EXPECT_EQ(c.SetEnvParms(0, parms), -2) << size;
  }
  // What just fits goes out whole.
  EXPECT_EQ(c.CreateNewConf(std::span(records).first(san::kNcmdMaxData)), 0);
  ASSERT_EQ(fake.RequestCount(), 2u);
  EXPECT_EQ(fake.Requests()[1].size(), san::kLinkBufferSize);
}

TEST_F(Framing, CopiesShareTheSocketWithBuffersAndFlagsOfTheirOwn) {
  CServerConnection c(context);
  Connect(c);
  c.m_NewInterface = 1;
  c.m_Family = 4;
  c.m_FirmwareNumber = 1900;
  c.m_MaxLogicalDrives = 64;
  c.m_GroupCount = 3;
  c.m_QuietAll = c.m_QuietFirmwareError = 1;
  c.m_LogicalDriveCount = 5;
  c.m_Buffer[200] = 0x77;
  CServerConnection copy(c);
  EXPECT_EQ(copy.Socket(), c.Socket());
  EXPECT_EQ(copy.m_NewInterface, 1);
  EXPECT_EQ(copy.m_Family, 4);
  EXPECT_EQ(copy.m_FirmwareNumber, 1900);
  EXPECT_EQ(copy.m_MaxLogicalDrives, 64);
  EXPECT_EQ(copy.m_GroupCount, 3);
  EXPECT_EQ(copy.m_QuietAll, 0);
  EXPECT_EQ(copy.m_QuietFirmwareError, 0);
  EXPECT_EQ(copy.m_LogicalDriveCount, 0u);
  EXPECT_EQ(copy.m_Buffer[200], 0);
  // The copy's exchange leaves the source's buffer alone; FSI mode rides along.
  EXPECT_EQ(copy.GetControllerInfo(0), 0);
  EXPECT_EQ(c.m_Buffer[200], 0x77);
  EXPECT_EQ(fake.Requests().back()[5], 1);
}

// A socket table whose close and connect are counted (and whose connect
// may report an interruption after connecting).
std::atomic<int> g_closes{0}, g_connects{0};
std::atomic<bool> g_interrupt_connect{false};
int CountingClose(plat::SOCKET s) {
  ++g_closes;
  return plat::BsdSocketTable().closesocket(s);
}
int CountingConnect(plat::SOCKET s, const sockaddr *name, socklen_t length) {
  ++g_connects;
  const int r = plat::BsdSocketTable().connect(s, name, length);
  if (r == 0 && g_interrupt_connect) {
    plat::SetWsaLastError(plat::WSAEINTR);
    return plat::SOCKET_ERROR;
  }
  return r;
}

class CountedSockets : public Framing {
protected:
  CountedSockets() {
    plat::SocketTable t = plat::BsdSocketTable();
    t.closesocket = CountingClose;
    t.connect = CountingConnect;
    plat::LoadSocketLibrary(&t);
    g_closes = g_connects = 0;
    g_interrupt_connect = false;
  }
};

TEST_F(CountedSockets, DisconnectClosesOnceForEverySharer) {
  CServerConnection c(context);
  Connect(c);
  CServerConnection copy(c);
  c.Disconnect();
  c.Disconnect();
  copy.Disconnect();
  EXPECT_EQ(g_closes, 1);
  EXPECT_EQ(copy.Socket(), plat::INVALID_SOCKET);
}

TEST_F(CountedSockets, ACopyAfterDisconnectCannotReachANewServerOnTheReusedNumber) {
  CServerConnection c(context);
  Connect(c);
  CServerConnection copy(c);
  const plat::SOCKET old = c.Socket();
  // Another connection, made and accepted before the old number is free,
  // so no socket the servers open on their threads can take that number.
  FakeServer other;
  const int raw = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(raw, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(other.port());
  ASSERT_EQ(::connect(raw, reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
  ASSERT_TRUE(kivtest::wait_until([&] { return other.Connections() == 1; }, std::chrono::seconds(10)));
  c.Disconnect();
  // It now holds the old descriptor number, as the system would hand it
  // out again.
  ASSERT_EQ(::dup2(raw, int(old)), int(old));
  ::close(raw);
  copy.m_Buffer[4] = 1;
  EXPECT_EQ(copy.SendRequest(16), -1);
  EXPECT_EQ(copy.GetControllerList(), -2);
  ::close(int(old));
  EXPECT_EQ(other.RequestCount(), 0u);
}

TEST_F(CountedSockets, AnInterruptedConnectIsCompletedNotReissued) {
  g_interrupt_connect = true;
  CServerConnection c(context);
  Connect(c);
  EXPECT_EQ(g_connects, 1);
  EXPECT_EQ(c.GetControllerList(), 0) << "an empty list";
  EXPECT_EQ(fake.RequestCount(), 1u);
}

TEST_F(CountedSockets, AFailedConnectReleasesItsSocket) {
  context.data_port = kivtest::free_loopback_port();
  CServerConnection c(context);
  EXPECT_EQ(c.Connect(context.current_server_address), -1);
  EXPECT_EQ(g_closes, 1);
  EXPECT_EQ(c.Socket(), plat::INVALID_SOCKET);
}

TEST_F(Framing, ALoginThatCannotConnectMarksTheServerOffline) {
  context.data_port = kivtest::free_loopback_port();
  CServerConnection c(context);
  boxes.ExpectBox(san::texts::kConnectError, plat::IDOK);
  EXPECT_EQ(c.Login("kivroot", "secret", 3), -2);
  EXPECT_EQ(offline_marks, 1);
  EXPECT_EQ(boxes.WaitCursorDepth(), 0);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].icon, plat::BoxIcon::Error);
}

TEST_F(Framing, TwoThreadsOnOneSocketNeverInterleave) {
  // The fake answers a device-information request with the address it
  // asked for; a reply that belongs to the other thread would show.
  fake.Respond([](const Bytes &request) {
    Bytes r = FakeServer::ReplyTo(request, 112);
    r[16] = request[10];
    return FakeServer::One(r);
  });
  CServerConnection c(context);
  Connect(c);
  std::atomic<int> wrong{0};
  auto worker = [&](uint8_t target) {
    CServerConnection mine(c);
    for (int i = 0; i < 200; ++i)
      if (mine.GetPhysDeviceInfo(0, 0, target, 0) != 0 || mine.m_Buffer[16] != target) ++wrong;
  };
  std::thread a(worker, 1), b(worker, 2);
  a.join();
  b.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(fake.RequestCount(), 400u);
  EXPECT_EQ(fake.Connections(), 1);
}

} // namespace
} // namespace linktest
