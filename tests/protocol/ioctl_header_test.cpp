/*
 * Pins the 20-byte ioctl header to exact bytes, decodes it back, and checks how short buffers and
 * a wrong sync are handled.
 */
#include "protocol/ioctl_header.h"

#include <gtest/gtest.h>
#include <vector>

using namespace proto;

TEST(IoctlHeader, EncodesByteExact) {
  IoctlHeader h = make_request_header(0x2100440F, 256);
  h.flags = 0x82;
  h.status = 0xF224;
  h.spare = 0x01020304;
  auto b = encode_ioctl_header(h);
  // Numbers go low byte first: the command 0x2100440F fills bytes 4-7 as 0F 44 00 21, and the
  // length 256 puts its 1 in byte 13.
  const uint8_t want[20] = {'K', 'I', 'V', 0x82, 0x0F, 0x44, 0x00, 0x21, 0x24, 0xF2,
                            0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x04, 0x03, 0x02, 0x01};
  EXPECT_EQ(0, memcmp(b.data(), want, 20));

  IoctlHeader back;
  ASSERT_TRUE(decode_ioctl_header(b, back));
  EXPECT_EQ(back, h);
}

TEST(IoctlHeader, AckIsSyncAndFlagOnly) {
  auto b = encode_ioctl_header(make_ack_header());
  const uint8_t want[20] = {'K', 'I', 'V', 0x01};
  EXPECT_EQ(0, memcmp(b.data(), want, 20));
}

TEST(IoctlHeader, ShortInputAndBadSync) {
  std::vector<uint8_t> bytes(19, 0);
  IoctlHeader h;
  h.cmd = 7;
  EXPECT_FALSE(decode_ioctl_header(bytes, h));
  EXPECT_EQ(h.cmd, 7u); // left as it was

  bytes.assign(20, 0);
  bytes[0] = 'X';
  // Decoding fails on length but not on the sync, so a caller has to ask sync_ok() itself before
  // it uses the header.
  ASSERT_TRUE(decode_ioctl_header(bytes, h));
  EXPECT_FALSE(h.sync_ok());
  uint8_t out[19];
  EXPECT_FALSE(encode_ioctl_header(h, out));
}

TEST(IoctlHeader, SizeLimits) {
  EXPECT_EQ(kIoctlBufferSize, 16404u);
  EXPECT_EQ(kIoctlMaxClientPayload + kIoctlHeaderSize, 16384u);
}
