/*
 * Checks the bounds-checked byte reader and writer on small buffers, then the socket helpers that
 * send and receive exact amounts over a local socket pair.
 */
#include "protocol/bytes.h"
#include "protocol/framing.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <thread>

TEST(Bytes, WriterAndReaderAgreeAndStayInBounds) {
  std::array<uint8_t, 8> buf{};
  proto::ByteWriter w(buf);
  w.u16(0, 0x1234);
  w.u32(2, 0xA1B2C3D4);
  w.u16be(6, 0x0102);
  EXPECT_TRUE(w.ok());
  EXPECT_EQ(buf[0], 0x34);
  EXPECT_EQ(buf[2], 0xD4);
  EXPECT_EQ(buf[6], 0x01);
  // Four bytes at offset 6 would end at 10 in a buffer of 8. Not even the part that fits is
  // written, so byte 7 keeps its value.
  w.u32(6, 1); // does not fit: nothing written
  EXPECT_FALSE(w.ok());
  EXPECT_EQ(buf[7], 0x02);

  proto::ByteReader r(buf);
  EXPECT_EQ(r.u16(0), 0x1234);
  EXPECT_EQ(r.u32(2), 0xA1B2C3D4u);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.u32(5), 0u); // runs past the end: zero, reader bad
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.u8(SIZE_MAX), 0); // an offset that would wrap is refused too
}

TEST(Bytes, TextFieldsArePaddedAndCut) {
  std::array<uint8_t, 6> buf;
  buf.fill(0xEE);
  proto::ByteWriter w(buf);
  // Text that fills its field has no terminating zero, so the reader must stop at the field's
  // width.
  w.text(0, "abcdefgh", 4);
  w.text(4, "x", 2);
  proto::ByteReader r(buf);
  EXPECT_EQ(r.text(0, 4), "abcd");
  EXPECT_EQ(r.text(4, 2), "x");
  EXPECT_EQ(buf[5], 0);
}

TEST(Framing, RecvExactAssemblesSplitWritesAndReportsEarlyClose) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  std::thread writer([&] {
    const char part1[] = "abc", part2[] = "defg";
    proto::send_all(sv[1], part1, 3);
    usleep(1000);
    proto::send_all(sv[1], part2, 4);
    close(sv[1]);
  });
  char got[7];
  EXPECT_EQ(proto::recv_exact(sv[0], got, 7), 7);
  EXPECT_EQ(std::string(got, 7), "abcdefg");
  writer.join();
  // With the peer closed and nothing left to read, the result is 0, not an error.
  EXPECT_EQ(proto::recv_exact(sv[0], got, 1), 0);
  close(sv[0]);
}

TEST(Framing, SendToClosedPeerFailsWithoutSignal) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  close(sv[1]);
  // An ordinary write here would raise SIGPIPE, which by default ends the process.
  EXPECT_EQ(proto::send_all(sv[0], "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  close(sv[0]);
}
