/*
 * Converts the line settings to and from their one-line text. Parsing checks only that values fit
 * their fields; whether a port can take them is left to CommLineInRange, so 9 data bits parse but
 * are out of range.
 */
#include "clients/common/events/comm_line.h"

#include "clients/common/files/number_text.h"

namespace common {

bool ParseCommSetting(std::string_view t, CommLineSettings &line) {
  int port = 0, baud = 0, rest[4] = {};
  size_t comma = t.find(',');
  if (comma == std::string_view::npos || !ParseDecimal(t.substr(0, comma), &port)) return false;
  t.remove_prefix(comma + 1);
  // For "1,19200l,0,8,0,2" the port is already cut off; the baud rate ends at this 'l', and 0, 8,
  // 0 and 2 land in rest.
  size_t ell = t.find("l,");
  if (ell == std::string_view::npos || !ParseDecimal(t.substr(0, ell), &baud)) return false;
  // Only digits (and leading blanks) may stand between the comma and the 'l'.
  for (char c : t.substr(0, ell))
    if (!(c == ' ' || (c >= '0' && c <= '9'))) return false;
  t.remove_prefix(ell + 2);
  if (ScanDecimals(t, ',', 4, rest) != 4) return false;
  // Tested as int, because narrowing first would turn 256 into 0.
  auto fits_byte = [](int v) { return v >= 0 && v <= 255; };
  if (!fits_byte(port) || baud <= 0 || !fits_byte(rest[0]) || !fits_byte(rest[1]) || !fits_byte(rest[2]) ||
      !fits_byte(rest[3]))
    return false;
  line = CommLineSettings{uint8_t(port), uint32_t(baud), uint8_t(rest[0]), uint8_t(rest[1]), uint8_t(rest[2]),
                          uint8_t(rest[3])};
  return true;
}

bool CommLineInRange(const CommLineSettings &line) {
  return line.parity <= 4 && line.data_bits >= 5 && line.data_bits <= 8 && line.stop_bits <= 2 && line.flow <= 7;
}

std::string FormatCommSetting(const CommLineSettings &line) {
  return std::to_string(line.port) + "," + std::to_string(line.baud) + "l," + std::to_string(line.parity) + "," +
         std::to_string(line.data_bits) + "," + std::to_string(line.stop_bits) + "," + std::to_string(line.flow);
}

// Port 0 gives "COM0".
std::string CommPortName(int port) { return port >= kListedCommPorts ? "TELNET" : "COM" + std::to_string(port); }

} // namespace common
