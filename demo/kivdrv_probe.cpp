// kivdrv-probe <port>: asks kivdrvd on 127.0.0.1:<port> for its version, its
// time and its system information, and prints each reply decoded.
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "protocol/framing.h"
#include "protocol/ioctl_header.h"
#include "protocol/qrc_codes.h"
#include "protocol/qrc_records.h"

namespace {

// One exchange: the request, the acknowledgement, the reply. The record
// comes back in rec; false when the exchange failed.
bool exchange(int fd, uint32_t code, std::vector<uint8_t> &rec, uint32_t &status) {
  auto hdr = proto::encode_ioctl_header(proto::make_request_header(code, uint32_t(rec.size())));
  if (proto::send_all(fd, hdr.data(), hdr.size()) < 0 || proto::send_all(fd, rec.data(), rec.size()) < 0) return false;
  for (;;) {
    if (proto::recv_exact(fd, hdr.data(), hdr.size()) != ssize_t(hdr.size())) return false;
    proto::IoctlHeader h;
    proto::decode_ioctl_header(hdr, h);
    if (h.is_ack() && !h.is_reply()) continue;
    if (h.msgSize > proto::kIoctlMaxPayload) return false; // checked before it sizes the buffer
    rec.assign(h.msgSize, 0);
    status = h.status;
    return proto::recv_exact(fd, rec.data(), rec.size()) == ssize_t(rec.size());
  }
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: kivdrv-probe <port>\n");
    return 2;
  }
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(atoi(argv[1])));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
    perror("kivdrv-probe: connect");
    return 1;
  }
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  uint32_t status = 0;

  std::vector<uint8_t> rec(proto::DriverVersion::kSize, 0);
  proto::DriverVersion v;
  if (!exchange(fd, proto::QRCIOC_GET_DRIVER_VERSION, rec, status) || !proto::decode_fields(std::span<const uint8_t>(rec), v))
    return 1;
  printf("QRCIOC_GET_DRIVER_VERSION  status 0x%X: version %u.%02u (0x%02X), build %u, built %02u/%02u/%02u%02u, "
         "platform %u\n",
         status, v.major, v.minor, v.level, v.build, v.month, v.day, v.century, v.year, v.platform);

  rec.assign(proto::TimeRecord::kSize, 0);
  proto::TimeRecord t;
  if (!exchange(fd, proto::QRCIOC_GETSYSTIME, rec, status) || !proto::decode_fields(std::span<const uint8_t>(rec), t))
    return 1;
  time_t secs = time_t(t.seconds);
  char when[64];
  strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", localtime(&secs));
  printf("QRCIOC_GETSYSTIME          status 0x%X: %u s since 1970 (%s), %u hundredths\n", status, t.seconds, when,
         t.hundredths);

  rec.assign(proto::Tka::kSize, 0);
  proto::Tka k;
  if (!exchange(fd, proto::QRCIOC_GETSYSINFO, rec, status) || !proto::decode_fields(std::span<const uint8_t>(rec), k))
    return 1;
  printf("QRCIOC_GETSYSINFO          status 0x%X: version text \"%.*s\", date \"%.*s\", controllers %u, "
         "monitor interval %u s, events %u, user scan done %u\n",
         status, int(k.version_text().size()), k.version_text().data(), int(k.date_text().size()),
         k.date_text().data(), k.tka_Controllers, k.tka_TimerInterval, k.tka_events, k.tka_UserScanDone);
  close(fd);
  return 0;
}
