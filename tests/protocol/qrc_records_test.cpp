/*
 * Fills the driver's fixed-layout records with telling values, encodes them and looks for the
 * values at their byte offsets; most are also decoded back or decoded from hand-made bytes. A
 * round trip alone would miss a field that moved, because encoder and decoder would move together,
 * so the offsets are written out as numbers.
 */
#include "protocol/qrc_records.h"

#include <gtest/gtest.h>
#include <vector>

using namespace proto;

TEST(QrcRecords, DriverVersionByteExact) {
  DriverVersion v{0, 5, 0, 0x20, 0, 3, 28, 20, 2, 12, 17, 0};
  auto b = encode_fields(v);
  // Values and bytes do not run in step: the second value, 5, lands at byte 4, and a zero byte 13
  // stands between 12 and 17.
  const uint8_t want[16] = {0, 0, 0, 0, 5, 0, 0x20, 0, 3, 28, 20, 2, 12, 0, 17, 0};
  EXPECT_EQ(0, memcmp(b.data(), want, 16));
  DriverVersion back;
  ASSERT_TRUE(decode_fields(std::span<const uint8_t>(b), back));
  EXPECT_EQ(back, v);
}

TEST(QrcRecords, SmallRecordsAtTheirOffsets) {
  TimeRecord t{0, 0x11223344, 0xAABBCCDD};
  auto tb = encode_fields(t);
  EXPECT_EQ(get_u32le(&tb[4]), 0x11223344u);
  EXPECT_EQ(get_u32le(&tb[8]), 0xAABBCCDDu);
  // The rest of the 32-byte record has to go out as zeros.
  for (size_t i = 12; i < 32; ++i) EXPECT_EQ(tb[i], 0) << i;

  // Built by hand and not by the encoder, so the decoder is checked by itself: two single bytes at
  // 6 and 7, then two 32-bit masks at 8 and 12.
  std::vector<uint8_t> os(64, 0);
  os[6] = 40;
  os[7] = 7;
  put_u32le(&os[8], 0xF);
  put_u32le(&os[12], 0xFF);
  OsParamsRecord p;
  ASSERT_TRUE(decode_fields(std::span<const uint8_t>(os), p));
  EXPECT_EQ(p.max_channels, 40);
  EXPECT_EQ(p.max_targets, 7);
  EXPECT_EQ(p.channel_mask, 0xFu);
  EXPECT_EQ(p.target_mask, 0xFFu);

  TraceIntervalRecord r;
  std::vector<uint8_t> shortrec(15, 0);
  EXPECT_FALSE(decode_fields(std::span<const uint8_t>(shortrec), r)); // length checked first
}

TEST(QrcRecords, TkaFieldOffsets) {
  Tka t;
  t.tka_Controllers = 1;
  t.tka_QRCControllers = 2;
  t.tka_ExternalEntries = 3;
  t.tka_LogDevs = 0x04040404;
  t.tka_Requests = 0x64646464;
  t.tka_Version = fixed_text<16>(" 5.00-12");
  t.tka_Date = fixed_text<16>("Mar 28, 2002");
  t.tka_TimerInterval = 7;
  t.tka_events = 0x74747474;
  t.tka_PerfTraceInterval = 9;
  t.tka_PerfWaitCnts = 0x9696;
  t.tka_UserScanDone = 1;
  t.tka_NewEventScanning = 1;
  t.tka_HealthPasses = 0xB0B0B0B0;
  auto b = encode_fields(t);
  EXPECT_EQ(b[4], 1);
  EXPECT_EQ(b[5], 2);
  // Nothing was set for byte 6, between the two controller counts and the external entries, so it
  // stays zero.
  EXPECT_EQ(b[6], 0);
  EXPECT_EQ(b[7], 3);
  EXPECT_EQ(get_u32le(&b[8]), 0x04040404u);
  EXPECT_EQ(get_u32le(&b[64]), 0x64646464u);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(&b[80])), " 5.00-12");
  // The version text has 8 characters with its leading blank and starts at 80, so byte 88 must be
  // the zero that ends it. The string comparison above relies on that zero.
  EXPECT_EQ(b[88], 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(&b[96])), "Mar 28, 2002");
  EXPECT_EQ(b[115], 7);
  EXPECT_EQ(get_u32le(&b[116]), 0x74747474u);
  EXPECT_EQ(b[149], 9);
  EXPECT_EQ(get_u16le(&b[150]), 0x9696);
  EXPECT_EQ(b[158], 1);
  EXPECT_EQ(b[172], 1);
  EXPECT_EQ(get_u32le(&b[176]), 0xB0B0B0B0u);
  // The last field set takes bytes 176-179; everything after it up to 256 must be zero.
  for (size_t i = 180; i < 256; ++i) EXPECT_EQ(b[i], 0) << i;

  Tka back;
  ASSERT_TRUE(decode_fields(std::span<const uint8_t>(b), back));
  EXPECT_EQ(back, t);
  // The leading blank belongs to the version text and has to survive decoding.
  EXPECT_EQ(back.version_text(), " 5.00-12");
  EXPECT_EQ(back.date_text(), "Mar 28, 2002");
}

TEST(QrcRecords, ControllerInfoLayout) {
  ControllerInfo c;
  c.number = 2;
  c.bus_type = 6;
  c.bus_flags = 0x00E0;
  c.fw_minor = 0x31;
  c.fw_major = 7;
  c.fw_build = 0x1234;
  c.fw_turn = 9;
  // The two flags share one 16-bit field and are joined by OR; together they read 0x0104 at byte
  // 56 below.
  c.flags = ControllerInfo::kFlagNewInterface | ControllerInfo::kFlagDual;
  c.type_code = 103;
  c.state = ControllerInfo::kStateOffline;
  c.cache_size = 256u << 20;
  c.partner = 3;
  c.name = fixed_text<16>("ZX-1000");
  c.dual_active = 4;
  c.identity[15] = 0x5A;
  auto b = encode_fields(c);
  EXPECT_EQ(b[4], 2);
  EXPECT_EQ(b[6], 6);
  EXPECT_EQ(get_u16le(&b[10]), 0x00E0);
  EXPECT_EQ(b[32], 0x31);
  EXPECT_EQ(b[33], 7);
  EXPECT_EQ(get_u16le(&b[40]), 0x1234);
  EXPECT_EQ(b[42], 9);
  EXPECT_EQ(b[43], 0);
  EXPECT_EQ(get_u16le(&b[56]), 0x0104);
  // Bytes 63 and 67 and the word at 88 were not assigned above: the values 1, 1 and 64 come with
  // the record itself. A change to them would reach whoever reads the encoded record.
  EXPECT_EQ(b[63], 1);
  EXPECT_EQ(b[67], 1);
  EXPECT_EQ(b[74], 103);
  EXPECT_EQ(get_u32le(&b[80]), 1u << 22);
  EXPECT_EQ(get_u32le(&b[88]), 64u);
  EXPECT_EQ(get_u32le(&b[96]), 256u << 20);
  EXPECT_EQ(b[159], 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(&b[176])), "ZX-1000");
  EXPECT_EQ(b[193], 4);
  // The last of the 16 identity bytes is at 211, so the field starts at 196; zeros fill the record
  // from 212 to its end at 260.
  EXPECT_EQ(b[211], 0x5A);
  for (size_t i = 212; i < 260; ++i) EXPECT_EQ(b[i], 0) << i;

  ControllerInfo back;
  ASSERT_TRUE(decode_fields(std::span<const uint8_t>(b), back));
  EXPECT_EQ(back, c);
}
