// The serial alert channel's line settings, as both clients keep them in
// "COMM_SETTING" of their alert settings, with the channel's start values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace common {

struct CommLineSettings {
  uint8_t port = 0;       // 1-4 COM1-COM4, 5 and up TELNET, 0 none
  uint32_t baud = 19200;
  uint8_t parity = 0;     // 0 none, 1 odd, 2 even, 3 mark, 4 space
  uint8_t data_bits = 8;  // 5-8
  uint8_t stop_bits = 0;  // 0 one, 1 one and a half, 2 two
  uint8_t flow = 2;       // bit 0 DTR/DSR, bit 1 RTS/CTS, bit 2 XON/XOFF
  bool operator==(const CommLineSettings &) const = default;
};

// ParseCommSetting: "%d,%ul,%d,%d,%d,%d" of port, baud rate (followed by
// the letter l), parity, data bits, stop bits and flow bits into line.
// False, line unchanged, when the six do not all read or a value does not
// fit its field (a baud rate of 0 included).
bool ParseCommSetting(std::string_view text, CommLineSettings &line);

// CommLineInRange: every value is one the line can take (parity 0-4, data
// bits 5-8, stop bits 0-2, flow bits 0-7).
bool CommLineInRange(const CommLineSettings &line);

// FormatCommSetting: the value ParseCommSetting reads, as "1,19200l,0,8,0,2".
std::string FormatCommSetting(const CommLineSettings &line);

// The ports the line settings offer by name: COM1-COM4 and, as 5, the
// TELNET device (which every number from 5 opens).
inline constexpr int kListedCommPorts = 5;
// CommPortName: "COM" and the number up to 4, "TELNET" from 5, as the
// channel names the port it opens.
std::string CommPortName(int port);

} // namespace common
