// The connection's framing and its socket against the scripted fake: reply
// assembly and its bounds, the server going away or resetting, and copies
// that share the socket.
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iterator>
#include <unistd.h>

#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"
#include "tests/clients/host_link_tests/fake_fixture.h"
#include "tests/support/ports.h"
#include "tests/support/process.h"

namespace hostlink {
namespace {

using host::CServerConnection;

class Framing : public FakeLink {};

TEST_F(Framing, RepliesInPiecesAreAssembledUpToTheirLength) {
  fake.Respond([](const Bytes &request) {
    Bytes r = FakeServer::ReplyTo(request, 24);
    r[8] = 2;
    return Answer{{Bytes(r.begin(), r.begin() + 10), Bytes(r.begin() + 10, r.end())}};
  });
  EXPECT_EQ(c.GetControllerList(), 0);
  EXPECT_EQ(c.m_Buffer[8], 2);
}

TEST_F(Framing, AReplySentTwiceIsNotTakenForTheNextControllersReport) {
  // Each controller's report names it at byte 8 and in its text; the
  // first one comes twice, the second copy ahead of the next answer.
  auto report = [](const Bytes &request, uint8_t controller) {
    Bytes r = FakeServer::ReplyTo(request, 256);
    r[8] = controller;
    r[16] = uint8_t('A' + controller);
    return r;
  };
  Bytes first_request(16, 0);
  first_request[4] = proto::KIVS_GET_CONTROLLER_INFO_NEW;
  const Bytes first = report(first_request, 0);
  fake.Queue(FakeServer::One(first));
  fake.Respond([&](const Bytes &request) { return Answer{{first, report(request, request[8])}}; });
  ASSERT_EQ(c.GetControllerInfoNew(0), 0);
  EXPECT_EQ(c.m_Buffer[16], 'A');
  EXPECT_EQ(c.GetControllerInfoNew(1), -2);
  EXPECT_NE(c.m_Buffer[16], 'A') << "controller 1 shown with controller 0's report";
  EXPECT_EQ(c.Socket(), plat::INVALID_SOCKET);
}

// A length word outside 16..8192, or more bytes than it announced: the
// stream is out of step, so the connection drops it.
TEST_F(Framing, BadLengthWordsDisconnect) {
  struct Case {
    uint32_t length_word;
    size_t sent;
  };
  for (const Case k : {Case{15, 16}, Case{8193, 16}, Case{16, 20}}) {
    SCOPED_TRACE(k.length_word);
    ASSERT_EQ(c.Connect(app.GetCurrentServerAddress()), 0);
    fake.Respond([k](const Bytes &request) {
      Bytes r = FakeServer::ReplyTo(request, k.sent);
      proto::put_u32le(r.data(), k.length_word);
      return FakeServer::One(r);
    });
    c.m_Buffer[4] = proto::KIVS_SCAN_DEVICES;
    ASSERT_EQ(c.SendRequest(16), 16);
    EXPECT_EQ(c.ReceiveReply(), -2);
    EXPECT_EQ(c.Socket(), plat::INVALID_SOCKET);
  }
}

TEST_F(Framing, AClosedOrResetConnection) {
  fake.Queue(Answer{{}, true, false});
  c.m_Buffer[4] = proto::KIVS_SCAN_DEVICES;
  ASSERT_EQ(c.SendRequest(16), 16);
  EXPECT_EQ(c.ReceiveReply(), 0);
  ASSERT_EQ(c.Connect(app.GetCurrentServerAddress()), 0);
  fake.Queue(FakeServer::Reset());
  ASSERT_EQ(c.SendRequest(16), 16);
  EXPECT_EQ(c.ReceiveReply(), -3);
  // A send on the reset connection fails the same way.
  EXPECT_EQ(c.SendRequest(16), -3);
  c.Disconnect();
  EXPECT_EQ(c.SendRequest(16), -1) << "no socket";
  EXPECT_EQ(c.SendRequest(8193), -1) << "beyond the buffer";
}

// After a reset the client requests fail; none signs on again.
TEST_F(Framing, AfterAResetEveryRequestFailsWithoutSigningOn) {
  Remember("kivroot", "secret");
  fake.Queue(FakeServer::Reset());
  EXPECT_EQ(c.ScanDevices(), -2);
  const std::function<int()> calls[] = {
      [&] { return c.GetServerInfo(); },
      [&] { return c.GetControllerList(); },
      [&] { return c.GetControllerInfoNew(0); },
      [&] { return c.GetPhysDeviceInfo(0, 0, 0, 0); },
      [&] { return c.GetLogDeviceInfo(0, 0); },
      [&] { return c.SendSimpleRequest(0, 0, 18); },
      [&] { return c.DoRebuild(0, 0, 1); },
      [&] { return c.CancelRebuild(0, 0, 1); },
      [&] { return c.DoConsistencyCheck(0, 0, false); },
      [&] { return c.CancelConsistencyCheck(0, 0); },
      [&] { return c.MakePhysDevOffline(0, 0, 1); },
      [&] { return c.MakePhysDevOnline(0, 0, 1); },
      [&] { return c.MakePhysDevHotspare(0, 0, 1); },
      [&] { return c.GetRebuildStatus(0, 0); },
      [&] { return c.SendHbaCmdWithData(0); },
      [&] { return c.SendHbaCmd(0); },
      [&] { return c.ReadControllerParameterBlock(0); },
      [&] { return c.GetDriverVersion(); },
      [&] { return c.ResetPhysDevErrors(0, 0, 0, 0); },
      [&] { return c.ScanSysDevs(); },
      [&] { return c.GetCtlPhysDevStats(0); },
      [&] { return c.GetBadblockCount(); },
      [&] { return c.GetBadblockInfo(0); },
      [&] { return c.GetReqsenseCount(); },
      [&] { return c.GetReqsenseInfo(0); },
  };
  for (size_t i = 0; i < std::size(calls); ++i) EXPECT_EQ(calls[i](), -2) << i;
  EXPECT_EQ(fake.Connections(), 1);
  EXPECT_EQ(fake.RequestCount(), 1u);
}

// A socket table whose close is counted.
std::atomic<int> g_closes{0};
int CountingClose(plat::SOCKET s) {
  ++g_closes;
  return plat::BsdSocketTable().closesocket(s);
}

TEST_F(Framing, CopiesShareTheSocketUntilOneDisconnects) {
  plat::SocketTable t = plat::BsdSocketTable();
  t.closesocket = CountingClose;
  plat::LoadSocketLibrary(&t);
  c.Disconnect();
  // This connection goes to a listener the test accepts from once. A blocked
  // accept takes the lowest free descriptor number before any peer comes, so
  // the fake's accept loop, serving it, would take the number freed below
  // while the test puts the other connection there.
  uint16_t port = 0;
  const int listener = kivtest::listen_loopback(port);
  ASSERT_GE(listener, 0);
  app.m_DataPort = port;
  ASSERT_EQ(c.Connect(app.GetCurrentServerAddress()), 0);
  const int served = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(served, 0);
  g_closes = 0;
  CServerConnection copy(c);
  EXPECT_EQ(copy.Socket(), c.Socket());
  const plat::SOCKET old = c.Socket();
  // Another connection holds the old descriptor number once it is free, as
  // the system would hand it out again.
  FakeServer other;
  const int raw = kivtest::connect_loopback(other.port());
  ASSERT_GE(raw, 0);
  ASSERT_TRUE(kivtest::wait_until([&] { return other.Connections() == 1; }, std::chrono::seconds(10)));
  c.Disconnect();
  c.Disconnect();
  EXPECT_EQ(g_closes, 1) << "closed once";
  ASSERT_EQ(::dup2(raw, int(old)), int(old)) << std::strerror(errno);
  ::close(raw);
  EXPECT_EQ(copy.Socket(), plat::INVALID_SOCKET);
  copy.m_Buffer[4] = proto::KIVS_SCAN_DEVICES;
  EXPECT_EQ(copy.SendRequest(16), -1);
  EXPECT_EQ(copy.ScanDevices(), -2);
  ::close(int(old));
  EXPECT_EQ(other.RequestCount(), 0u);
  ::close(served);
  ::close(listener);
}

// A status dialog's copy: the socket, the controller's description and
// the configuration tables; not the lock, the capability flags, the group
// map or a quiet flag.
TEST_F(Framing, ACopyTakesTheDescriptionButNotTheLock) {
  static const uint16_t sizes[] = {8, 16};
  c.m_FirmwareNumber = 0x700;
  c.m_ConfigKind = host::kConfigNew;
  c.m_NewInterface = 1;
  c.m_MaxLogicalDrives = 64;
  c.m_DiskArrayCount = 2;
  c.m_DiskArrays[1].index = 1;
  c.m_HotSpareCount = 1;
  c.m_HotSpares[0].m_Device = 0xC010;
  c.m_StripeSizes = sizes;
  c.m_StripeSizeCount = 2;
  c.m_CapabilityFlags = 0x20;
  c.m_NewerThan609 = 1;
  c.m_LockSupported = c.m_LockHeld = 1;
  c.m_LockId = 7;
  c.m_DeviceGroupMap[3] = 1;
  c.m_Quiet = 1;
  const CServerConnection copy(c);
  EXPECT_EQ(copy.Socket(), c.Socket());
  EXPECT_EQ(copy.m_FirmwareNumber, 0x700u);
  EXPECT_EQ(copy.m_ConfigKind, host::kConfigNew);
  EXPECT_EQ(copy.m_NewInterface, 1u);
  EXPECT_EQ(copy.m_MaxLogicalDrives, 64u);
  EXPECT_EQ(copy.m_DiskArrayCount, 2u);
  EXPECT_EQ(copy.m_DiskArrays[1].index, 1);
  EXPECT_EQ(copy.m_HotSpares[0].m_Device, 0xC010u);
  EXPECT_EQ(copy.m_StripeSizeCount, 2u);
  EXPECT_EQ(copy.m_StripeSizes, nullptr);
  EXPECT_EQ(copy.m_CapabilityFlags, 0u);
  EXPECT_EQ(copy.m_NewerThan609, 0u);
  EXPECT_EQ(copy.m_LockSupported + copy.m_LockHeld + copy.m_LockId, 0u);
  EXPECT_EQ(copy.m_DeviceGroupMap[3], 0);
  EXPECT_EQ(copy.m_Quiet, 0u);
}

} // namespace
} // namespace hostlink
