// Event wait and driver time.
#include <array>
#include <ctime>

#include "protocol/qrc_codes.h"
#include "protocol/qrc_records.h"
#include "protocol/status.h"
#include "vxllib/vxl_events.h"
#include "vxllib/vxl_exchange.h"

namespace vxl {

namespace st = proto::status;

namespace {

constexpr uint32_t kRingSize = 256; // entries the driver's event ring holds
uint32_t g_start_time = 0;

// One exchange of a typed record; rec is read back from what the request
// left in the bytes (unchanged after a transport failure).
template <typename R> uint32_t exchange(int fd, const RequestFn &request, uint32_t code, R &rec) {
  std::array<uint8_t, R::kSize> bytes{};
  proto::encode_fields(rec, std::span<uint8_t>(bytes));
  uint32_t rc = request(fd, code, bytes.data());
  proto::decode_fields(std::span<const uint8_t>(bytes), rec);
  return rc;
}

} // namespace

uint32_t vxl_request(int fd, uint32_t code, void *record) { return vxl_ioctl(fd, code, record); }

uint32_t vxl_getevent(int fd, const RequestFn &request, proto::EventInfo &ev) {
  uint32_t wanted = ev.ei_SeqNo;
  for (;;) {
    // The status word goes out as 0, so a transport failure, which leaves
    // the record as sent, is told from a status of the daemon.
    ev.ei_SeqNo = wanted;
    ev.ei_Status = 0;
    uint32_t rc = exchange(fd, request, proto::QRCIOC_GETEVENTWAIT, ev);
    if (rc == 0) return 0;
    if (ev.ei_Status == 0) return rc;
    if (ev.ei_Status != st::kEntryNotHeld) return ev.ei_Status;

    ev.ei_Status = 0;
    rc = exchange(fd, request, proto::QRCIOC_GETEVENTCOUNT, ev);
    if (rc != 0) return ev.ei_Status ? ev.ei_Status : rc;
    const uint32_t count = ev.ei_SeqNo;
    if (wanted >= count) return st::kEntryNotHeld; // not there yet; ev.ei_SeqNo holds the count
    if (count > kRingSize && wanted < count - kRingSize) ++wanted; // overwritten: step over it
  }
}

uint32_t setsystartime(int fd) { return setsystartime(fd, vxl_request); }

uint32_t setsystartime(int fd, const RequestFn &request) {
  g_start_time = vxl_time();
  proto::TimeRecord rec;
  uint32_t rc = exchange(fd, request, proto::QRCIOC_GETSYSTIME, rec);
  if (rc != 0) {
    vxl_errno = uint16_t(rc);
    return rc;
  }
  g_start_time -= rec.hundredths / 100;
  return 0;
}

uint32_t vxl_systartime() { return g_start_time; }

uint32_t vxl_drvtime(uint32_t driver_time) { return driver_time; }

uint32_t vxl_time() { return uint32_t(::time(nullptr)); }

std::string vxl_ctime(uint32_t t) {
  const time_t value = time_t(t);
  char text[32];
  if (!ctime_r(&value, text)) return "";
  return text;
}

} // namespace vxl
