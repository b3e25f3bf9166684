/*
 * Checks how a remote ioctl code is taken apart into directions, record size, group letter and
 * number, and that qrc_make puts the same code together again. Further tests cover the lookup that
 * tells where a record keeps the length and pointer of its extra data, and the test for codes that
 * return a trace page.
 */
#include "protocol/qrc_codes.h"

#include <gtest/gtest.h>
#include <set>

using namespace proto;

TEST(QrcCodes, LayoutFieldsOfEveryCode) {
  std::set<uint32_t> seen;
  for (uint32_t code : kQrcAllCodes) {
    // insert() reports false for a value already in the set, so this catches two names for one
    // code.
    EXPECT_TRUE(seen.insert(code).second) << std::hex << code;
    EXPECT_TRUE(qrc_copy_out(code)) << std::hex << code;
    uint8_t g = qrc_group(code);
    EXPECT_TRUE(g == 'D' || g == 'M') << std::hex << code;
    EXPECT_EQ(qrc_make(qrc_copy_in(code), qrc_copy_out(code), qrc_record_size(code), g, qrc_number(code)), code);
  }
}

TEST(QrcCodes, DecodesSizesAndDirections) {
  struct Case { uint32_t code; size_t size; bool in; uint8_t group; uint8_t number; };
  const Case cases[] = {
      {QRCIOC_BUSCAN, 4, false, 'D', 0x0E},
      {QRCIOC_GET_CONTROLLER_INFO, 260, true, 'D', 0x00},
      {QRCIOC_USER_NCMD, 100, true, 'D', 0x37},
      {VQRCIOC_GETCONTROLLERINFO, 304, true, 'M', 0x00},
      {QRCIOC_GETSYSINFO, 256, false, 'D', 0x0F},
      {0x61F84D20, 504, true, 'M', 0x20},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(qrc_record_size(c.code), c.size) << std::hex << c.code;
    EXPECT_EQ(qrc_copy_in(c.code), c.in) << std::hex << c.code;
    EXPECT_EQ(qrc_group(c.code), c.group);
    EXPECT_EQ(qrc_number(c.code), c.number);
  }
}

TEST(QrcCodes, DataCarryingTable) {
  struct Case { uint32_t code; size_t record, len, ptr; };
  const Case carrying[] = {
      {QRCIOC_USER_CMD, 32, 4, 8},          {QRCIOC_ENABLECTLPERFTRACE, 52, 4, 8},
      {QRCIOC_PAUSEPERFTRACE, 52, 4, 8},    {QRCIOC_FIRSTPERFTRACEDATA, 52, 4, 8},
      {QRCIOC_OSI_CDB, 112, 4, 8},          {QRCIOC_USER_CDB, 112, 4, 8},
      {QRCIOC_HBAIOCTL, 32, 20, 24},        {QRCIOC_USER_NCMD, 100, 4, 20},
  };
  for (const auto &c : carrying) {
    auto f = qrc_data_field(c.code);
    ASSERT_TRUE(f) << std::hex << c.code;
    EXPECT_EQ(f->record_size, c.record);
    EXPECT_EQ(f->length_at, c.len);
    EXPECT_EQ(f->pointer_at, c.ptr);
  }
  // The size alone does not decide: 0x60344427 also has a record of 0x34 = 52 bytes, like the
  // trace codes above, but carries no data field.
  for (uint32_t code : {QRCIOC_GETSYSINFO, QRCIOC_SETTRACEINTERVAL, QRCIOC_GETEVENT, 0x60344427u, 0x60344431u})
    EXPECT_FALSE(qrc_data_field(code)) << std::hex << code;

  EXPECT_TRUE(qrc_returns_trace_page(QRCIOC_WAITPERFTRACEDATA));
  // Having a data field is not enough either: this code is in the table above, yet returns no
  // trace page.
  EXPECT_FALSE(qrc_returns_trace_page(QRCIOC_PAUSEPERFTRACE));
}
