// The reply layouts of kivserv's information commands as test data: which
// reply bytes come from which bytes of the driver record, which are zero,
// and the reply length. expected_reply() builds the whole reply a client
// must see from a record and the request it sent.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tests/server/client_end.h"

namespace kivserv::test {

struct LayoutRow {
  int reply;  // first reply byte
  int record; // first record byte, or kZero
  int length;
};
inline constexpr int kZero = -1;

struct Layout {
  uint8_t cmd;
  uint32_t length; // reply length
  std::vector<LayoutRow> rows;
};

// The layouts, by command: 2, 47, 3 (old and new interface: the size rows
// at 64 and 96 differ), 4, 5, 6, 22, 24, 42, 44 (counts), 43, 45, 34, 35/36.
const Layout &controller_info_layout();
const Layout &controller_info_new_layout();
const Layout &physdev_info_layout_old();
const Layout &physdev_info_layout_new(); // bytes 64-67 are computed: not in the rows
const Layout &logdev_info_layout();
const Layout &physdev_stats_layout();
const Layout &logdev_stats_layout();
const Layout &driver_version_layout();   // byte 8 = 21 is not a row
const Layout &event_count_layout();
const Layout &badblock_count_layout();
const Layout &reqsense_count_layout();
const Layout &badblock_info_layout();
const Layout &event_packet_layout();    // 25: kivs_event_info_s from qrc_event_info_s
const Layout &reqsense_info_layout();
const Layout &logdev_sums_layout();
const Layout &physdev_sums_layout();

// The reply a client sees: its request (zero-padded to the reply length),
// the rows applied, kh_Length and kh_Cmd | 0x80 and kh_Status 0.
Bytes expected_reply(const Layout &layout, std::span<const uint8_t> record, const Bytes &request);

// A record whose every byte differs from its neighbours (byte i = i * 7 + seed),
// so a byte copied from a wrong offset shows.
Bytes patterned(size_t size, uint8_t seed = 3);

// Names the first differing byte of two replies ("" when equal).
std::string first_difference(const Bytes &got, const Bytes &want);

} // namespace kivserv::test
