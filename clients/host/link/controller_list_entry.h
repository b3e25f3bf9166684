// One controller of a server as the Global Status view, the main frame's
// controller list and the controller view keep it.
#pragma once

#include <array>
#include <cstdint>

namespace host {

struct ControllerListEntry {
  // From the server's controller list word: 0 none (word 0), 2 a controller
  // of the second kind (bit 16), else 1.
  uint32_t kind = 0;
  uint8_t controller = 0;   // index on the server
  uint8_t type_code = 0;    // controller report byte 109
  uint8_t report_byte_114 = 0;
  std::array<char, 17> model{}; // report bytes 144-159 and a terminating zero
  std::array<uint8_t, 16> identity{}; // report bytes 160-175, no terminator
  // 0 single; dual-active: bits 0-5 the partner's number, bit 7 first and
  // bit 6 second of a pair shown side by side, both: unpaired.
  uint8_t partner_flags = 0;
  uint32_t report_byte_115 = 0;
  uint32_t channel_count = 0; // report byte 36
  uint32_t firmware_minor = 0; // report byte 28
  uint32_t firmware_major = 0; // report byte 29

  void SetFirmwareMajor(uint32_t v) { firmware_major = v; }
  void SetFirmwareMinor(uint32_t v) { firmware_minor = v; }
  uint32_t GetFirmwareMajor() const { return firmware_major; }
  uint32_t GetFirmwareMinor() const { return firmware_minor; }
  bool operator==(const ControllerListEntry &) const = default;
};

} // namespace host
