#include "clients/san/files/device_info_texts.h"

#include <algorithm>
#include <array>

namespace san {

namespace {
constexpr std::array<int, 5> kFibreControllerTypes = {103, 106, 107, 108, 109};
constexpr int kFibreRateMhz = 100;
} // namespace

std::string FormatTransferSpeed(int rate_mhz, int controller_type) {
  if (rate_mhz != 0) return std::to_string(rate_mhz) + "MHz";
  if (std::find(kFibreControllerTypes.begin(), kFibreControllerTypes.end(), controller_type) !=
      kFibreControllerTypes.end())
    return std::to_string(kFibreRateMhz) + " MHz";
  return "ASYNC";
}

} // namespace san
