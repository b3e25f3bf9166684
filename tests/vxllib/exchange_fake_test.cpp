// The exchange against the scripted fake daemon: replies kivdrvd never
// sends, and the request limits (nothing may reach the wire). Built and run
// against both library builds.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "protocol/bytes.h"
#include "protocol/qrc_codes.h"
#include "protocol/status.h"
#include "tests/support/ports.h"
#include "tests/vxllib/fake_daemon.h"
#include "vxllib/vxl_exchange.h"
#include "vxllib/vxl_socket.h"

namespace {

namespace st = proto::status;
using vxltest::FakeConnection;
using vxltest::FakeDaemon;
using vxltest::record_bytes;
using vxltest::Request;

constexpr uint32_t kVersion = proto::QRCIOC_GET_DRIVER_VERSION; // 16-byte record
constexpr size_t kVersionSize = 16;

int open_to(const FakeDaemon &fake) {
  vxl::vxl_ipcport = fake.port();
  return vxl::kivdevopen();
}

// The answer kivdrvd gives: acknowledgement, then the record with status
// `status` and 0x11223344 at byte 4.
void normal_answer(FakeConnection &c, const Request &req, uint32_t status = 0) {
  c.send_ack();
  c.reply(req, record_bytes(req.payload.size(), {{0, status}, {4, 0x11223344}}));
}

struct ReplyCase {
  const char *what;
  vxltest::Script script;
  uint32_t status;
  bool record_changed;
};

TEST(ExchangeFake, MalformedAndUnusualReplies) {
  const std::vector<uint8_t> rec16 = record_bytes(kVersionSize, {{4, 0x11223344}});
  const ReplyCase cases[] = {
      {"reply without an acknowledgement is taken as the reply",
       [&](FakeConnection &c, const Request &req) { c.reply(req, rec16); }, 0, true},
      {"bad sync is logged and used",
       [&](FakeConnection &c, const Request &req) {
         c.send(proto::kIoctlFlagAck, 0, {}, 0, "XYZ");
         c.send(uint8_t(req.header.flags | proto::kIoctlFlagReply), kVersionSize, rec16, 0, "ABC");
       },
       0, true},
      {"daemon status is returned as it is",
       [](FakeConnection &c, const Request &req) { normal_answer(c, req, 0xF224); }, 0xF224, true},
      {"close before anything", [](FakeConnection &c, const Request &) { c.close(); }, st::kConnectionEnded, false},
      {"close after the ack",
       [](FakeConnection &c, const Request &) {
         c.send_ack();
         c.close();
       },
       st::kConnectionEnded, false},
      {"close before the payload",
       [](FakeConnection &c, const Request &) {
         c.send_ack();
         c.send(proto::kIoctlFlagReply, kVersionSize); // header only...
         c.close();                                    // ...and no payload
       },
       st::kConnectionEnded, false},
      {"close within the payload",
       [&](FakeConnection &c, const Request &) {
         c.send_ack();
         c.send(proto::kIoctlFlagReply, kVersionSize, std::vector<uint8_t>(rec16.begin(), rec16.begin() + 8));
         c.close();
       },
       st::kConnectionEnded, false},
      {"reset before the ack", [](FakeConnection &c, const Request &) { c.close(true); }, st::kRecvFailed, false},
      {"reset after the ack",
       [](FakeConnection &c, const Request &) {
         c.send_ack();
         c.close(true);
       },
       st::kRecvReplyFailed, false},
      {"no reply flag",
       [&](FakeConnection &c, const Request &) {
         c.send_ack();
         c.send(0, kVersionSize, rec16);
       },
       st::kBadReply, false},
      {"reply shorter than the record",
       [&](FakeConnection &c, const Request &) {
         c.send_ack();
         c.send(proto::kIoctlFlagReply, 8, std::vector<uint8_t>(rec16.begin(), rec16.begin() + 8));
       },
       st::kBadReply, false},
  };
  for (const auto &c : cases) {
    FakeDaemon fake(c.script);
    int fd = open_to(fake);
    ASSERT_GE(fd, 0);
    std::array<uint8_t, kVersionSize> rec;
    rec.fill(0xEE);
    EXPECT_EQ(vxl::vxl_ioctl(fd, kVersion, rec.data()), c.status) << c.what;
    if (c.record_changed) EXPECT_EQ(proto::get_u32le(&rec[4]), 0x11223344u) << c.what;
    else EXPECT_EQ(rec[0], 0xEE) << c.what << ": record left unchanged";
    vxl::kivdevclose(fd);
  }
}

// A trace-page read copies back the length the daemon wrote into the
// record, bounded by what arrived and by the caller's buffer.
TEST(ExchangeFake, TracePageLengthComesFromTheRecord) {
  struct Case {
    uint32_t page_in_record; // what the daemon writes at record byte 4
    size_t page_sent;        // data bytes behind the record
    size_t copied;           // into the caller's 64-byte buffer
  };
  for (const Case &c : std::initializer_list<Case>{{40, 40, 40}, {100, 100, 64}, {100, 30, 30}, {0, 16, 0}}) {
    FakeDaemon fake([&](FakeConnection &conn, const Request &req) {
      std::vector<uint8_t> payload = record_bytes(52, {{4, c.page_in_record}, {8, 0xDEAD}});
      payload.resize(52 + c.page_sent, 0x5A);
      conn.send_ack();
      conn.reply(req, payload);
    });
    int fd = open_to(fake);
    auto rec = record_bytes(52, {{4, 8}, {8, 0xCAFE}}); // 8 bytes sent, caller's own pointer value
    std::vector<uint8_t> buffer(64 + 8, 0xEE);           // 8 guard bytes behind the 64 offered
    EXPECT_EQ(vxl::vxl_ioctl(fd, proto::QRCIOC_GETPERFTRACEDATA, rec.data(), buffer.data(), 64), 0u);
    size_t copied = 0;
    while (copied < buffer.size() && buffer[copied] == 0x5A) ++copied;
    EXPECT_EQ(copied, c.copied) << c.page_in_record << "/" << c.page_sent;
    EXPECT_EQ(buffer[64], 0xEE) << "nothing written past the buffer";
    EXPECT_EQ(proto::get_u32le(&rec[4]), c.page_in_record);
    // The caller's pointer value comes back, with or without data.
    EXPECT_EQ(proto::get_u32le(&rec[8]), 0xCAFEu);
    vxl::kivdevclose(fd);
  }
}

// On the wire the pointer field only says whether a buffer follows.
TEST(ExchangeFake, PointerFieldOnTheWire) {
  FakeDaemon fake([](FakeConnection &c, const Request &req) { c.reply(req, req.payload); });
  int fd = open_to(fake);
  auto with = record_bytes(32, {{20, 4}, {24, 0}});
  std::array<uint8_t, 4> data{1, 2, 3, 4};
  EXPECT_EQ(vxl::vxl_ioctl(fd, proto::QRCIOC_HBAIOCTL, with.data(), data.data(), data.size()), 0u);
  auto without = record_bytes(32, {{20, 0}, {24, 0x1234}});
  EXPECT_EQ(vxl::vxl_ioctl(fd, proto::QRCIOC_HBAIOCTL, without.data()), 0u);
  auto reqs = fake.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].header.msgSize, 36u);
  EXPECT_NE(proto::get_u32le(&reqs[0].payload[24]), 0u);
  EXPECT_EQ(std::vector<uint8_t>(reqs[0].payload.begin() + 32, reqs[0].payload.end()),
            std::vector<uint8_t>(data.begin(), data.end()));
  EXPECT_EQ(reqs[1].header.msgSize, 32u);
  EXPECT_EQ(proto::get_u32le(&reqs[1].payload[24]), 0u);
  EXPECT_EQ(proto::get_u32le(&with[24]), 0u) << "the caller's own value comes back";
  vxl::kivdevclose(fd);
}

// Requests above the limit or the buffer are refused before anything is sent.
TEST(ExchangeFake, OversizedRequestsAreNotSent) {
  FakeDaemon fake([](FakeConnection &c, const Request &req) { normal_answer(c, req); });
  int fd = open_to(fake);
  std::vector<uint8_t> data(16364, 0x42);
  struct Case {
    uint32_t length;
    size_t buffer;
  };
  for (const Case &c : std::initializer_list<Case>{{16333, data.size()},   // 32 + 16333 = 16365
                                                   {0xFFFFFFF0, data.size()}, // would wrap in 32 bits
                                                   {0xFFFFFFFF, data.size()},
                                                   {100, 99}, // longer than the buffer passed
                                                   {1, 0}}) {
    vxl::vxl_errno = 0;
    auto rec = record_bytes(32, {{20, c.length}});
    auto before = rec;
    EXPECT_EQ(vxl::vxl_ioctl(fd, proto::QRCIOC_HBAIOCTL, rec.data(), c.buffer ? data.data() : nullptr, c.buffer),
              st::kRequestTooBig)
        << c.length;
    EXPECT_EQ(vxl::vxl_errno, st::kRequestTooBig);
    EXPECT_EQ(rec, before);
  }
  EXPECT_TRUE(fake.requests().empty()) << "nothing sent";
  // The largest request goes out whole, and the connection is in step.
  auto rec = record_bytes(32, {{20, 16332}});
  EXPECT_EQ(vxl::vxl_ioctl(fd, proto::QRCIOC_HBAIOCTL, rec.data(), data.data(), data.size()), 0u);
  auto reqs = fake.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].header.msgSize, 16364u);
  EXPECT_EQ(reqs[0].payload.size(), 16364u);
  EXPECT_EQ(reqs[0].payload.back(), 0x42);
  vxl::kivdevclose(fd);
}

// A reply announcing 16365-16384 payload bytes: the excess is dropped and
// the connection stays in step. Above 16384: 0xF1EB, the connection is
// shut and the next request reconnects.
TEST(ExchangeFake, OversizedReplies) {
  int calls = 0;
  FakeDaemon fake([&](FakeConnection &c, const Request &req) {
    ++calls;
    c.send_ack();
    if (calls == 1) {
      auto payload = record_bytes(32, {{20, 16352}});
      payload.resize(16384, 0x77); // 20 bytes past what the library keeps
      c.reply(req, payload);
    } else if (calls == 3) {
      c.send(proto::kIoctlFlagReply, 16385, std::vector<uint8_t>(4000, 0x66));
    } else {
      c.reply(req, record_bytes(32, {{0, 0xF22B}}));
    }
  });
  int fd = open_to(fake);
  std::vector<uint8_t> buffer(16384 + 8, 0xEE);
  auto rec = record_bytes(32, {{20, 0}});
  EXPECT_EQ(vxl::vxl_ioctl(fd, proto::QRCIOC_HBAIOCTL, rec.data(), buffer.data(), 16384), 0u);
  EXPECT_EQ(buffer[16331], 0x77);
  EXPECT_EQ(buffer[16332], 0xEE) << "copied only what the library keeps (16364 - 32)";
  rec = record_bytes(32);
  EXPECT_EQ(vxl::vxl_ioctl(fd, proto::QRCIOC_HBAIOCTL, rec.data()), 0xF22Bu) << "next exchange in step";

  EXPECT_EQ(vxl::vxl_ioctl(fd, proto::QRCIOC_HBAIOCTL, rec.data()), st::kBadReply);
  EXPECT_EQ(vxl::vxl_ioctl(fd, proto::QRCIOC_HBAIOCTL, rec.data()), 0xF22Bu) << "reconnected";
  EXPECT_EQ(fake.connections(), 2);
  vxl::kivdevclose(fd);
}

TEST(Open, GivesUpAfter62Attempts) {
  static int sleeps = 0;
  vxl::vxl_set_open_sleep([](unsigned seconds) {
    EXPECT_EQ(seconds, 1u);
    ++sleeps;
  });
  vxl::vxl_ipcport = kivtest::free_loopback_port(); // nothing listens there
  vxl::vxl_errno = 0;
  EXPECT_LT(vxl::kivdevopen(), 0);
  EXPECT_EQ(vxl::vxl_errno, st::kOpenGaveUp);
  EXPECT_EQ(sleeps, vxl::kOpenAttempts - 1); // a second between attempts
  vxl::vxl_set_open_sleep(nullptr);
}

TEST(Open, PortZeroIsRefused) {
  EXPECT_EQ(vxl::initclientsocket(0x7F000001, 0), -1);
  EXPECT_EQ(vxl::initclientsocket(0, 43162), -1);
}

} // namespace
