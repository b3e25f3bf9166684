// The event packet and the echo rule, against byte fixtures.
#include <gtest/gtest.h>

#include <vector>

#include "protocol/kivs_event_info.h"

namespace {

// The numbers are built from differing bytes, so that a wrong byte order or a shifted field shows
// up in the encoded packet.
proto::EventInfo fixture_event() {
  proto::EventInfo ev{};
  ev.ei_Status = 0xF082; // not carried
  ev.ei_SeqNo = 0x01020304;
  ev.ei_EventCode = 28;
  ev.ei_Time = 0x5F5E1000; // replaced by the converted time
  ev.ei_ControllerNo = 1;
  ev.ei_ChannelNo = 2;
  ev.ei_TargetID = 3;
  ev.ei_LunID = 4;
  ev.ei_Data = {0x11, 0x64, 0x33, 0x11};
  ev.ei_Spec = 0x00098123;
  ev.ei_LastSeqNo = 0x01020310;
  return ev;
}

std::vector<uint8_t> bytes_of(const proto::KivsEventInfo &p) {
  auto a = proto::encode_fields(p);
  return {a.begin(), a.end()};
}

// The header starts with the length 0x2C, 44, and the command 0x19, 25, both with the low byte
// first. The four address bytes follow at 8 to 11, and the sequence number starts at 16.
TEST(EventPacket, EventEncodesByteForByte) {
  const std::vector<uint8_t> expected = {
      0x2C, 0x00, 0x00, 0x00, 0x19, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x00, 0x00, // header
      0x04, 0x03, 0x02, 0x01, 0x1C, 0x00, 0x00, 0x00, 0x01, 0x10, 0x5E, 0x5F, 0x11, 0x64, 0x33, 0x11, // seq, code, time, detail
      0x23, 0x81, 0x09, 0x00, 0x10, 0x03, 0x02, 0x01, 0x00, 0x00, 0x00, 0x00,                         // word, last, zero
  };
  // The second argument takes the place of ei_Time, so byte 24 is 0x01 where the event's own time
  // would give 0x00.
  const auto packet = proto::event_packet(fixture_event(), 0x5F5E1001);
  EXPECT_EQ(bytes_of(packet), expected);

  proto::KivsEventInfo back;
  // A failed decode ends the test here, since comparing the fields of back would then say nothing.
  ASSERT_TRUE(proto::decode_fields(std::span<const uint8_t>(expected), back));
  EXPECT_EQ(back, packet);
  EXPECT_EQ(back.detail[1], 0x64); // byte 29: the controller type code
}

// A keep-alive has the same 44 bytes but address and sequence number 0. Its event code is 0x204,
// and the time passed in lands at bytes 24 to 27, so 0x65000000 shows as 00 00 00 65.
TEST(EventPacket, KeepAliveEncodesByteForByte) {
  const std::vector<uint8_t> expected = {
      0x2C, 0x00, 0x00, 0x00, 0x19, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x04, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x65, 0x00, 0x00, 0x00, 0x11,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
  };
  EXPECT_EQ(bytes_of(proto::keepalive_packet(0x65000000)), expected);
}

// 43 bytes is one short of a whole packet.
TEST(EventPacket, ShortBytesDoNotDecode) {
  std::vector<uint8_t> short_bytes(43, 0);
  proto::KivsEventInfo p;
  EXPECT_FALSE(proto::decode_fields(std::span<const uint8_t>(short_bytes), p));
}

TEST(EventPacket, EchoRule) {
  const auto sent = proto::event_packet(fixture_event(), 0x5F5E1001);
  auto good = bytes_of(sent);
  // A valid echo must not carry the command 25 of the packet sent, so the base for the cases gets
  // another value there.
  good[4] = 0x99;
  struct Case {
    const char *what;
    // 0 changes nothing, except in the length field case, which is picked by its text.
    size_t at;       // byte changed (or the new size for "size")
    bool size;
    bool accepted;
  };
  const Case cases[] = {
      {"the listener's echo", 0, false, true},
      {"43 bytes", 43, true, false},
      {"more than 44 bytes: the first 44 count", 48, true, true},
      {"length field 45", 0, false, false},
      {"command 25 kept", 4, false, false},
      {"controller", 8, false, false},
      {"channel", 9, false, false},
      {"target", 10, false, false},
      {"LUN", 11, false, false},
      {"sequence number", 17, false, false},
      {"event code", 20, false, false},
      {"time", 27, false, false},
      {"flags byte (not compared)", 5, false, true},
      {"detail byte (not compared)", 29, false, true},
      {"detail word (not compared)", 33, false, true},
      {"last sequence (not compared)", 36, false, true},
  };
  // Each case starts from a fresh copy of the good echo, so that exactly one difference decides
  // the result.
  for (const auto &c : cases) {
    auto echo = good;
    if (c.size) {
      echo.resize(c.at, 0);
    } else if (std::string(c.what) == "length field 45") {
      echo[0] = 45;
    } else if (c.at == 4) {
      // The good echo already differs from the packet here, so flipping a bit would give 0xD9,
      // still not the rejected value; 25 has to be put back.
      echo[4] = 25;
    } else if (c.at) {
      // Flipping one bit is certain to change the byte whatever it held: controller 1 becomes
      // 0x41.
      echo[c.at] ^= 0x40;
    }
    EXPECT_EQ(proto::echo_matches(sent, echo), c.accepted) << c.what;
  }
}

} // namespace
