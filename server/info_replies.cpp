/*
 * Builds the information replies in place in the client's message buffer. Most builders are driven
 * by tables: apply_map copies fields from a driver record to reply offsets and clears the listed
 * ranges, and the builder returns a fixed reply length. The controller lists are the exception, as
 * their length grows with the number of words. The builders leave kh_Status alone, so the handlers
 * pass the returned length to ok_reply, and msg must have room for the longest reply.
 */
#include "server/info_replies.h"

#include <algorithm>
#include <cstring>

#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"
#include "server/reply_maps.h"

namespace kivserv {

namespace {

using namespace proto;

constexpr uint32_t kListReplyBase = 16;
// The name field runs from byte 16 up to here, 96 bytes, far more than the longest name in
// kOsNames with its terminator.
constexpr uint32_t kServerInfoListAt = 112;
constexpr uint32_t kServerInfoNameAt = 16;
// The controller list sends higher platform codes as 0, so Linux (17) is not told apart from an
// unknown platform there; the server-info reply gives the name instead.
constexpr uint8_t kHighestListedPlatform = 9;

// Operating-system names by platform code; codes without a row give "".
struct OsRow {
  uint8_t code;
  const char *name;
};
constexpr OsRow kOsNames[] = {
    {1, "SVR4"},   {2, "Sun"},    {3, "SCO"},   {4, "UW"},    {5, "AIX"},    {6, "NT"},     {7, "NW"},
    {8, "OS2"},    {9, "Vines"},  {10, "DOS"},  {11, "BIOS"}, {12, "Win95"}, {13, "Win98"}, {16, "Win31"},
    {17, "Linux"}, {18, "2000"},  {19, "Irix"}, {20, "Win64"}, {21, "WinXP"},
};

// Commands 2 and 47: reply bytes from qrc_controller_info_s bytes.
constexpr FieldCopy kControllerInfo[] = {
    {16, 12, 1},  {17, 5, 3},    {20, 13, 3},   {23, 65, 1},  {24, 16, 4},  {28, 32, 4},  {32, 68, 1},
    {33, 59, 1},  {34, 40, 2},   {36, 60, 5},   {41, 69, 1},  {42, 66, 2},  {44, 80, 28}, {72, 75, 1},
    {73, 42, 1},  {74, 10, 2},   {76, 108, 20}, {96, 136, 4}, {100, 128, 4}, {104, 44, 4}, {108, 73, 1},
    {109, 74, 1}, {110, 56, 2},  {112, 156, 3}, {115, 153, 1}, {116, 159, 1}, {118, 193, 1},
};
// Command 47 goes on.
constexpr FieldCopy kControllerInfoNew[] = {
    {117, 192, 1}, {128, 160, 16}, {144, 176, 16}, {160, 196, 16},
};
// These ranges have no source field. The buffer still holds request bytes, so they are cleared
// here to keep them out of the reply.
constexpr ZeroRange kControllerInfoNewZero[] = {{119, 1}, {120, 8}, {176, 80}};
// The shared table also fills reply bytes 116 and 118. They lie past the end of the 116-byte
// reply, so only the 256-byte one carries them.
constexpr uint32_t kControllerInfoLength = 116, kControllerInfoNewLength = 256;

// Command 3 from qrc_physdev_stat_s; the sizes at 64 and 96 depend on the
// interface.
constexpr FieldCopy kPhysDevInfo[] = {
    {16, 16, 12},  // type, inquiry bytes, transfer flags, state, present, error counters
    {28, 36, 8},   // enclosure kind and configuration
    {36, 44, 24},  // copied words, fan and power-supply status
    {60, 72, 4},   // block size
    {68, 108, 28}, // inquiry id
    {100, 14, 2},  // speed flags
    {102, 34, 1},  // highest LUN
    {103, 146, 1}, // bus width
    {104, 144, 2}, // bus speed
    {106, 147, 1},
    {108, 80, 4},  // size in KB
};
constexpr ZeroRange kPhysDevInfoZero[] = {{107, 1}};
// Used for the old interface only: the block count at 64 and the KB size at 96 are copied as the
// driver gives them. The new interface computes the first from a different size field.
constexpr FieldCopy kPhysDevSizeOld[] = {{64, 76, 4}, {96, 80, 4}};
constexpr size_t kPdsBlockSize = 72, kPdsOrgDevSizeKB = 140;
constexpr uint32_t kPhysDevInfoLength = 112;

// Command 4 from qrc_logdev_stat_s.
constexpr FieldCopy kLogDevInfo[] = {
    {16, 10, 1}, {17, 11, 1}, {18, 84, 2}, {20, 36, 4}, {24, 40, 4}, {28, 44, 4},
};
constexpr uint32_t kLogDevInfoLength = 32;

// Command 5 from qrc_physdev_stat_s.
constexpr FieldCopy kPhysDevStats[] = {
    {16, 84, 4}, {20, 88, 4}, {24, 96, 4}, {28, 100, 4}, {48, 92, 4}, {52, 104, 4}, {56, 136, 4},
};
// Clears reply bytes 32-47, the gap between the fields copied to 28 and to 48.
constexpr ZeroRange kPhysDevStatsZero[] = {{32, 16}};
constexpr uint32_t kPhysDevStatsLength = 64;

// Command 6 from qrc_logdev_stat_s.
constexpr FieldCopy kLogDevStats[] = {
    {16, 60, 4}, {20, 48, 4}, {24, 52, 4}, {28, 68, 4}, {32, 72, 4}, {52, 64, 4}, {56, 56, 4}, {60, 76, 4}, {64, 80, 4},
};
constexpr ZeroRange kLogDevStatsZero[] = {{36, 16}};
constexpr uint32_t kLogDevStatsLength = 68;

// Commands 35 and 36 from the physical-device sums.
constexpr FieldCopy kPhysDevSums[] = {
    {16, 16, 4}, {20, 20, 4}, {24, 32, 4}, {28, 36, 4}, {32, 40, 4}, {36, 44, 4},
    {56, 48, 4}, {60, 52, 4}, {64, 56, 4}, {68, 60, 4}, {72, 8, 4},
};
// Reply bytes 40-55 and 76-87 have no counterpart in the sums; the second range runs to the end of
// the 88-byte reply.
constexpr ZeroRange kPhysDevSumsZero[] = {{40, 16}, {76, 12}};
constexpr uint32_t kPhysDevSumsLength = 88;

// Command 34 from the logical-drive sums.
constexpr FieldCopy kLogDevSums[] = {
    {16, 12, 4}, {20, 16, 4}, {24, 28, 4}, {28, 20, 4}, {32, 24, 4}, {36, 32, 4}, {40, 36, 4}, {60, 8, 4},
};
// Same idea with other offsets: 44-59 in the middle, and 64-75 up to the end at 76.
constexpr ZeroRange kLogDevSumsZero[] = {{44, 16}, {64, 12}};
constexpr uint32_t kLogDevSumsLength = 76;

// Command 22 from the driver version record.
constexpr FieldCopy kDriverVersion[] = {{16, 4, 8}, {24, 12, 2}};
constexpr ZeroRange kDriverVersionZero[] = {{26, 2}};
constexpr uint8_t kDriverVersionMarker = 21;
constexpr uint32_t kDriverVersionLength = 28;

// Writes four bytes a word with no check of its own, so the caller must leave room. The handlers
// pass at most 32 words, which end at byte 240 in the server-info reply.
void put_words(std::span<uint8_t> msg, size_t at, std::span<const uint32_t> words) {
  for (uint32_t w : words) {
    put_u32le(&msg[at], w);
    at += 4;
  }
}

} // namespace

std::string_view os_name(uint8_t code) {
  for (const OsRow &r : kOsNames)
    if (r.code == code) return r.name;
  return {};
}

uint32_t controller_list_reply(std::span<uint8_t> msg, std::span<const uint32_t> words, uint8_t platform) {
  put_words(msg, kListReplyBase, words);
  // The client learns the number of words from this byte; the handlers' limit of 32 controllers
  // keeps the count well inside 8 bits.
  msg[kKhCtl] = uint8_t(words.size());
  msg[kKhChn] = platform <= kHighestListedPlatform ? platform : 0;
  return kListReplyBase + 4 * uint32_t(words.size());
}

uint32_t server_info_reply(std::span<uint8_t> msg, std::span<const uint32_t> words, uint8_t platform) {
  put_words(msg, kServerInfoListAt, words);
  msg[kKhCtl] = uint8_t(words.size());
  msg[kKhChn] = 0;
  std::string_view name = os_name(platform);
  std::copy(name.begin(), name.end(), msg.begin() + kServerInfoNameAt);
  // The copy above brings no terminator, so it is added here: "Linux" fills bytes 16-20 and the
  // zero goes to 21. For an unknown platform the name is empty and byte 16 itself becomes zero.
  msg[kServerInfoNameAt + name.size()] = 0;
  return kServerInfoListAt + 4 * uint32_t(words.size());
}

uint32_t controller_info_reply(std::span<uint8_t> msg, std::span<const uint8_t> info, bool extended) {
  apply_map(msg, info, kControllerInfo);
  // The extended reply is the short one continued, so both start from the same table and only
  // command 47 goes on to the second.
  if (!extended) return kControllerInfoLength;
  apply_map(msg, info, kControllerInfoNew, kControllerInfoNewZero);
  return kControllerInfoNewLength;
}

uint32_t kb_to_device_blocks(uint32_t kb, uint32_t block_size) {
  // A device that reports no block size gets a count of 0; this test also guards the divisions
  // below.
  if (block_size == 0) return 0;
  // Split in two so that the integer ratio is never 0: with 4096-byte blocks 1000 KB gives 1000 /
  // 4 = 250, and with 512-byte blocks 2 * 1000 = 2000. A part block in the division is dropped.
  if (block_size >= 1024) return kb / (block_size / 1024);
  return (1024 / block_size) * kb;
}

uint32_t physdev_info_reply(std::span<uint8_t> msg, std::span<const uint8_t> pds, bool new_iface) {
  apply_map(msg, pds, kPhysDevInfo, kPhysDevInfoZero);
  if (!new_iface) {
    apply_map(msg, pds, kPhysDevSizeOld);
  } else {
    // The size in KB is reported as it is, and the block count is derived from it, so the two
    // reply fields describe the same capacity.
    const uint32_t kb = get_u32le(&pds[kPdsOrgDevSizeKB]);
    put_u32le(&msg[96], kb);
    put_u32le(&msg[64], kb_to_device_blocks(kb, get_u32le(&pds[kPdsBlockSize])));
  }
  return kPhysDevInfoLength;
}

uint32_t logdev_info_reply(std::span<uint8_t> msg, std::span<const uint8_t> lds) {
  apply_map(msg, lds, kLogDevInfo);
  return kLogDevInfoLength;
}

uint32_t logdev_stats_reply(std::span<uint8_t> msg, std::span<const uint8_t> lds) {
  apply_map(msg, lds, kLogDevStats, kLogDevStatsZero);
  return kLogDevStatsLength;
}

uint32_t physdev_stats_reply(std::span<uint8_t> msg, std::span<const uint8_t> pds) {
  apply_map(msg, pds, kPhysDevStats, kPhysDevStatsZero);
  return kPhysDevStatsLength;
}

uint32_t physdev_sums_reply(std::span<uint8_t> msg, std::span<const uint8_t> sums) {
  apply_map(msg, sums, kPhysDevSums, kPhysDevSumsZero);
  return kPhysDevSumsLength;
}

uint32_t logdev_sums_reply(std::span<uint8_t> msg, std::span<const uint8_t> sums) {
  apply_map(msg, sums, kLogDevSums, kLogDevSumsZero);
  return kLogDevSumsLength;
}

uint32_t driver_version_reply(std::span<uint8_t> msg, std::span<const uint8_t> version) {
  apply_map(msg, version, kDriverVersion, kDriverVersionZero);
  // Written over the controller byte the client sent, so this reply does not echo the request's
  // controller number.
  msg[kKhCtl] = kDriverVersionMarker;
  return kDriverVersionLength;
}

} // namespace kivserv
