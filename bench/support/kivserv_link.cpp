#include "bench/support/kivserv_link.h"

#include <unistd.h>

#include "protocol/bytes.h"
#include "protocol/framing.h"
#include "protocol/kivs_hdr.h"
#include "tests/support/ports.h"

namespace kivbench {

namespace {

// Sends the request and reads its whole reply (its length checked against
// the buffer before the rest is read); the reply's status, or -1 when no
// whole reply came.
int exchange_status(int fd, const uint8_t *request, size_t size) {
  uint8_t reply[65536];
  if (proto::send_all(fd, request, size) != ssize_t(size) || proto::recv_exact(fd, reply, 16) != 16) return -1;
  const uint32_t length = proto::get_u32le(reply + proto::kKhLength);
  if (length < 16 || length > sizeof reply) return -1;
  if (length > 16 && proto::recv_exact(fd, reply + 16, length - 16) != ssize_t(length - 16)) return -1;
  return proto::get_u16le(reply + proto::kKhStatus);
}

} // namespace

bool kivserv_round_trip(int fd, const uint8_t *request, size_t size) { return exchange_status(fd, request, size) == 0; }

bool kivserv_exchange(int fd, const uint8_t *request, size_t size) { return exchange_status(fd, request, size) >= 0; }

int kivserv_signed_on(uint16_t port, const std::array<uint8_t, proto::kKivsLoginSize> &login) {
  const int fd = kivtest::connect_loopback(port, 0);
  if (fd < 0) return -1;
  if (!kivserv_round_trip(fd, login.data(), login.size())) {
    close(fd);
    return -1;
  }
  return fd;
}

} // namespace kivbench
