// The agent's BER codec and SMUX PDUs: the octets it writes, and what it
// accepts from a master agent (including Net-SNMP's minimal forms).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent/ber.h"
#include "agent/smux_pdu.h"

using namespace agent;

namespace {

using Bytes = std::vector<uint8_t>;

// Spaces are removed before the digits are paired, so they may group octets freely, as in
// "00000004". An odd digit at the end is ignored.
Bytes hex(const std::string &text) {
  Bytes out;
  std::string digits;
  for (char c : text)
    if (c != ' ') digits += c;
  for (size_t i = 0; i + 1 < digits.size(); i += 2) out.push_back(uint8_t(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return out;
}

// Runs one encoder on a buffer of the given capacity and trims the result to what the cursor says
// was used, so a comparison also catches surplus octets.
template <typename F> Bytes encoded(F write, size_t capacity = kPduBufferSize) {
  Bytes buffer(capacity);
  EncodeCursor cur(buffer.data(), buffer.size());
  EXPECT_TRUE(write(cur));
  buffer.resize(cur.used());
  return buffer;
}

// A minimal-form request as Net-SNMP's master sends it: 0x82 lengths,
// one-octet INTEGERs, one-octet sub-identifiers where they fit.
Bytes request(uint8_t type, const std::vector<Bytes> &varbinds, int request_id = 1) {
  // The PDU is built from the inside out, because each header needs the size of what it encloses.
  Bytes list;
  for (const Bytes &vb : varbinds) {
    list.push_back(0x30);
    list.push_back(0x82);
    list.push_back(uint8_t(vb.size() >> 8));
    list.push_back(uint8_t(vb.size()));
    list.insert(list.end(), vb.begin(), vb.end());
  }
  // The request id takes a single octet, so it has to stay within 0 to 127 to read back unchanged.
  // The two zero INTEGERs are the error status and index, and 30 82 opens the var-bind list.
  Bytes body = {0x02, 0x01, uint8_t(request_id), 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x82,
                uint8_t(list.size() >> 8), uint8_t(list.size())};
  body.insert(body.end(), list.begin(), list.end());
  Bytes pdu = {type, 0x82, uint8_t(body.size() >> 8), uint8_t(body.size())};
  pdu.insert(pdu.end(), body.begin(), body.end());
  return pdu;
}

// 1.3.6.1.4.1.32473.1.1.1.2.1.<column>.<instance> in minimal form.
Bytes name(uint8_t column, uint8_t instance) {
  // 2b is 1.3, and 81 fd 59 is 32473: 1 * 16384 + 125 * 128 + 89.
  Bytes content = hex("2b 06 01 04 01 81 fd 59 01 01 01 02 01");
  // Column and instance must be below 128, because a set top bit would announce another octet of
  // the same sub-identifier. The content is then 15 octets long, well within a one-octet length.
  content.push_back(column);
  content.push_back(instance);
  Bytes out = {0x06, uint8_t(content.size())};
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

Bytes cat(Bytes a, const Bytes &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// What name(1, 0) decodes to. The column is at index 12 and the instance at index 13, which the
// request tests rely on.
const Oid kA2Column1Instance0 = {1, 3, 6, 1, 4, 1, 32473, 1, 1, 1, 2, 1, 1, 0};

} // namespace

// The encoder writes fixed widths: 84 with four length octets and, for numbers, four content
// octets even for 0. NULL is the exception with its plain 05 00. The IpAddress string is given its
// length explicitly, because its zero octets would otherwise end it after 7f.
TEST(BerEncode, ElementsUseFourOctetLengthsAndFiveOctetSubIdentifiers) {
  struct Case {
    const char *what;
    Value value;
    const char *octets;
  } cases[] = {
      {"INTEGER 0", Value::integer(0), "02 84 00000004 00000000"},
      {"INTEGER -1", Value::integer(-1), "02 84 00000004 ffffffff"},
      {"Counter", Value::integer(258, kAsnCounter), "41 84 00000004 00000102"},
      {"TimeTicks", Value::integer(0, kAsnTimeTicks), "43 84 00000004 00000000"},
      {"NULL", Value::null(), "05 00"},
      {"OCTET STRING", Value::string("ab"), "04 84 00000002 6162"},
      {"IpAddress", Value::string(std::string("\x7f\0\0\x01", 4), kAsnIpAddress), "40 84 00000004 7f000001"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(encoded([&](EncodeCursor &cur) { return asn_encode(cur, c.value); }), hex(c.octets)) << c.what;
  }
  // OID: 1 + 5 * (n - 2) content octets; 300 is 80 80 80 82 2C, 4 is 80 80 80 80 04.
  EXPECT_EQ(encoded([](EncodeCursor &cur) { return encode_oid(cur, {1, 3, 300, 4}); }),
            hex("06 84 0000000b 2b 808080822c 8080808004"));
}

TEST(BerEncode, UnknownTypeAndFullBufferFail) {
  Bytes buffer(kPduBufferSize);
  EncodeCursor cur(buffer.data(), buffer.size());
  Value odd;
  odd.type = 0x99;
  // The capture is opened just before the failing call, so the exact comparison covers nothing but
  // that call's message.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(asn_encode(cur, odd));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "asn_encode: Unknown Type: 0x99\n");

  Bytes small(9);
  EncodeCursor tight(small.data(), small.size());
  EXPECT_FALSE(encode_integer(tight, kAsnInteger, 1));   // needs 10
  // The ten octets are one for the tag, five for the length and four for the value. With nine
  // available nothing may be left half written, so the cursor must not have moved.
  EXPECT_EQ(tight.used(), 0u);
}

// The top bit of the first octet says that length octets follow and the low bits say how many: 82
// 01 f4 is 1 * 256 + 244 = 500. Five length octets are refused even though their value is only 1,
// and 82 01 fails because its second length octet is missing.
TEST(BerDecode, LengthForms) {
  struct Case {
    const char *octets;
    bool ok;
    uint32_t length;
  } cases[] = {
      {"7f", true, 127},         {"81 7f", true, 127}, {"82 01 f4", true, 500},
      {"84 00 00 05 dc", true, 1500}, {"85 00 00 00 00 01", false, 0}, {"82 01", false, 0},
  };
  for (const Case &c : cases) {
    Bytes in = hex(c.octets);
    DecodeCursor cur(in.data(), in.size());
    uint32_t length = 0;
    EXPECT_EQ(decode_length(cur, length), c.ok) << c.octets;
    if (c.ok) {
      EXPECT_EQ(length, c.length) << c.octets;
    }
  }
}

// INTEGERs are signed, so ff is -1 and 128 needs the leading 00. The failing rows have five
// content octets, none at all, the wrong tag, and a length that runs past the input.
TEST(BerDecode, IntegersAndOids) {
  struct IntCase {
    const char *octets;
    bool ok;
    int32_t value;
  } ints[] = {
      {"02 01 05", true, 5},        {"02 01 ff", true, -1},          {"02 02 00 80", true, 128},
      {"02 84 00000004 7fffffff", true, INT32_MAX}, {"02 05 00 80 00 00 00", false, 0},
      {"02 00", false, 0},          {"04 01 05", false, 0},          {"02 02 01", false, 0},
  };
  for (const IntCase &c : ints) {
    Bytes in = hex(c.octets);
    DecodeCursor cur(in.data(), in.size());
    int32_t v = 0;
    EXPECT_EQ(decode_integer(cur, v), c.ok) << c.octets;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.octets;
    }
  }

  // Minimal and five-octet forms decode alike.
  for (const char *octets : {"06 05 2b 82 2c 04 00", "06 0c 2b 808080822c 8080808004 00"}) {
    Bytes in = hex(octets);
    DecodeCursor cur(in.data(), in.size());
    Oid oid;
    // Starts as true so that the check below shows the decoder clearing it, not merely leaving it
    // alone.
    bool too_long = true;
    ASSERT_TRUE(decode_oid(cur, oid, too_long)) << octets;
    // Both spellings of 300 lead here: 82 2c is 2 * 128 + 44, and the octets 80 in front of it add
    // nothing.
    EXPECT_EQ(oid, (Oid{1, 3, 300, 4, 0})) << octets;
    EXPECT_FALSE(too_long);
  }
  // Cut inside a sub-identifier, above 32 bits, or empty: malformed.
  for (const char *octets : {"06 02 2b 82", "06 07 2b 9f ff ff ff ff 7f", "06 00"}) {
    Bytes in = hex(octets);
    DecodeCursor cur(in.data(), in.size());
    Oid oid;
    bool too_long;
    EXPECT_FALSE(decode_oid(cur, oid, too_long)) << octets;
  }
}

TEST(BerDecode, LongOidIsKeptShortAndFlagged) {
  // 200 sub-identifiers: 1.3 then 198 ones.
  Bytes content = {0x2b};
  content.insert(content.end(), 198, 0x01);
  // The content is 199 octets long, since 2b stands for two sub-identifiers. That is above 127, so
  // the length needs the 81 form.
  Bytes in = {0x06, 0x81, uint8_t(content.size())};
  in.insert(in.end(), content.begin(), content.end());
  DecodeCursor cur(in.data(), in.size());
  Oid oid;
  bool too_long = false;
  ASSERT_TRUE(decode_oid(cur, oid, too_long));
  EXPECT_TRUE(too_long);
  EXPECT_EQ(oid.size(), kMaxOidLength);
  // Although the stored OID is cut to kMaxOidLength, the whole element must be consumed; otherwise
  // the next decode would start in the middle of it.
  EXPECT_EQ(cur.left(), 0u);
}

TEST(SmuxPdu, SentPdusHaveTheirLayout) {
  Bytes buffer(kPduBufferSize);
  size_t n = encode_close(buffer, kCloseProtocolError);
  // The buffer is reused throughout this test, so only the first n octets belong to the PDU just
  // written. Close is the one with a short length octet.
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + long(n)), hex("41 01 03"));

  // The content length 0x20 is 12 octets of OID plus 10 for each of the two INTEGERs; the priority
  // -1 goes out as ffffffff.
  n = encode_rreq(buffer, {1, 3, 6}, -1, kRegisterReadWrite);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + long(n)),
            hex("62 84 00000020 06 84 00000006 2b 8080808006 02 84 00000004 ffffffff 02 84 00000004 00000002"));

  // The leading INTEGER 0 is the version, which the encoder adds itself. The content is 10 + 7 + 7
  // + 8 = 32 octets.
  n = encode_simple_open(buffer, {1, 3}, "d", "pw");
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + long(n)),
            hex("60 84 00000020 02 84 00000004 00000000 06 84 00000001 2b 04 84 00000001 64 04 84 00000002 7077"));

  // Without var-binds a trap carries sysUpTime.0 = TimeTicks 0.
  uint8_t addr[4] = {127, 0, 0, 1};
  // The lengths nest: the name's content is 1 + 7 * 5 = 36 (0x24) octets, its var-bind 42 + 10 =
  // 52 (0x34), the list 58 (0x3a) and the whole content 111 (0x6f).
  n = encode_trap(buffer, {1, 3}, addr, kTrapColdStart, 0, {});
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + long(n)),
            hex("a4 84 0000006f 06 84 00000001 2b 40 84 00000004 7f000001 02 84 00000004 00000000 "
                "02 84 00000004 00000000 43 84 00000004 00000000 30 84 0000003a 30 84 00000034 "
                "06 84 00000024 2b 8080808006 8080808001 8080808002 8080808001 8080808001 8080808003 "
                "8080808000 43 84 00000004 00000000"));
}

TEST(SmuxPdu, ErrorResponseCarriesNamesWithNull) {
  SmuxRequest r;
  r.request_id = 7;
  r.error_status = kNoSuchName;
  r.error_index = 1;
  // The value 5 is put in on purpose: with an error status set, the response must carry 05 00 in
  // its place.
  r.varbinds.push_back({{1, 3}, false, {}, Value::integer(5)});
  Bytes buffer(kPduBufferSize);
  size_t n = encode_get_response(buffer, r);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + long(n)),
            hex("a2 84 00000033 02 84 00000004 00000007 02 84 00000004 00000002 02 84 00000004 00000001 "
                "30 84 0000000f 30 84 00000009 06 84 00000001 2b 05 00"));
}

// The PDU's own tag stands in for the INTEGER tag, with one to four signed content octets behind
// it. Five octets are refused even when the value is 1, and so is empty content.
TEST(SmuxPdu, RegistrationResponses) {
  struct Case {
    const char *octets;
    bool ok;
    int32_t value;
  } cases[] = {{"43 01 ff", true, -1}, {"43 01 00", true, 0}, {"43 04 00000000", true, 0},
               {"43 02 00 05", true, 5}, {"43 05 0000000001", false, 0}, {"43 00", false, 0}};
  for (const Case &c : cases) {
    // No row expects 99, so a decoder that reports success without storing a value is noticed.
    int32_t v = 99;
    EXPECT_EQ(decode_rrsp(hex(c.octets), v), c.ok) << c.octets;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.octets;
    }
  }
}

// All requests are decoded into the same r, so results of an earlier decode must not survive into
// a later one.
TEST(SmuxPdu, RequestsFromTheMaster) {
  Bytes null_value = hex("05 00");
  SmuxRequest r;

  // Net-SNMP's own GetRequest, as captured.
  ASSERT_TRUE(decode_request(hex("a08200240201010201000201003082001730820013060f2b0601040181fd59010101020101000500"), r));
  EXPECT_EQ(r.type, kSnmpGetRequest);
  EXPECT_EQ(r.request_id, 1);
  ASSERT_EQ(r.varbinds.size(), 1u);
  EXPECT_EQ(r.varbinds[0].oid, kA2Column1Instance0);

  // Three var-binds in order.
  ASSERT_TRUE(decode_request(request(kSnmpGetNextRequest, {cat(name(1, 0), null_value), cat(name(2, 1), null_value),
                                                          cat(name(3, 2), null_value)}),
                             r));
  ASSERT_EQ(r.varbinds.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(r.varbinds[i].oid[12], i + 1);
    EXPECT_EQ(r.varbinds[i].oid[13], i);
  }

  // An empty list decodes with no var-binds.
  ASSERT_TRUE(decode_request(request(kSnmpGetRequest, {}), r));
  EXPECT_TRUE(r.varbinds.empty());

  // SetRequest values of any type are skipped.
  ASSERT_TRUE(decode_request(request(kSnmpSetRequest, {cat(name(1, 0), hex("02 01 05"))}), r));
  EXPECT_EQ(r.type, kSnmpSetRequest);
  ASSERT_TRUE(decode_request(request(kSnmpSetRequest, {cat(name(1, 0), hex("04 05 68656c6c6f"))}), r));
  ASSERT_EQ(r.varbinds.size(), 1u);

  // Get with a value other than NULL, a sixteenth var-bind, a cut element.
  EXPECT_FALSE(decode_request(request(kSnmpGetRequest, {cat(name(1, 0), hex("02 01 05"))}), r));
  // Fifteen var-binds are the most a request may have; the pair of checks pins the limit from both
  // sides.
  std::vector<Bytes> sixteen(16, cat(name(1, 0), null_value));
  EXPECT_FALSE(decode_request(request(kSnmpGetNextRequest, sixteen), r));
  std::vector<Bytes> fifteen(15, cat(name(1, 0), null_value));
  EXPECT_TRUE(decode_request(request(kSnmpGetNextRequest, fifteen), r));
  Bytes cut = request(kSnmpGetRequest, {cat(name(1, 0), null_value)});
  // Counted from the end there are two octets of NULL and 15 of OID content, so the eighteenth is
  // the OID's length octet. 0x20 claims 32 octets where 17 remain.
  cut[cut.size() - 18] = 0x20;   // the OID's length now runs past the var-bind
  EXPECT_FALSE(decode_request(cut, r));
}

TEST(SmuxPdu, LongOidInRequestIsFlaggedAndEchoed) {
  Bytes content = {0x2b};
  content.insert(content.end(), 150, 0x01);
  // 151 content octets exceed 127, hence the 81 form. They stand for 152 sub-identifiers.
  Bytes oid = {0x06, 0x81, uint8_t(content.size())};
  oid.insert(oid.end(), content.begin(), content.end());
  SmuxRequest r;
  ASSERT_TRUE(decode_request(request(kSnmpGetRequest, {cat(oid, hex("05 00"))}), r));
  ASSERT_EQ(r.varbinds.size(), 1u);
  EXPECT_TRUE(r.varbinds[0].oid_too_long);
  // The raw content, without tag and length, is kept because the shortened OID could no longer
  // reproduce the name for the answer.
  EXPECT_EQ(r.varbinds[0].name_octets, content);

  r.error_status = kNoSuchName;
  r.error_index = 1;
  Bytes buffer(kPduBufferSize);
  size_t n = encode_get_response(buffer, r);
  ASSERT_GT(n, 0u);
  // The name returns with a rewritten header, a four-octet length instead of 81, but with its
  // content octets unchanged. The search avoids tying this test to the position of the name within
  // the PDU.
  Bytes echoed = {0x06, 0x84, 0, 0, 0, uint8_t(content.size())};
  echoed.insert(echoed.end(), content.begin(), content.end());
  EXPECT_NE(std::search(buffer.begin(), buffer.begin() + long(n), echoed.begin(), echoed.end()),
            buffer.begin() + long(n));
}

// A complete frame's size counts tag, length and content, so a0 82 00 02 02 01 is 4 + 2 = 6. In
// the fourth row the trailing 43 01 starts the next PDU and is not counted. An oversized or
// unsupported length is reported as bad from the header alone, without waiting for the content.
TEST(SmuxFrame, CutsTheStreamByTagAndLength) {
  size_t size = 0;
  struct Case {
    const char *octets;
    FrameStatus status;
    size_t size;
  } cases[] = {
      {"41", FrameStatus::need_more, 0},
      {"41 01", FrameStatus::need_more, 0},
      {"41 01 00", FrameStatus::complete, 3},
      {"41 01 00 43 01", FrameStatus::complete, 3},
      {"a0 82 00", FrameStatus::need_more, 0},
      {"a0 82 00 02 02", FrameStatus::need_more, 0},
      {"a0 82 00 02 02 01", FrameStatus::complete, 6},
      {"a0 85 00 00 00 00 01", FrameStatus::bad, 0},
      {"a0 82 05 d8", FrameStatus::need_more, 0},   // 4 + 1496 = 1500 octets: allowed
      {"a0 82 05 d9", FrameStatus::bad, 0},         // 1501 octets
  };
  for (const Case &c : cases) {
    Bytes in = hex(c.octets);
    // Reset for each row, so that the rows expecting 0 do not see the size left by an earlier
    // complete frame.
    size = 0;
    EXPECT_EQ(smux_frame(in, size), c.status) << c.octets;
    EXPECT_EQ(size, c.size) << c.octets;
  }
}
