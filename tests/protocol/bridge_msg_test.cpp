/*
 * Checks the 16-byte bridge header: its byte order, the refusal of buffers that are too small, and
 * the reply built from a request.
 */
#include "protocol/bridge_msg.h"

#include <gtest/gtest.h>

#include <array>

TEST(BridgeMsg, HeaderBytesAreFourLittleEndianWords) {
  proto::BridgeMsgHeader h{proto::kBridgeShowHelp, 0x00020283, proto::kBridgeStatusFailed, 0x01020304};
  const std::array<uint8_t, 16> want = {0x0A, 0, 0, 0, 0x83, 0x02, 0x02, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x04, 0x03, 0x02, 0x01};
  EXPECT_EQ(proto::encode_bridge_header(h), want);

  proto::BridgeMsgHeader back;
  ASSERT_TRUE(proto::decode_bridge_header(want, back));
  EXPECT_EQ(back, h);
}

// 15 bytes is one short of a header. A failed decode must leave the caller's header as it was.
TEST(BridgeMsg, ShortBuffersAreRefused) {
  std::array<uint8_t, 15> shortbuf{};
  proto::BridgeMsgHeader h{1, 2, 3, 4};
  EXPECT_FALSE(proto::encode_bridge_header(h, shortbuf));
  proto::BridgeMsgHeader out{9, 9, 9, 9};
  EXPECT_FALSE(proto::decode_bridge_header(shortbuf, out));
  EXPECT_EQ(out, (proto::BridgeMsgHeader{9, 9, 9, 9}));
}

// The failed status is all ones, and the payload size falls from 2 to 0 because a reply carries no
// payload.
TEST(BridgeMsg, ReplyKeepsTypeAndDropsPayload) {
  proto::BridgeMsgHeader req{7, 0x11223344, 5, 2};
  EXPECT_EQ(proto::make_bridge_reply(req, req.parameter, proto::kBridgeStatusFailed),
            (proto::BridgeMsgHeader{7, 0x11223344, 0xFFFFFFFF, 0}));
}
