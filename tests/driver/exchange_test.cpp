// Request, acknowledgement and reply; the records the dispatcher answers itself.
#include <ctime>

#include "daemon_test_util.h"
#include "protocol/qrc_records.h"
#include "protocol/status.h"

using namespace drvtest;
using namespace kivtest;
namespace st = proto::status;

namespace {

// One daemon serves the whole suite, while each test gets its own connection. Settings that a test
// changes in the daemon therefore stay in force for the tests after it.
class DaemonExchange : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    daemon = new DriverDaemon;
    ASSERT_TRUE(daemon->start()) << daemon->describe();
  }
  static void TearDownTestSuite() {
    EXPECT_EQ(daemon->stop(), 0);
    delete daemon;
  }
  void SetUp() override { ASSERT_GE(conn.fd, 0); }
  static DriverDaemon *daemon;
  // Connects while the fixture is being constructed, which needs the daemon already started by
  // SetUpTestSuite; SetUp then only checks the result.
  Conn conn{daemon->port()};
};
DriverDaemon *DaemonExchange::daemon = nullptr;

} // namespace

TEST_F(DaemonExchange, EmptyPayloadGetsAckAndBareReply) {
  auto x = must_exchange(conn.fd, proto::QRCIOC_GET_DRIVER_VERSION, {});
  auto ack = proto::encode_ioctl_header(x.ack);
  // The 16 bytes not listed are zero, so the acknowledgement carries neither the request's code
  // nor a size.
  const uint8_t want_ack[20] = {'K', 'I', 'V', 0x01};
  EXPECT_EQ(0, memcmp(ack.data(), want_ack, 20));
  EXPECT_EQ(x.reply.header.flags, 0x02);
  EXPECT_EQ(x.reply.header.cmd, proto::QRCIOC_GET_DRIVER_VERSION);
  EXPECT_EQ(x.reply.header.msgSize, 0u);
  EXPECT_TRUE(x.reply.payload.empty());
}

TEST_F(DaemonExchange, BackToBackRequestsAreAnsweredInOrder) {
  auto h1 = proto::make_request_header(proto::QRCIOC_GET_DRIVER_VERSION, 16);
  auto h2 = proto::make_request_header(proto::QRCIOC_GETSYSTIME, 32);
  h2.spare = 0x55AA; // left as received
  Bytes frames(20 + 16 + 20 + 32, 0);
  proto::encode_ioctl_header(h1, std::span<uint8_t>(frames).first(20));
  proto::encode_ioctl_header(h2, std::span<uint8_t>(frames).subspan(36, 20));
  // Both frames go out in one write of 88 bytes: headers at 0 and 36, payloads at 20 and 56. The
  // daemon has to split them by msgSize, and must not drop the second while serving the first.
  ASSERT_EQ(write(conn.fd, frames.data(), frames.size()), ssize_t(frames.size()));
  // Acknowledgements have code 0, so each request yields a 0 followed by its own code.
  uint32_t order[] = {0, proto::QRCIOC_GET_DRIVER_VERSION, 0, proto::QRCIOC_GETSYSTIME};
  for (int i = 0; i < 4; ++i) {
    auto m = read_message(conn.fd);
    ASSERT_TRUE(m) << i;
    EXPECT_EQ(m->header.is_ack(), i % 2 == 0) << i;
    EXPECT_EQ(m->header.cmd, order[i]) << i;
    if (i == 3) {
      EXPECT_EQ(m->header.spare, 0x55AAu);
    }
  }
}

TEST_F(DaemonExchange, BadSyncIsStillAnswered) {
  auto h = proto::make_request_header(proto::QRCIOC_GET_DRIVER_VERSION, 16);
  h.sync = {'X', 'Y', 'Z'};
  ASSERT_TRUE(send_frame(conn.fd, h, Bytes(16, 0)));
  auto ack = read_message(conn.fd);
  ASSERT_TRUE(ack && ack->header.is_ack());
  auto reply = read_message(conn.fd);
  ASSERT_TRUE(reply);
  // The reply repeats the sync bytes it was sent instead of correcting them, and the 5 at payload
  // byte 4 shows that the version record was still filled in.
  EXPECT_EQ(reply->header.sync, (std::array<uint8_t, 3>{'X', 'Y', 'Z'}));
  EXPECT_TRUE(reply->header.is_reply());
  EXPECT_EQ(reply->payload.at(4), 5);
  EXPECT_TRUE(daemon->wait_for_log("WARNING: IOCTL header doesn't check out."));
}

TEST_F(DaemonExchange, DriverVersionIsByteExact) {
  // The 0xEE fill makes a byte the daemon fails to write show up in the comparison, including
  // those expected to be 0.
  Bytes rec(16, 0xEE);
  auto x = must_exchange(conn.fd, proto::QRCIOC_GET_DRIVER_VERSION, rec);
  const Bytes want = {0, 0, 0, 0, 5, 0, 0x20, 0, 3, 28, 20, 2, 12, 0, 17, 0};
  EXPECT_EQ(x.reply.payload, want);
  EXPECT_EQ(x.reply.header.status, 0u);
}

TEST_F(DaemonExchange, TimeRecord) {
  for (uint32_t code : {proto::QRCIOC_GETSYSTIME, proto::QRCIOC_STARTHWCLK}) {
    // The clock may move on during the exchange, so the reply is held between two readings, not
    // compared with one.
    uint32_t before = uint32_t(time(nullptr));
    auto x = must_exchange(conn.fd, code, Bytes(32, 0xEE));
    uint32_t after = uint32_t(time(nullptr));
    proto::TimeRecord t;
    ASSERT_TRUE(proto::decode_fields(std::span<const uint8_t>(x.reply.payload), t));
    EXPECT_GE(t.seconds, before);
    EXPECT_LE(t.seconds, after);
    // The product is taken in 64 bits and cut to 32, as the field wraps: 1,700,000,000 seconds
    // give 170,000,000,000, stored as 2,496,275,456.
    EXPECT_EQ(t.hundredths, uint32_t(uint64_t(t.seconds) * 100));
    EXPECT_EQ(t.status, 0u);
    for (size_t i = 12; i < 32; ++i) EXPECT_EQ(x.reply.payload[i], 0) << i;
  }
}

TEST_F(DaemonExchange, SystemInformationIsTheGlobalArea) {
  auto x = must_exchange(conn.fd, proto::QRCIOC_GETSYSINFO, Bytes(256, 0xEE));
  // All 256 bytes are compared, so this has to run before OsParametersAreCutTo32, which leaves
  // values from byte 130 on in the shared daemon.
  Bytes want(256, 0);
  memcpy(&want[80], " 5.00-12", 8);
  memcpy(&want[96], "Mar 28, 2002", 12);
  want[115] = 7; // tka_TimerInterval at start-up (no test here changes it)
  EXPECT_EQ(x.reply.payload, want);
}

TEST_F(DaemonExchange, OsParametersAreCutTo32) {
  struct Case { uint8_t channels, targets; uint8_t want_channels, want_targets; };
  // Each value is cut on its own: 40 channels become 32 while 7 targets stay, and 32 itself passes
  // unchanged.
  const Case cases[] = {{40, 7, 32, 7}, {32, 33, 32, 32}, {3, 255, 3, 32}};
  for (const auto &c : cases) {
    proto::OsParamsRecord p;
    p.max_channels = c.channels;
    p.max_targets = c.targets;
    p.channel_mask = 0x0F;
    p.target_mask = 0xFFFF;
    auto rec = proto::encode_fields(p);
    auto x = must_exchange(conn.fd, proto::QRCIOC_CONFIGOSIPARAM, Bytes(rec.begin(), rec.end()));
    // A value over the limit is cut silently, not refused; only reading the system information
    // back shows what was stored.
    EXPECT_EQ(x.reply.header.status, 0u);
    auto info = must_exchange(conn.fd, proto::QRCIOC_GETSYSINFO, Bytes(256, 0));
    EXPECT_EQ(info.reply.payload.at(130), c.want_channels);
    EXPECT_EQ(info.reply.payload.at(131), c.want_targets);
    // The masks are kept as sent, whatever the counts were cut to.
    EXPECT_EQ(proto::get_u32le(&info.reply.payload.at(132)), 0x0Fu);
    EXPECT_EQ(proto::get_u32le(&info.reply.payload.at(136)), 0xFFFFu);
  }
}

TEST_F(DaemonExchange, CountsAndUnservedCodes) {
  struct Case { uint32_t code; uint32_t status; };
  const Case cases[] = {
      {proto::QRCIOC_GETEVENTCOUNT, 0},
      {proto::QRCIOC_GETBADBLOCKCOUNT, 0},
      {proto::QRCIOC_GETREQSENSECOUNT, 0},
      {proto::QRCIOC_GET_CONTROLLER_INFO, st::kNoSuchController},
      {proto::QRCIOC_GET_CONTROLLER_INFO_OLD, st::kNoSuchController},
      {proto::QRCIOC_SYSDEVINITSTATUS, st::kInitStatusNoLogDev},
      {0x21004D0C, st::kUnknownRequest},   // a valid layout, but no such request
      {proto::QRCIOC_GETEVENT, st::kEntryNotHeld},   // no such event
      {0, st::kUnknownRequest},
  };
  for (const auto &c : cases) {
    auto x = must_exchange(conn.fd, c.code, record_for(c.code, 0xFFFFFFFF));
    EXPECT_EQ(x.reply.header.status, c.status) << std::hex << c.code;
    // Both words read below need 8 bytes; for shorter replies only the header status is checked.
    if (x.reply.payload.size() >= 8) {
      EXPECT_EQ(proto::get_u32le(x.reply.payload.data()), c.status) << std::hex << c.code;
      // The second word is a count only on success, and this daemon has nothing counted yet.
      if (c.status == 0) {
        EXPECT_EQ(proto::get_u32le(&x.reply.payload[4]), 0u) << std::hex << c.code;
      }
    }
  }
}

TEST_F(DaemonExchange, HostAdapterRequestReturnsItsDataWithF22B) {
  // A 32-byte record followed by 8 data bytes, which the length at byte 20 matches exactly.
  Bytes payload(32 + 8, 0);
  proto::put_u32le(&payload[20], 8);          // data length
  proto::put_u32le(&payload[24], 0xCAFE0000); // data pointer: only says data follows
  for (int i = 0; i < 8; ++i) payload[32 + i] = uint8_t(0xA0 + i);
  auto x = must_exchange(conn.fd, proto::QRCIOC_HBAIOCTL, payload);
  EXPECT_EQ(x.reply.header.status, st::kHbaIoctlNotImpl);
  // Stops the test on a wrong size, since the checks below index up to the end of the data.
  ASSERT_EQ(x.reply.payload.size(), payload.size());
  EXPECT_EQ(proto::get_u32le(x.reply.payload.data()), st::kHbaIoctlNotImpl);
  EXPECT_EQ(proto::get_u32le(&x.reply.payload[24]), 0xCAFE0000u); // goes back as received
  EXPECT_TRUE(std::equal(payload.begin() + 32, payload.end(), x.reply.payload.begin() + 32));
}
