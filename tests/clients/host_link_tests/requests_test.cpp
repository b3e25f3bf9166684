// The client requests' reply checks, against the scripted fake.
#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"
#include "tests/clients/host_link_tests/fake_fixture.h"

namespace hostlink {
namespace {

// Scripts the server's replies and checks how the client's request methods judge them and which
// bytes they send. Most tests build a reply with ReplyTo at a chosen length, patch its count,
// error or status bytes and then call a method on c, which returns 0 for a reply it accepts and -2
// for one it refuses. The others read the sent requests back through Last or fake.Requests.
class RequestChecks : public FakeLink {};

// List replies pass only at their exact length: header (16 or 112) plus 4
// bytes per entry that byte 8 counts.
TEST_F(RequestChecks, ListRepliesMustMatchTheirCount) {
  struct Case {
    bool server_info;
    uint8_t announced;
    size_t entries_sent;
    int expected;
  };
  // Too long fails like too short: server info announcing 3 entries needs 112 + 12 = 124 bytes, so
  // 2 entries (120 bytes) give -2, and so does 1 entry behind a count of 0.
  for (const Case k : {Case{true, 3, 3, 0}, Case{true, 3, 2, -2}, Case{true, 0, 1, -2}, Case{false, 2, 2, 0},
                       Case{false, 2, 3, -2}}) {
    SCOPED_TRACE(testing::Message() << k.server_info << " " << int(k.announced) << " " << k.entries_sent);
    const size_t head = k.server_info ? 112 : 16;
    Reply([&](const Bytes &request) {
      Bytes r = FakeServer::ReplyTo(request, head + 4 * k.entries_sent);
      r[8] = k.announced;
      return r;
    });
    EXPECT_EQ(k.server_info ? c.GetServerInfo() : c.GetControllerList(), k.expected);
  }
}

TEST_F(RequestChecks, TheServerTextStaysWithinItsField) {
  Reply([](const Bytes &request) {
    Bytes r = FakeServer::ReplyTo(request, 112);
    std::fill(r.begin() + 16, r.end(), 'x'); // no terminator
    // With a count of 0 the 112 bytes are the exact length, so the reply is accepted and its text
    // fills all 96 bytes from 16 to 111.
    r[8] = 0;
    return r;
  });
  ASSERT_EQ(c.GetServerInfo(), 0);
  EXPECT_EQ(c.ServerDescription(), std::string(96, 'x'));
}

TEST_F(RequestChecks, ChecksByRequest) {
  struct Case {
    const char *name;
    std::function<int()> call;
    size_t reply_length;
    uint16_t status;
    uint8_t error;
    int expected;
  };
  // A nonzero status is not refused everywhere: 0xF0BE still gives 0 for both rebuild calls, while
  // GetBadblockCount turns 0xF0D0 into -2 and GetPhysDeviceInfo fails on error byte 3 alone.
  const Case cases[] = {
      // The rebuild status is judged by code and length alone.
      {"GetRebuildStatus refused", [&] { return c.GetRebuildStatus(0, 0); }, 32, 0xF0BE, 0, 0},
      {"GetRebuildStatus short", [&] { return c.GetRebuildStatus(0, 0); }, 16, 0, 0, -2},
      {"CancelRebuild refused", [&] { return c.CancelRebuild(0, 0, 1); }, 16, 0xF0BE, 0, 0},
      {"GetControllerInfoNew", [&] { return c.GetControllerInfoNew(0); }, 256, 0, 0, 0},
      {"GetControllerInfoNew short", [&] { return c.GetControllerInfoNew(0); }, 255, 0, 0, -2},
      {"GetPhysDeviceInfo refused", [&] { return c.GetPhysDeviceInfo(0, 0, 0, 0); }, 112, 0, 3, -2},
      {"GetDriverVersion", [&] { return c.GetDriverVersion(); }, 28, 0, 0, 0},
      {"GetCtlPhysDevStats", [&] { return c.GetCtlPhysDevStats(0); }, 88, 0, 0, 0},
      {"SendSimpleRequest any length", [&] { return c.SendSimpleRequest(0, 1, 18); }, 40, 0, 0, 0},
      {"GetBadblockCount refused", [&] { return c.GetBadblockCount(); }, 20, 0xF0D0, 0, -2},
  };
  for (const Case &k : cases) {
    Reply([&](const Bytes &request) {
      Bytes r = FakeServer::ReplyTo(request, k.reply_length);
      proto::put_u16le(&r[12], k.status);
      r[7] = k.error;
      return r;
    });
    EXPECT_EQ(k.call(), k.expected) << k.name;
  }
}

TEST_F(RequestChecks, RecordingRequestsKeepTheServersReason) {
  Reply([](const Bytes &request) {
    Bytes r = FakeServer::ReplyTo(request, 16);
    r[7] = 5;
    return r;
  });
  EXPECT_EQ(c.MakePhysDevOnline(0, 0, 1), -2);
  EXPECT_EQ(c.m_LastServerError, 5u);
  fake.Respond(FakeServer::Echo);
  EXPECT_EQ(c.MakePhysDevOnline(0, 0, 1), 0);
  EXPECT_EQ(c.m_LastServerError, 0u);
}

TEST_F(RequestChecks, ARebuildTakesTheDriveOfflineFirstEvenWhenThatFails) {
  fake.Respond([](const Bytes &request) {
    Bytes r = FakeServer::ReplyTo(request, 16);
    // Only the offline request is refused, so the 0 from DoRebuild shows that its result comes
    // from the rebuild request.
    if (request[4] == proto::KIVS_MAKE_PHYS_DEV_OFFLINE) proto::put_u16le(&r[12], 0xF0C1);
    return FakeServer::One(r);
  });
  EXPECT_EQ(c.DoRebuild(2, 1, 3), 0);
  const auto requests = fake.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0][4], proto::KIVS_MAKE_PHYS_DEV_OFFLINE);
  EXPECT_EQ(requests[1][4], proto::KIVS_DO_REBUILD);
  EXPECT_EQ(Bytes(requests[1].begin() + 8, requests[1].begin() + 12), (Bytes{2, 1, 3, 0}));
}

TEST_F(RequestChecks, AnOfflineDriveIsFollowedByASystemDeviceScan) {
  EXPECT_EQ(c.MakePhysDevOffline(0, 0, 1), 0);
  const auto requests = fake.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1][4], proto::KIVS_SCAN_SYSDEVS);
}

// What goes out: the header's address bytes (a byte the request leaves
// keeps what the buffer held) and the fields behind it.
TEST_F(RequestChecks, RequestsAsSent) {
  // A request shorter than the range gives an empty result, which fails the comparison instead of
  // reading past the end.
  auto sent = [&](size_t from, size_t to) {
    const Bytes r = Last();
    return to <= r.size() ? Bytes(r.begin() + ptrdiff_t(from), r.begin() + ptrdiff_t(to)) : Bytes();
  };
  // Marker values show which address bytes a request writes: GetServerInfo leaves byte 8 at 0x77
  // but sends 9 and 10 as 0, so those two are seeded again for the next call.
  c.m_Buffer[8] = 0x77;
  c.m_Buffer[9] = 0x66;
  c.m_Buffer[10] = 0x55;
  c.GetServerInfo();
  EXPECT_EQ(sent(4, 12), (Bytes{49, 0, 0, 0, 0x77, 0, 0, 0}));
  c.m_Buffer[9] = 0x66;
  c.m_Buffer[10] = 0x55;
  c.GetLogDeviceInfo(1, 7);
  EXPECT_EQ(sent(8, 12), (Bytes{1, 0x66, 0x55, 7}));
  c.m_NewInterface = 1;
  c.DoConsistencyCheck(1, 3, true);
  EXPECT_EQ(sent(4, 12), (Bytes{14, 1, 0, 0, 1, 0, 0, 0x83})) << "a restore asked for by bit 7";
  c.GetBadblockInfo(0x01020304);
  EXPECT_EQ(sent(16, 32), (Bytes{4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  c.GetReqsenseInfo(9);
  EXPECT_EQ(Last().size(), 48u);
  c.SendHbaCmd(2);
  EXPECT_EQ(sent(17, 32), (Bytes{1, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0}));
  c.SendHbaCmdWithData(2);
  EXPECT_EQ(Last().size(), 1056u);
  // Bytes 17 and 19 set the two forms apart: 1 and 0 without data, 2 and 1 with it.
  EXPECT_EQ(sent(17, 20), (Bytes{2, 3, 1}));
}

TEST_F(RequestChecks, AnOldInterfaceRestoreGoesAsOpcode30) {
  Reply([](const Bytes &request) { return FakeServer::ReplyTo(request, 32); });
  c.m_NewInterface = 0;
  EXPECT_EQ(c.DoConsistencyCheck(1, 3, true), 0);
  const Bytes r = Last();
  EXPECT_EQ(r[4], proto::KIVS_QRC_CMD);
  EXPECT_EQ(r[24], 30);
  // The restore flag is bit 7 here too, 3 + 128 = 131, and goes out both in the command and in the
  // header's byte 11.
  EXPECT_EQ(r[30], 3 + 128);
  EXPECT_EQ(r[11], 3 + 128);
}

} // namespace
} // namespace hostlink
