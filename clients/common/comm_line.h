// The serial alert channel's line settings, as both clients keep them in
// "COMM_SETTING" of their alert settings, with the channel's start values.
#pragma once

#include <cstdint>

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

} // namespace common
