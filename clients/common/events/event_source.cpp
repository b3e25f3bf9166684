/*
 * Turns an event's address bytes and detail word into display text. The switch only arranges the
 * values in the order the chosen format reads them; a single snprintf call then serves every
 * format, because printf ignores surplus arguments.
 */
#include "clients/common/events/event_source.h"

#include <cstdio>

namespace common {

std::string FormatEventSource(uint32_t index, uint8_t controller, uint32_t data, uint8_t channel, uint8_t target,
                              uint8_t lun) {
  if (index >= kAddressFormatCount) index = 0;
  // Eight values for every format; each takes what it has conversions for.
  unsigned v[8] = {controller, channel, target, lun, 0, 0, 0, 0};
  switch (index) {
  case 2: v[1] = lun; v[2] = target; break;
  case 11: v[1] = data; break;
  case 12: case 13: case 14:
    // Lowest byte first: 0x04030201 fills v[4] to v[7] with 1, 2, 3, 4.
    for (int i = 0; i < 4; ++i) v[4 + i] = (data >> (8 * i)) & 0xFF;
    break;
  case 16: v[4] = data; break;
  default: break;
  }
  char text[128];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::snprintf(text, sizeof text, DeviceAddressFormats[index], v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
#pragma GCC diagnostic pop
  return text;
}

} // namespace common
