// The SCSI INQUIRY of the device information requests against the
// scripted fake (kivserv refuses command 20 on internal controllers).
#include <gtest/gtest.h>

#include "protocol/bytes.h"
#include "tests/clients/host_link_tests/fake_fixture.h"

namespace {

using hostlink::Bytes;
using hostlink::FakeServer;

// Sends SCSI commands through the client to a fake server and checks both sides: the request as it
// arrived, through Last(), and the buffers and return codes the caller gets. Each test sets the
// answer with Reply before the call it is meant for. A full answer is a 112-byte block, then the
// data if there is some.
class Inquire : public hostlink::FakeLink {
protected:
  std::array<uint8_t, 56> inquiry{};
  std::array<uint8_t, 64> sense{};
};

TEST_F(Inquire, BlockAndDataFromTheDevice) {
  Reply([](const Bytes &r) {
    Bytes b = FakeServer::ReplyTo(r, 112 + 56);
    for (size_t i = 0; i < 56; ++i) b[112 + i] = uint8_t(0x40 + i);
    return b;
  });
  inquiry.fill(0xEE);
  ASSERT_EQ(c.InquireDevice(1, 3, 9, 2, inquiry, sense), 0);
  const Bytes r = Last();
  ASSERT_EQ(r.size(), 112u);
  EXPECT_EQ(r[4], 20);
  EXPECT_EQ(Bytes(r.begin() + 8, r.begin() + 12), (Bytes{1, 3, 9, 2}));
  EXPECT_EQ(proto::get_u32le(&r[16]), 112u + 56);
  EXPECT_EQ(r[22], 1);
  EXPECT_EQ(r[24], 0x39); // channel 3 in bits 4-7, target 9 in bits 0-3
  EXPECT_EQ(r[25], 0x21);
  EXPECT_EQ(proto::get_u16le(&r[26]), 0x80);
  // From byte 34 on this is the six-byte INQUIRY command: opcode 0x12, with 56, the size of the
  // inquiry buffer, as its allocation length.
  EXPECT_EQ(Bytes(r.begin() + 32, r.begin() + 40), (Bytes{6, 0x40, 0x12, 0, 0, 0, 56, 0}));
  EXPECT_EQ(inquiry[0], 0x40);
  EXPECT_EQ(inquiry[55], 0x40 + 55);
}

TEST_F(Inquire, CheckConditionReturnsSense) {
  Reply([](const Bytes &r) {
    Bytes b = FakeServer::ReplyTo(r, 112);
    b[20] = 2; // CHECK CONDITION
    for (size_t i = 0; i < 20; ++i) b[46 + i] = uint8_t(0x70 + i);
    return b;
  });
  inquiry.fill(0xEE);
  EXPECT_EQ(c.InquireDevice(0, 0, 1, 0, inquiry, sense), 0x7000);
  EXPECT_EQ(sense[0], 0x70);
  EXPECT_EQ(sense[15], 0x70 + 15);
  EXPECT_EQ(sense[16], 0); // 16 sense bytes only
  // The reply carries no data, yet the 0xEE filled in above is gone: the buffer is cleared even
  // when the device reports an error.
  EXPECT_EQ(inquiry, (std::array<uint8_t, 56>{}));
}

TEST_F(Inquire, RefusalsShortRepliesAndOversizedData) {
  Reply([](const Bytes &r) {
    Bytes b = FakeServer::ReplyTo(r, 16);
    b[12] = 0x15, b[13] = 0xF2;
    return b;
  });
  EXPECT_EQ(c.InquireDevice(0, 0, 1, 0, inquiry, sense), -2);
  EXPECT_EQ(c.m_LastServerError, 0xF215u);
  Reply([](const Bytes &r) { return FakeServer::ReplyTo(r, 112 + 20); });
  EXPECT_EQ(c.InquireDevice(0, 0, 1, 0, inquiry, sense), -1); // fewer than the 56 bytes asked
  // The server's refusal above also returns -2, so the unchanged request count is what shows that
  // 8081 bytes are turned down locally.
  const size_t sent = fake.RequestCount();
  std::vector<uint8_t> data(8081);
  std::array<uint8_t, 88> block{};
  EXPECT_EQ(c.SendQrcCdb(0, 0, 1, 0, block, 8081, data, sense, 2), -2);
  EXPECT_EQ(fake.RequestCount(), sent); // never sent
  Reply([](const Bytes &r) { return FakeServer::ReplyTo(r, 112); });
  EXPECT_EQ(c.SendQrcCdb(0, 0, 1, 0, block, 8080, data, sense, 2), 0);
  // Outgoing data follows the block in the request, and the length at byte 16 is 8080 alone,
  // without the 112 that the inquiry's length included.
  EXPECT_EQ(Last().size(), 112u + 8080);
  EXPECT_EQ(proto::get_u32le(&Last()[16]), 8080u);
}

} // namespace
