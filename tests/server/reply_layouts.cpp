/*
 * Holds the reply tables and turns one of them into the exact bytes a handler test compares with.
 * A test makes a record with patterned(), gives the same bytes to the scripted driver and to
 * expected_reply(), and passes both replies to first_difference(). Each layout is a function-local
 * static, built on the first call and shared by reference afterwards. Some are built from the row
 * tables at the top, so they must not be asked for before those are constructed, as another file's
 * static initializer might do.
 */
#include "tests/server/reply_layouts.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"

namespace kivserv::test {

namespace {

// Command 2: reply | info byte.
const std::vector<LayoutRow> kInfoRows = {
    {16, 12, 1},   {17, 5, 3},    {20, 13, 3},   {23, 65, 1},  {24, 16, 4},   {28, 32, 4},  {32, 68, 1},
    {33, 59, 1},   {34, 40, 2},   {36, 60, 5},   {41, 69, 1},  {42, 66, 2},   {44, 80, 28}, {72, 75, 1},
    {73, 42, 1},   {74, 10, 2},   {76, 108, 20}, {96, 136, 4}, {100, 128, 4}, {104, 44, 4}, {108, 73, 1},
    {109, 74, 1},  {110, 56, 2},  {112, 156, 3}, {115, 153, 1},
};

// Takes the first table by value, so the shared rows are copied and stay unchanged.
std::vector<LayoutRow> plus(std::vector<LayoutRow> a, const std::vector<LayoutRow> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Leaves reply bytes 64-67 and 96-99 open, the two places where the old and new interface differ.
const std::vector<LayoutRow> kPhysInfoCommon = {
    {16, 16, 12}, {28, 36, 8},  {36, 44, 24}, {60, 72, 4},   {68, 108, 28}, {100, 14, 2},
    {102, 34, 1}, {103, 146, 1}, {104, 144, 2}, {106, 147, 1}, {107, kZero, 1}, {108, 80, 4},
};

} // namespace

const Layout &controller_info_layout() {
  // The rows fill bytes 16-115 without a gap, so nothing of the request's body survives in this
  // reply.
  static const Layout l{2, 116, kInfoRows};
  return l;
}
const Layout &controller_info_new_layout() {
  // Byte 119, bytes 120-127 and bytes 176-255 must be zeroed by the handler even when the request
  // had data there.
  static const Layout l{47, 256, plus(kInfoRows, {{116, 159, 1}, {117, 192, 1}, {118, 193, 1}, {119, kZero, 1}, {120, kZero, 8}, {128, 160, 16},
                                                  {144, 176, 16}, {160, 196, 16}, {176, kZero, 80}})};
  return l;
}
const Layout &physdev_info_layout_old() {
  // Record bytes 80-83 appear twice in the old reply, at 96 and, through the common rows, at 108.
  static const Layout l{3, 112, plus(kPhysInfoCommon, {{64, 76, 4}, {96, 80, 4}})};
  return l;
}
const Layout &physdev_info_layout_new() {
  static const Layout l{3, 112, plus(kPhysInfoCommon, {{96, 140, 4}})};
  return l;
}
const Layout &logdev_info_layout() {
  static const Layout l{4, 32, {{16, 10, 1}, {17, 11, 1}, {18, 84, 2}, {20, 36, 4}, {24, 40, 4}, {28, 44, 4}}};
  return l;
}
const Layout &physdev_stats_layout() {
  // Bytes 60-63 have no row: they keep the request's bytes, or are zero if the request was
  // shorter.
  static const Layout l{5, 64, {{16, 84, 4}, {20, 88, 4}, {24, 96, 4}, {28, 100, 4}, {32, kZero, 16}, {48, 92, 4},
                                {52, 104, 4}, {56, 136, 4}}};
  return l;
}
const Layout &logdev_stats_layout() {
  static const Layout l{6, 68, {{16, 60, 4}, {20, 48, 4}, {24, 52, 4}, {28, 68, 4}, {32, 72, 4}, {36, kZero, 16},
                                {52, 64, 4}, {56, 56, 4}, {60, 76, 4}, {64, 80, 4}}};
  return l;
}
const Layout &driver_version_layout() {
  static const Layout l{22, 28, {{16, 4, 8}, {24, 12, 2}, {26, kZero, 2}}};
  return l;
}
const Layout &event_count_layout() {
  static const Layout l{24, 44, {{16, 4, 4}}};
  return l;
}
const Layout &badblock_count_layout() {
  static const Layout l{42, 32, {{16, 4, 4}}};
  return l;
}
const Layout &reqsense_count_layout() {
  static const Layout l{44, 48, {{16, 4, 4}}};
  return l;
}
const Layout &badblock_info_layout() {
  // Rows may reach into the header: bytes 8 and 11 come from the record, while 9 and 10 stay as
  // the client sent them.
  static const Layout l{43, 32, {{8, 16, 1}, {11, 17, 1}, {16, 4, 4}, {20, 8, 4}, {24, 12, 4}, {28, kZero, 4}}};
  return l;
}
const Layout &event_packet_layout() {
  // The rows replace everything from byte 5 on, so of the request only the command code carries
  // over.
  static const Layout l{25, 44, {{5, kZero, 3}, {8, 16, 4}, {12, kZero, 4}, {16, 4, 4}, {20, 8, 4}, {24, 12, 4},
                                 {28, 20, 4}, {32, 24, 4}, {36, 28, 4}, {40, kZero, 4}}};
  return l;
}
const Layout &reqsense_info_layout() {
  static const Layout l{45, 48, {{8, 12, 4}, {16, 4, 4}, {20, 8, 4}, {24, kZero, 8}, {32, 16, 16}}};
  return l;
}
const Layout &logdev_sums_layout() {
  static const Layout l{34, 76, {{16, 12, 4}, {20, 16, 4}, {24, 28, 4}, {28, 20, 4}, {32, 24, 4}, {36, 32, 4},
                                 {40, 36, 4}, {44, kZero, 16}, {60, 8, 4}, {64, kZero, 12}}};
  return l;
}
const Layout &physdev_sums_layout() {
  static const Layout l{35, 88, {{16, 16, 4}, {20, 20, 4}, {24, 32, 4}, {28, 36, 4}, {32, 40, 4}, {36, 44, 4},
                                 {40, kZero, 16}, {56, 48, 4}, {60, 52, 4}, {64, 56, 4}, {68, 60, 4}, {72, 8, 4},
                                 {76, kZero, 12}}};
  return l;
}

Bytes expected_reply(const Layout &layout, std::span<const uint8_t> record, const Bytes &request) {
  // Sized for the longer of the two, so that copying a request longer than the reply stays in
  // bounds; the resize then cuts it to the reply length.
  Bytes r(std::max<size_t>(layout.length, request.size()), 0);
  std::memcpy(r.data(), request.data(), request.size());
  r.resize(layout.length);
  // Rows are applied in order without checking the record's size. The record must reach the end of
  // the furthest row, 196 + 16 = 212 bytes for command 47.
  for (const LayoutRow &row : layout.rows) {
    for (int i = 0; i < row.length; ++i)
      r[size_t(row.reply + i)] = row.record == kZero ? 0 : record[size_t(row.record + i)];
  }
  // The header fields are written after the rows, so neither a row nor the request's own status
  // can change them.
  proto::put_u32le(&r[proto::kKhLength], layout.length);
  r[proto::kKhCmd] = uint8_t(request[proto::kKhCmd] | 0x80);
  proto::put_u16le(&r[proto::kKhStatus], 0);
  return r;
}

// Values wrap at 256: with seed 3, byte 36 is 255 and byte 37 is 6. As 7 is odd, the first 256
// bytes are all different; after that the pattern repeats.
Bytes patterned(size_t size, uint8_t seed) {
  Bytes b(size);
  for (size_t i = 0; i < size; ++i) b[i] = uint8_t(i * 7 + seed);
  return b;
}

std::string first_difference(const Bytes &got, const Bytes &want) {
  // Unequal sizes return here, so the loop can index both replies by one length.
  if (got.size() != want.size())
    return "length " + std::to_string(got.size()) + ", want " + std::to_string(want.size());
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i])
      return "byte " + std::to_string(i) + ": " + std::to_string(got[i]) + ", want " + std::to_string(want[i]);
  return "";
}

} // namespace kivserv::test
