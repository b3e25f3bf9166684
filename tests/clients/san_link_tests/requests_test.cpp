// The request wrappers' bytes and checks, against the scripted fake for
// the replies kivserv never sends (error bytes, wrong codes).
#include "protocol/bytes.h"
#include "tests/clients/support/fake_server.h"
#include "tests/clients/san_link_tests/link_fixture.h"

namespace linktest {
using clienttest::Answer;
using clienttest::Bytes;
using clienttest::FakeServer;
namespace {

using san::CServerConnection;

// Calls the request wrappers of a client connection against a scripted server and looks at both
// directions of the exchange. The constructor connects link to fake. A test then either reads back
// the bytes the fake recorded, or scripts a reply with a chosen length, status and error byte and
// checks the wrapper's result and m_LastServerError. A scripted responder stays in force until the
// next Respond or Answer, so one script can serve several calls.
class Requests : public LinkTest {
protected:
  // The members are already built when this body runs, so the fake's port is known and can go into
  // the context before Connect needs it.
  Requests() {
    context.data_port = fake.port();
    EXPECT_EQ(link.Connect(context.current_server_address), 0);
  }
  // Replies of the given length, with status and error byte.
  void Answer(size_t length, uint16_t status = 0, uint8_t error = 0) {
    // Captured by copy, because the fake runs the lambda after Answer has returned. The reply
    // starts as a matching one and is then patched, so length must be at least 14 to hold the
    // status at bytes 12-13.
    fake.Respond([=](const Bytes &request) {
      Bytes r = FakeServer::ReplyTo(request, length);
      proto::put_u16le(&r[12], status);
      r[7] = error;
      return FakeServer::One(r);
    });
  }
  // Needs at least one recorded request, since back() on an empty list is undefined.
  Bytes Last() const { return fake.Requests().back(); }

  // Declared before link, so link is destroyed first, while the fake still exists.
  FakeServer fake;
  CServerConnection link{context};
};

// Only what was sent counts here, so the wrappers' results are dropped. In the first two rows the
// restore flag is bit 7 of byte 11: drive 3 goes out as 3, or as 0x83 with restore.
TEST_F(Requests, HeaderBytesOfEachRequest) {
  struct Case {
    const char *name;
    std::function<int(CServerConnection &)> call;
    size_t length;
    std::array<uint8_t, 5> header; // command, bytes 8-11
  } cases[] = {
      {"DoConsistencyCheck restore", [](CServerConnection &c) { return c.DoConsistencyCheck(1, 3, true); }, 16, {14, 1, 0, 0, 0x83}},
      {"DoConsistencyCheck", [](CServerConnection &c) { return c.DoConsistencyCheck(1, 3, false); }, 16, {14, 1, 0, 0, 3}},
      {"MakePhysDevOnline", [](CServerConnection &c) { return c.MakePhysDevOnline(1, 2, 3); }, 16, {8, 1, 2, 3, 0}},
      {"GetPhysDeviceInfo", [](CServerConnection &c) { return c.GetPhysDeviceInfo(1, 2, 3, 4); }, 16, {3, 1, 2, 3, 4}},
      {"GetLogDeviceStats", [](CServerConnection &c) { return c.GetLogDeviceStats(1, 5); }, 16, {6, 1, 0, 0, 5}},
      {"GetRebuildStatus", [](CServerConnection &c) { return c.GetRebuildStatus(1, 6); }, 16, {13, 1, 0, 0, 6}},
      {"SendSimpleRequest", [](CServerConnection &c) { return c.SendSimpleRequest(1, 7, 37); }, 16, {37, 1, 0, 0, 7}},
      {"GetChanPhysdevStats", [](CServerConnection &c) { return c.GetChanPhysdevStats(1, 2); }, 16, {36, 1, 2, 0, 0}},
      {"ScanSysDevs", [](CServerConnection &c) { return c.ScanSysDevs(); }, 16, {40, 0, 0, 0, 0}},
      {"GetDriverVersion", [](CServerConnection &c) { return c.GetDriverVersion(); }, 16, {22, 0, 0, 0, 0}},
      {"SetRebuildRate", [](CServerConnection &c) { return c.SetRebuildRate(1, 50); }, 32, {19, 1, 0, 0, 0}},
      {"GetBadblockInfo", [](CServerConnection &c) { return c.GetBadblockInfo(9); }, 32, {43, 0xEE, 0xEE, 0xEE, 0xEE}},
      {"GetReqsenseInfo", [](CServerConnection &c) { return c.GetReqsenseInfo(9); }, 48, {45, 0xEE, 0xEE, 0xEE, 0xEE}},
      {"SendHbaCmd", [](CServerConnection &c) { return c.SendHbaCmd(1); }, 32, {41, 1, 0, 0, 0}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    // The filler shows which bytes a wrapper writes. A zero in the table must have been stored by
    // the wrapper, while the 0xEE rows are wrappers that leave bytes 8-11 untouched.
    link.m_Buffer.fill(0xEE);
    link.m_NewInterface = 1;
    k.call(link);
    const Bytes r = Last();
    // Stops the test on a wrong size, as the checks below index into the request.
    ASSERT_EQ(r.size(), k.length);
    // The length word counts the whole request, its own four bytes included.
    EXPECT_EQ(proto::get_u32le(&r[0]), k.length);
    EXPECT_EQ(r[4], k.header[0]);
    EXPECT_EQ(r[5], 1) << "FSI mode rides on every request";
    EXPECT_EQ(r[6], 0);
    EXPECT_EQ(r[7], 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r[8 + i], k.header[1 + i]) << "byte " << 8 + i;
    EXPECT_EQ(proto::get_u16le(&r[12]), 0);
  }
  // Arguments that do not fit the header follow from byte 16 as little-endian words: 0x01020304
  // travels as 04 03 02 01.
  link.SetRebuildRate(0, 50);
  EXPECT_EQ(proto::get_u32le(&Last()[16]), 50u);
  link.GetBadblockInfo(0x01020304);
  EXPECT_EQ(proto::get_u32le(&Last()[16]), 0x01020304u);
  link.SendHbaCmd(0);
  EXPECT_EQ(Last()[17], 1);
  EXPECT_EQ(Last()[18], 3);
  EXPECT_EQ(proto::get_u32le(&Last()[28]), 1024u);
}

TEST_F(Requests, TheServersErrorForTheCallerToShow) {
  // The status word wins over the error byte: 0xF080 with error 5 notes 0xF080, and 5 is noted
  // only when the status is 0. Either one alone makes the result -2.
  struct Case {
    uint16_t status;
    uint8_t error;
    int result, noted;
  } cases[] = {{0, 0, 0, 0}, {0xF080, 5, -2, 0xF080}, {0, 5, -2, 5}, {0xF095, 0, -2, 0xF095}};
  for (const Case &k : cases) {
    Answer(16, k.status, k.error);
    EXPECT_EQ(link.MakePhysDevOnline(0, 0, 1), k.result);
    EXPECT_EQ(link.m_LastServerError, k.noted);
    EXPECT_EQ(link.MakePhysDevHotspare(0, 0, 1), k.result);
    EXPECT_EQ(link.m_LastServerError, k.noted);
  }
}

TEST_F(Requests, ChecksOfCodeStatusAndLength) {
  // Status-less checks take a refusal of the right length.
  Answer(32, 0xF220);
  // The same refused 32-byte reply passes here and fails in the next call, so the two wrappers
  // differ in their check, not in the reply.
  EXPECT_EQ(link.GetRebuildStatus(0, 0), 0);
  EXPECT_EQ(link.SendSimpleRequest(0, 0, 39), -2) << "a status is a failure here";
  Answer(16, 0, 3);
  EXPECT_EQ(link.CancelRebuild(0, 0, 0), 0);
  EXPECT_EQ(link.ScanDevices(), -2) << "an error byte is a failure here";
  // A wrong code fails everywhere.
  fake.Respond([](const Bytes &request) {
    // Everything but the code fits a 32-byte answer, so the code alone decides the results below.
    Bytes r = FakeServer::ReplyTo(request, 32);
    r[4] = 166; // 38's reply
    return FakeServer::One(r);
  });
  EXPECT_EQ(link.SendSimpleRequest(0, 0, 39), -2);
  // The link is out of step after another command's reply: closed.
  EXPECT_EQ(link.Socket(), plat::INVALID_SOCKET);
  // The wrong code closed the socket, so the next request needs a new connection.
  ASSERT_EQ(link.Connect(context.current_server_address), 0);
  // Code 166 is right for command 38, so the unchanged script now succeeds.
  EXPECT_EQ(link.SendSimpleRequest(0, 0, 38), 0);
  // This wrapper let a status pass above, but it still refuses a code that is not its own.
  EXPECT_EQ(link.GetRebuildStatus(0, 0), -2);
}

TEST_F(Requests, ARebuildIsSentEvenWhenMarkingOfflineFails) {
  fake.Respond([](const Bytes &request) {
    Bytes r = FakeServer::ReplyTo(request, 16);
    // Only command 7, the offline request, is refused; the rebuild command 16 gets a good reply.
    if (request[4] == 7) proto::put_u16le(&r[12], 0xF102);
    return FakeServer::One(r);
  });
  EXPECT_EQ(link.DoRebuild(0, 1, 2), 0);
  // Exactly two requests, and a guard for the indexing below.
  ASSERT_EQ(fake.RequestCount(), 2u);
  EXPECT_EQ(fake.Requests()[0][4], 7);
  EXPECT_EQ(fake.Requests()[1][4], 16);
  EXPECT_EQ(fake.Requests()[1][10], 2);
  // A device marked offline is followed by a scan of the system devices.
  fake.Respond(FakeServer::Echo);
  EXPECT_EQ(link.MakePhysDevOffline(0, 1, 2), 0);
  // 40 is the command ScanSysDevs sends in the header table.
  EXPECT_EQ(fake.Requests().back()[4], 40);
}

} // namespace
} // namespace linktest
