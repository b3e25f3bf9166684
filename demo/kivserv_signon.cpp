// kivserv-signon: the demo's client of kivserv. Connects to a kivserv on
// 127.0.0.1, asks for a command that needs sign-on, signs on with the
// account given (password from KIVSERV_PASSWORD, so it never shows on a
// command line) and prints the answers.
//
//   KIVSERV_PASSWORD=... kivserv-signon <port> <account>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "demo/demo_links.h"
#include "protocol/bytes.h"
#include "protocol/framing.h"
#include "protocol/kivs_hdr.h"
#include "protocol/kivs_login.h"
#include "vxllib/vxl_names.h"

namespace {

using namespace proto;

// Sends one request and reads its reply header (the rest is dropped).
bool exchange(int fd, const uint8_t *request, size_t length, KivsHdr &reply) {
  if (send_all(fd, request, length) != ssize_t(length)) return false;
  uint8_t head[kKivsHdrSize];
  if (recv_exact(fd, head, sizeof head) != ssize_t(sizeof head)) return false;
  if (!decode_fields(std::span<const uint8_t>(head), reply)) return false;
  if (reply.length > sizeof head) recv_discard(fd, reply.length - sizeof head);
  return true;
}

} // namespace

int main(int argc, char *argv[]) {
  const char *password = std::getenv("KIVSERV_PASSWORD");
  if (argc != 3 || !password) {
    std::fprintf(stderr, "usage: KIVSERV_PASSWORD=... kivserv-signon <port> <account>\n");
    return 2;
  }
  const int fd = demo::connect_loopback(uint16_t(std::atoi(argv[1])));
  if (fd < 0) {
    std::perror("kivserv-signon: connect");
    return 1;
  }

  KivsHdr reply;
  KivsHdr request;
  request.length = kKivsHdrSize;
  request.cmd = KIVS_GET_PHYS_DEVICE_INFO;
  auto bytes = encode_fields(request);
  if (!exchange(fd, bytes.data(), bytes.size(), reply)) return 1;
  std::printf("  before sign-on, %s: status 0x%04X (%s)\n", vxl::vxl_cmdname(request.cmd), reply.status,
              vxl::vxl_errtext(reply.status));

  std::array<uint8_t, kKivsLoginSize> login{};
  kivs_login_build(login, argv[2], password);
  if (!exchange(fd, login.data(), login.size(), reply)) return 1;
  std::printf("  sign-on as %s: reply %u, status 0x%04X (%s)\n", argv[2], reply.cmd, reply.status,
              reply.status == 0 ? "signed on" : vxl::vxl_errtext(reply.status));
  std::printf("  administrator right: %s\n",
              !(reply.tgt & kKivsLoginRightDecided) ? "not decided"
              : (reply.tgt & kKivsLoginRightAdmin)  ? "yes"
                                                    : "no");
  close(fd);
  return reply.status == 0 ? 0 : 1;
}
