/*
 * Turns a device's type byte and its transfer rate into display text. The rate text falls back on
 * the controller's type when no rate is given, so both inputs matter at zero.
 */
#include "clients/san/files/device_info_texts.h"

#include <algorithm>
#include <array>

namespace san {

namespace {
// These codes are the ASCII letters 'g', 'j', 'k', 'l' and 'm'.
constexpr std::array<int, 5> kFibreControllerTypes = {103, 106, 107, 108, 109};
constexpr int kFibreRateMhz = 100;
constexpr int kHostlessControllerKind = 3;
} // namespace

bool IsFibreControllerType(int controller_type) {
  return std::find(kFibreControllerTypes.begin(), kFibreControllerTypes.end(), controller_type) !=
         kFibreControllerTypes.end();
}

std::string DeviceTypeName(uint8_t type, int controller_kind) {
  switch (type) {
  case 0: return "Disk";
  case 1: return "Tape";
  case 3: return "Processor";
  case 5: return "CDROM";
  case 199:
  case 204: return controller_kind == kHostlessControllerKind ? "" : "Host";
  default: return "Others";
  }
}

std::string FormatTransferSpeed(int rate_mhz, int controller_type) {
  // The two forms differ in spacing: 40 gives "40MHz", while 0 on type 106 gives "100 MHz".
  if (rate_mhz != 0) return std::to_string(rate_mhz) + "MHz";
  if (IsFibreControllerType(controller_type)) return std::to_string(kFibreRateMhz) + " MHz";
  return "ASYNC";
}

} // namespace san
