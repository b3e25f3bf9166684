/*
 * Condenses a controller command into ten bytes and writes summaries, statuses and data dumps to
 * the debug log. Both summary builders start from base(), which zeroes the array and sets the
 * kind, code and data length, and then overlay bytes chosen by opcode through put(). An overlay
 * may replace the length bytes, so bytes 7 and 8 do not hold the length for every command. The
 * builders only compute; the trace functions do the writing.
 */
#include "server/passthru_trace.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "vxllib/vxl_debug.h"

namespace kivserv {

namespace {

constexpr uint8_t kOldInterface = 0x20, kNewInterface = 0x22;
constexpr uint8_t kOldPrefixed = 0x44; // byte 2 of the read/write-like old commands
constexpr uint8_t kRestoreBit = 0x80;

bool among(uint8_t v, std::initializer_list<uint8_t> set) { return std::find(set.begin(), set.end(), v) != set.end(); }

TraceSummary base(uint8_t kind, uint8_t code, uint32_t data_length) {
  TraceSummary s{};
  s[0] = kind;
  s[2] = code;
  // Only the low 16 bits are kept: a length of 512 (0x200) gives 02 00.
  s[7] = uint8_t(data_length >> 8);
  s[8] = uint8_t(data_length);
  return s;
}

// Puts the listed source bytes at summary bytes first, first + 1, ...
template <typename Src> void put(TraceSummary &s, size_t first, Src src, std::initializer_list<int> from) {
  // Nothing here checks the end of the ten bytes, so first plus the list's size must not exceed
  // 10; three bytes from 7 just fit.
  size_t at = first;
  for (int b : from) s[at++] = src(b);
}

} // namespace

TraceSummary old_command_summary(uint8_t opcode, std::span<const uint8_t, 6> bytes2to7, uint8_t byte12,
                                 uint32_t data_length) {
  // Takes command byte numbers, not span indexes: byte 2 is bytes2to7[0]. Lists may name only 2 to
  // 7 and 12, as any other number would index outside the span.
  auto cmd = [&](int n) -> uint8_t { return n == 12 ? byte12 : bytes2to7[size_t(n - 2)]; };
  TraceSummary s = base(kOldInterface, opcode, data_length);
  if (among(opcode, {0x08, 0x0F, 0x1B, 0x1E, 0x28, 0x29})) {
    s[2] = kOldPrefixed;
    // Opcodes 0x0F and 0x1E with the top bit of byte 7 set are shown as 0x1B. Opcode 0x1E with
    // byte 7 = 0x81 gives 44 1b 81 in bytes 2 to 4.
    s[3] = among(opcode, {0x0F, 0x1E}) && (cmd(7) & kRestoreBit) ? 0x1B : opcode;
    s[4] = cmd(7);
  } else if (opcode == 0x21) {
    put(s, 3, cmd, {6, 5, 4});
    // Replaces the data length with command bytes 3 and 2, continuing the descending order begun
    // at byte 3.
    put(s, 7, cmd, {3, 2});
  } else if (opcode == 0x25) {
    s[3] = cmd(2);
    s[9] = cmd(12);
  } else if (among(opcode, {0x33, 0x34, 0x69})) {
    put(s, 7, cmd, {6, 7, 12});
  } else if (among(opcode, {0x4D, 0x4E})) {
    s[3] = cmd(2);
    s[7] = 0;
    // These two opcodes are shown with a fixed length of 16, whatever data_length says.
    s[8] = 16;
  } else if (opcode == 0x72) {
    put(s, 3, cmd, {2, 3, 4, 5});
  } else if (among(opcode, {0xD1, 0xD2})) {
    put(s, 3, cmd, {2, 3});
    put(s, 7, cmd, {4, 7});
  } else if (among(opcode, {0xD3, 0xD4})) {
    put(s, 7, cmd, {4, 7});
  } else {
    put(s, 3, cmd, {2, 3, 4});
  }
  return s;
}

TraceSummary new_command_summary(std::span<const uint8_t, 32> block, uint32_t data_length) {
  auto b = [&](int n) -> uint8_t { return block[size_t(n)]; };
  const uint8_t sub = block[21];
  TraceSummary s = base(kNewInterface, sub, data_length);
  if (among(sub, {3, 13, 134, 135, 136, 137, 138, 139, 140, 141, 193, 196, 198, 203, 204, 206, 207})) {
    put(s, 3, b, {17, 16});
  } else if (among(sub, {5, 197})) {
    put(s, 3, b, {18, 17});
  } else if (sub == 12) {
    // Six bytes from position 3 reach position 8, so the data length is overwritten here.
    put(s, 3, b, {25, 26, 27, 28, 29, 30});
  } else if (among(sub, {15, 148, 155, 200, 201})) {
    put(s, 3, b, {18, 17, 16});
  } else if (among(sub, {211, 212})) {
    put(s, 4, b, {22, 23});
  } else if (sub == 21) {
    put(s, 3, b, {17, 16, 23, 22});
  } else if (among(sub, {44, 113})) {
    put(s, 3, b, {22, 23, 24});
  } else if (among(sub, {112, 129, 215})) {
    s[3] = b(22);
  } else if (among(sub, {130, 202})) {
    put(s, 3, b, {17, 16, 22});
  } else if (among(sub, {144, 173, 174})) {
    put(s, 3, b, {22, 23, 24, 25});
  } else if (sub == 216) {
    // A sub-opcode in none of the lists keeps just what base() set.
    put(s, 3, b, {22, 23});
  }
  return s;
}

void trace_summary(const TraceSummary &summary, uint8_t controller) {
  std::string line = "CDB = ";
  char hex[8];
  for (uint8_t v : summary) {
    std::snprintf(hex, sizeof hex, "%02x ", v);
    line += hex;
  }
  vxl::dbg_pr("%s  ctl = %2d\n", line.c_str(), int(controller));
}

void trace_status(uint32_t status) { vxl::dbg_pr("Status = %x\n", status); }

void trace_data(std::span<const uint8_t> data) {
  if (!data.empty()) vxl::dbg_hexdump(data.data(), data.size());
}

} // namespace kivserv
