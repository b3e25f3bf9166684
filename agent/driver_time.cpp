/*
 * Works out the driver's start second from its running time and keeps it for the process; event
 * times pass through unchanged.
 */
#include "agent/driver_time.h"

#include <array>
#include <atomic>
#include <ctime>

#include "protocol/bytes.h"
#include "protocol/qrc_codes.h"

namespace agent {

namespace {
std::atomic<uint32_t> g_start_time{0};
}

uint32_t take_driver_start_time(DriverLink &link) {
  constexpr size_t kTimeRecordSize = 32, kHundredthsAt = 8;
  std::array<uint8_t, kTimeRecordSize> record{};
  const uint32_t now = uint32_t(std::time(nullptr));
  uint32_t result = link.ipc_request(proto::QRCIOC_GETSYSTIME, record.data());
  // A running time of 12345 hundredths puts the start 123 seconds before now.
  g_start_time = result == 0 ? now - proto::get_u32le(&record[kHundredthsAt]) / 100 : now;
  return result;
}

uint32_t driver_time(uint32_t time) { return time; }

} // namespace agent
