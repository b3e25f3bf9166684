// The older configuration text file that fits the old-interface controller
// of the offline configuration scenario (etc/scenarios/offline-config.json):
// group 0 on 0:2-0:4 (2048 MB each), the spare 1:0, stripe code 4 with the
// factors 4 (kept) and 8 (controller).
#pragma once

#include <string>

namespace autotest {

// The controller information bytes the stripe sizes depend on.
struct OlderFirmware {
  int minor = 0, major = 3, type = 0; // information bytes 28, 29 and 109
};

// The file's text with group_line as its first group; without the
// controller data block when data is false.
inline std::string OlderConfigurationFile(const std::string &group_line = "P 0 = 3.0;2.2048;3.2048;4.2048;",
                                          bool data = true, OlderFirmware firmware = {}) {
  std::string text = "FILE_TYPE = KIV_CONFIGURATION\r\nBEGIN\r\n" + group_line +
                     "\r\nEND\r\nBEGIN\r\nLD0 = 12582912.000000;8388608.000000;5;0;\r\nEND\r\nBEGIN\r\nH = 1;16;\r\n"
                     "END\r\n";
  if (!data) return text;
  std::string information;
  for (int i = 0; i < 256; ++i) // two lines of 128
    information += std::to_string(i == 28 ? firmware.minor : i == 29 ? firmware.major : i == 109 ? firmware.type : 0) +
                   (i == 127 ? ";\r\n" : ";");
  std::string zeros;
  for (int i = 0; i < 52; ++i) zeros += "0;";
  return text + "DATA_BEGIN\r\n0;0;0;0;0;0;4;0;0;0;4;8;" + zeros + "\r\nPLACE_HOLDER\r\n" + information +
         "\r\nDATA_END\r\nLUN_MAP_BEGIN\r\n0;0;0;20;\r\nLUN_MAP_END\r\n";
}

} // namespace autotest
