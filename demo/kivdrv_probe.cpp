// kivdrv-probe <port>: asks kivdrvd on 127.0.0.1:<port>, through vxllib, for
// its version, its time and its system information, and prints each reply
// decoded with the request's name and the status text; then a request the
// daemon does not serve, to show its status text.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "demo/demo_links.h"
#include "vxllib/vxllib.h"

namespace {

// One exchange through vxl_ioctl; false when the transport failed.
bool exchange(int fd, uint32_t code, std::vector<uint8_t> &rec, uint32_t &status) {
  status = vxl::vxl_ioctl(fd, code, rec.data());
  return !proto::status::is_transport_status(status) && status != proto::status::kConnectionEnded &&
         status != proto::status::kNoBuffer;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: kivdrv-probe <port>\n");
    return 2;
  }
  int fd = demo::open_driver_link("kivdrv-probe", argv[1]);
  if (fd < 0) return 1;
  uint32_t status = 0;

  std::vector<uint8_t> rec(proto::DriverVersion::kSize, 0);
  proto::DriverVersion v;
  if (!exchange(fd, proto::QRCIOC_GET_DRIVER_VERSION, rec, status) || !proto::decode_fields(std::span<const uint8_t>(rec), v))
    return 1;
  printf("%-26s status 0x%X (%s): version %u.%02u (0x%02X), build %u, built %02u/%02u/%02u%02u, "
         "platform %u\n",
         vxl::vxl_ioctlname(proto::QRCIOC_GET_DRIVER_VERSION), status, demo::status_text(status), v.major, v.minor, v.level,
         v.build, v.month, v.day, v.century, v.year, v.platform);

  rec.assign(proto::TimeRecord::kSize, 0);
  proto::TimeRecord t;
  if (!exchange(fd, proto::QRCIOC_GETSYSTIME, rec, status) || !proto::decode_fields(std::span<const uint8_t>(rec), t))
    return 1;
  time_t secs = time_t(t.seconds);
  char when[64];
  strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", localtime(&secs));
  printf("%-26s status 0x%X (%s): %u s since 1970 (%s), %u hundredths\n", vxl::vxl_ioctlname(proto::QRCIOC_GETSYSTIME),
         status, demo::status_text(status), t.seconds, when, t.hundredths);

  rec.assign(proto::Tka::kSize, 0);
  proto::Tka k;
  if (!exchange(fd, proto::QRCIOC_GETSYSINFO, rec, status) || !proto::decode_fields(std::span<const uint8_t>(rec), k))
    return 1;
  printf("%-26s status 0x%X (%s): version text \"%.*s\", date \"%.*s\", controllers %u, "
         "monitor interval %u s, events %u, user scan done %u\n",
         vxl::vxl_ioctlname(proto::QRCIOC_GETSYSINFO), status, demo::status_text(status), int(k.version_text().size()),
         k.version_text().data(), int(k.date_text().size()), k.date_text().data(), k.tka_Controllers, k.tka_TimerInterval, k.tka_events, k.tka_UserScanDone);

  const uint32_t unserved = 0x21004D0C;
  rec.assign(proto::qrc_record_size(unserved), 0);
  if (!exchange(fd, unserved, rec, status)) return 1;
  printf("%-26s status 0x%X (%s)\n", vxl::vxl_ioctlname(unserved), status, demo::status_text(status));
  vxl::kivdevclose(fd);
  return 0;
}
