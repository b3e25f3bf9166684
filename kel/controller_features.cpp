// What the library derives from a controller's information: feature bits,
// fixed limits and the SMART setting, and the SMART switch in its
// parameter block.
#include "kel/kel_frame.h"

#include "protocol/bytes.h"

#include <algorithm>

namespace {

// major x 1000000 + minor x 10000 + turn x 100 + build.
uint32_t firmwareVersion(std::span<const uint8_t, KEL_CONTROLLER_INFO_SIZE> info) {
  const uint8_t *fw = &info[KEL_INFO_FIRMWARE];
  // Bytes 8, 20, 1, 5 give 8200105. Versions compare correctly as plain numbers as long as the
  // last three fields stay below 100.
  return uint32_t(fw[0]) * 1000000 + uint32_t(fw[1]) * 10000 + uint32_t(fw[2]) * 100 + fw[3];
}

} // namespace

// Needs room for two bytes and zeroes any beyond them. Once the controller check has passed, bits
// is overwritten even if reading the information then fails, leaving only 0x02 in the second byte.
uint32_t kelGetFeatureBits(uint32_t controller, std::span<uint8_t> bits) {
  if (bits.size() < 2) return KEL_ERR_NOT_ENOUGH_MEMORY;
  if (!kelCheckController(controller, "kelGetFeatureBits")) return KEL_ERR_INVALID_CONTROLLER;
  std::fill(bits.begin(), bits.end(), 0);
  bits[1] = 0x02;
  std::array<uint8_t, KEL_CONTROLLER_INFO_SIZE> info;
  if (uint32_t rc = kelGetControllerInfoChecked(controller, info); rc != KEL_OK) return rc;
  uint8_t type = info[KEL_INFO_CONTROLLER_TYPE];
  // These types skip the version tests and end with 0xBE and 0x23, the 0x02 set earlier included.
  if (!kelIsFaultTolerantType(type)) {  // internal controllers
    bits[0] |= 0xBE;
    bits[1] |= 0x21;
    return KEL_OK;
  }
  uint32_t version = firmwareVersion(info);
  if (type == 109) bits[0] |= 0x40;
  // The thresholds add up. Version 8200105 passes the first three, giving 0x01 in the first byte
  // and 0x02 | 0x10 | 0x08 | 0x25 = 0x3F in the second.
  if (version > 7699999) bits[0] |= 0x01, bits[1] |= 0x10;
  if (version > 7999999) bits[1] |= 0x08;
  if (version > 8199999) bits[1] |= 0x25;
  if (version > 8989999) bits[0] |= 0x90, bits[1] |= 0x40;
  return KEL_OK;
}

uint32_t kelGetLimits(uint32_t controller, uint32_t &limit1, uint32_t &limit2, uint32_t &limit3, uint32_t &limit4,
                      uint32_t &limit5) {
  if (!kelCheckController(controller, "kelGetLimits")) return KEL_ERR_INVALID_CONTROLLER;
  std::array<uint8_t, KEL_CONTROLLER_INFO_SIZE> info;
  if (uint32_t rc = kelGetControllerInfoChecked(controller, info); rc != KEL_OK) return rc;
  // Only this limit depends on the controller; the information is read for it alone, and a failed
  // read leaves all five outputs untouched.
  limit1 = kelIsFaultTolerantType(info[KEL_INFO_CONTROLLER_TYPE]) ? 1 : 64;
  limit2 = 32;
  limit3 = 32;
  limit4 = 64;
  limit5 = 256;
  return KEL_OK;
}

uint32_t kelGetSmartParameters(uint32_t controller, uint16_t &value) {
  if (!kelCheckController(controller, "kelGetSmartParameters")) return KEL_ERR_INVALID_CONTROLLER;
  std::array<uint8_t, KEL_CONTROLLER_INFO_SIZE> info;
  if (uint32_t rc = kelGetControllerInfoChecked(controller, info); rc != KEL_OK) return rc;
  value = proto::get_u16le(&info[KEL_INFO_SMART]);
  return KEL_OK;
}

// Reads the whole parameter block, changes one bit and writes the block back, so the other
// settings keep the values just read. Any nonzero enable sets the bit.
uint32_t kelSetSmartParameters(uint32_t controller, uint32_t enable) {
  constexpr size_t kSmartByte = 21;
  constexpr uint8_t kSmartBit = 0x02;
  if (!kelCheckController(controller, "kelSetSmartParameters")) return KEL_ERR_INVALID_CONTROLLER;
  std::array<uint8_t, KEL_CONTROLLER_PARAMETERS_SIZE> parameters;
  // A block that could not be read is never written back.
  if (uint32_t rc = kelGetControllerParameters(controller, parameters); rc != KEL_OK) return rc;
  if (enable) parameters[kSmartByte] |= kSmartBit;
  else parameters[kSmartByte] &= uint8_t(~kSmartBit);
  return kelSetControllerParameters(controller, parameters);
}
