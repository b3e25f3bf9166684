// kivserv-controllers: the demo's controller view through kivserv. Signs
// on (password from KIVSERV_PASSWORD), lists the controllers (command 1)
// and prints one controller's information (command 47) as a client reads it.
//
//   KIVSERV_PASSWORD=... kivserv-controllers <port> <account> [controller]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "demo/demo_links.h"
#include "protocol/bytes.h"
#include "protocol/framing.h"
#include "protocol/kivs_hdr.h"
#include "protocol/kivs_login.h"
#include "vxllib/vxl_names.h"

namespace {

using namespace proto;

// One request and its whole reply; empty when the connection failed.
std::vector<uint8_t> exchange(int fd, const std::vector<uint8_t> &request) {
  // A short send counts as a failure, as does a short read below. Each failure gives the same
  // empty vector, so callers must test for that before they look at the status.
  if (send_all(fd, request.data(), request.size()) != ssize_t(request.size())) return {};
  std::vector<uint8_t> reply(kKivsHdrSize);
  if (recv_exact(fd, reply.data(), kKivsHdrSize) != ssize_t(kKivsHdrSize)) return {};
  const uint32_t length = get_u32le(reply.data());
  // The length counts the header itself. A smaller value would make the subtraction below wrap
  // round to a huge size, and the upper bound limits what a reply can make this program allocate.
  if (length < kKivsHdrSize || length > 65536) return {};
  reply.resize(length);
  if (length > kKivsHdrSize && recv_exact(fd, reply.data() + kKivsHdrSize, length - kKivsHdrSize) !=
                                   ssize_t(length - kKivsHdrSize))
    return {};
  return reply;
}

// Builds a request that is a header and nothing more: the length field equals the header size and
// the bytes not set here stay zero.
std::vector<uint8_t> request(uint8_t cmd, uint8_t controller = 0) {
  std::vector<uint8_t> r(kKivsHdrSize, 0);
  put_u32le(r.data(), kKivsHdrSize);
  r[kKhCmd] = cmd;
  r[kKhCtl] = controller;
  return r;
}

// Stops at the first zero byte or after length bytes, so a field that fills its whole width needs
// no terminator. The caller must make sure that at + length lies within r.
std::string text(const std::vector<uint8_t> &r, size_t at, size_t length) {
  std::string s;
  for (size_t i = at; i < at + length && r[i]; ++i) s += char(r[i]);
  return s;
}

// Needs a non-empty reply, since it indexes without a check; callers test for an empty one first.
uint16_t status_of(const std::vector<uint8_t> &r) { return get_u16le(&r[kKhStatus]); }

} // namespace

int main(int argc, char *argv[]) {
  const char *password = std::getenv("KIVSERV_PASSWORD");
  if (argc < 3 || argc > 4 || !password) {
    std::fprintf(stderr, "usage: KIVSERV_PASSWORD=... kivserv-controllers <port> <account> [controller]\n");
    return 2;
  }
  const int fd = demo::connect_loopback(uint16_t(std::atoi(argv[1])));
  if (fd < 0) {
    std::perror("kivserv-controllers: connect");
    return 1;
  }
  std::vector<uint8_t> login(kKivsLoginSize);
  kivs_login_build(std::span<uint8_t, kKivsLoginSize>(login.data(), login.size()), argv[2], password);
  std::vector<uint8_t> r = exchange(fd, login);
  if (r.empty() || status_of(r) != 0) {
    std::fprintf(stderr, "kivserv-controllers: sign-on refused\n");
    return 1;
  }

  r = exchange(fd, request(KIVS_GET_CONTROLLER_LIST));
  if (r.size() < kKivsHdrSize || status_of(r) != 0) {
    std::fprintf(stderr, "kivserv-controllers: controller list: 0x%04X\n", r.empty() ? 0xFFFF : status_of(r));
    return 1;
  }
  // In this reply the header's controller byte carries the number of controllers. It is copied
  // because r is replaced by the next exchange.
  const unsigned count = r[kKhCtl];
  std::printf("  %s: %u controller(s), operating-system code %u\n", vxl::vxl_cmdname(KIVS_GET_CONTROLLER_LIST),
              count, unsigned(r[kKhChn]));
  // Entries are 4 bytes each from offset 16. The size test ends the loop early when the reply is
  // shorter than its count promises: entry 2 takes bytes 24 to 27 and needs a size of at least 28.
  for (unsigned i = 0; i < count && 16 + 4 * i + 4 <= r.size(); ++i)
    std::printf("    entry %u: state word 0x%08X\n", i, get_u32le(&r[16 + 4 * i]));
  if (count == 0) return 0;

  const uint8_t controller = argc == 4 ? uint8_t(std::atoi(argv[3])) : 0;
  r = exchange(fd, request(KIVS_GET_CONTROLLER_INFO_NEW, controller));
  // The fixed offsets read below rely on this exact size; the furthest is the last byte of the
  // model name, 144 + 16 - 1 = 159.
  if (r.size() != 256 || status_of(r) != 0) {
    std::printf("  %s %u: status 0x%04X (%s)\n", vxl::vxl_cmdname(KIVS_GET_CONTROLLER_INFO_NEW), controller,
                r.empty() ? 0xFFFF : status_of(r), r.empty() ? "no reply" : vxl::vxl_errtext(status_of(r)));
    return 1;
  }
  std::printf("  %s %u (%zu bytes):\n", vxl::vxl_cmdname(KIVS_GET_CONTROLLER_INFO_NEW), controller, r.size());
  std::printf("    model          %s\n", text(r, 144, 16).c_str());
  std::printf("    type code      %u (%s)\n", r[109], r[109] >= 98 && r[109] <= 109 ? "external" : "internal");
  // The minor number is padded to two digits, so bytes 4 and 5 print as 4.05.
  std::printf("    firmware       %u.%02u, build %u\n", r[29], r[28], get_u16le(&r[34]));
  std::printf("    channels       %u physical, %u in all\n", r[36], r[37]);
  std::printf("    flags          0x%04X%s\n", get_u16le(&r[110]), get_u16le(&r[110]) & 4 ? " (dual controller)" : "");
  std::printf("    partner        %u\n", r[116]);
  // The shift turns bytes into whole MB: 33554432 >> 20 is 32.
  std::printf("    cache          %u MB, data cache %u MB\n", get_u32le(&r[60]) >> 20, get_u32le(&r[64]) >> 20);
  close(fd);
  return 0;
}
