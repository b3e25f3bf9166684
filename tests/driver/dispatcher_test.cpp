/*
 * Exercises request handling in-process, with no socket: the code-to-name lookup, the local entry
 * that fills the caller's record in place, the version texts and the device state mapping.
 */
#include "driver/dispatcher.h"
#include "driver/own_requests.h"
#include "driver/tka.h"
#include "driver/version.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

#include "protocol/bytes.h"
#include "protocol/qrc_codes.h"

using namespace kiv;

TEST(Dispatcher, NameTable) {
  std::set<std::string> names;
  // The set drops repeats, so two codes sharing a name would bring the count below 52.
  for (uint32_t code : proto::kQrcAllCodes)
    if (std::string(qrc_name(code)) != "UNKNOWN") names.insert(qrc_name(code));
  EXPECT_EQ(names.size(), 52u);
  EXPECT_STREQ(qrc_name(proto::QRCIOC_SETTRACEINTERVAL), "UNKNOWN");
  EXPECT_STREQ(qrc_name(proto::QRCIOC_GET_CONTROLLER_INFO_OLD), "UNKNOWN");
  EXPECT_STREQ(qrc_name(0x21004D0C), "UNKNOWN");
  EXPECT_STREQ(qrc_name(proto::QRCIOC_BUSCAN), "QRCIOC_BUSCAN");
}

TEST(Dispatcher, LocalEntryCopiesByDirectionAndCounts) {
  // The counter is global, so it is compared with its earlier value, not a fixed number.
  uint32_t before = tka().tka_Requests;
  uint8_t rec[16];
  memset(rec, 0xEE, sizeof rec);
  EXPECT_EQ(kiv_local_ioctl(proto::QRCIOC_GET_DRIVER_VERSION, rec), 0u);
  EXPECT_EQ(rec[4], 5);
  EXPECT_EQ(rec[12], 12);
  EXPECT_EQ(tka().tka_Requests, before + 1);

  uint8_t interval[16] = {};
  proto::put_u32le(interval + 4, 0);
  kiv_local_ioctl(proto::QRCIOC_SETTRACEINTERVAL, interval);
  EXPECT_EQ(proto::get_u32le(interval), 0xF27Bu); // word 0 carries the status
}

TEST(Dispatcher, VersionTextsAndDeviceStates) {
  EXPECT_EQ(format_version_text(kDaemonVersion), " 5.00-12");
  EXPECT_EQ(format_date_text(kDaemonVersion), "Mar 28, 2002");
  proto::DriverVersion odd = kDaemonVersion;
  // With no month 13, the name is left out but the space before the day stays.
  odd.month = 13;
  EXPECT_EQ(format_date_text(odd), " 28, 2002");

  // Pairs match by index: 0x82 and 0x03 swap, while 0x01 and 0xFF both become 0x21.
  const uint8_t from[] = {0x00, 0x02, 0x82, 0x03, 0x10, 0x01, 0xFF};
  const uint8_t to[] = {0x00, 0x00, 0x03, 0x82, 0x01, 0x21, 0x21};
  for (size_t i = 0; i < sizeof from; ++i) EXPECT_EQ(devstate_translate(from[i]), to[i]) << i;
}
