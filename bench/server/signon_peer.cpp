// kiv_bench_signon_peer: the minimal peer beside kivserv in the connection
// benchmark, started per connection by socat just as kivserv is. It reads
// one sign-on request on stdin and answers it on stdout as kivserv answers
// an accepted one (a 16-byte header, kh_Ctl 21, status 0), with no account
// check, then waits for the client to close.
#include <cstdint>
#include <unistd.h>

#include "protocol/bytes.h"
#include "protocol/framing.h"
#include "protocol/kivs_hdr.h"
#include "protocol/kivs_login.h"

int main() {
  uint8_t request[proto::kKivsLoginSize];
  // The header's length is checked before the rest is read.
  if (proto::recv_exact(0, request, 16) != 16) return 1;
  const uint32_t length = proto::get_u32le(request + proto::kKhLength);
  if (length < 16 || length > sizeof request) return 1;
  if (proto::recv_exact(0, request + 16, length - 16) != ssize_t(length - 16)) return 1;
  uint8_t reply[16] = {};
  proto::put_u32le(reply + proto::kKhLength, sizeof reply);
  reply[proto::kKhCmd] = request[proto::kKhCmd];
  reply[proto::kKhCtl] = proto::kKivsLoginReplyCtl;
  if (proto::send_all(1, reply, sizeof reply) != ssize_t(sizeof reply)) return 1;
  while (read(0, request, sizeof request) > 0) {
  }
  return 0;
}
