// Round trips on a kept kivserv connection, beside a bare loopback TCP
// round trip (and a bare driver exchange) measured in the same run.
//
//   KIVSERV_PASSWORD=... kivserv_bench <kivserv port> <kivdrvd port> <account> [count]
//
// Prints p50 and p99 in microseconds and the ratios: (a) a code the loop
// answers itself, (b) command 22, (c) command 1 (32 driver exchanges) and
// (d) command 48 reading 1024 bytes, each per driver exchange beside a bare
// vxllib exchange of the same request. A figure near a
// millisecond or more means a reply left in more than one write and waited
// for a delayed acknowledgement.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "protocol/bytes.h"
#include "protocol/framing.h"
#include "protocol/kivs_hdr.h"
#include "protocol/kivs_passthru.h"
#include "protocol/kivs_login.h"
#include "protocol/qrc_codes.h"
#include "protocol/qrc_records.h"
#include "tests/support/ports.h"
#include "tests/support/round_trip_bench.h"
#include "vxllib/vxl_exchange.h"

namespace {

using namespace proto;

using Figures = kivtest::Percentiles;

// Round trips timed with the shared bench helper; a failed one ends the run.
Figures time_round_trips(int count, const std::function<bool()> &one) {
  std::optional<Figures> f = kivtest::time_round_trips(count, one);
  if (!f) {
    std::fprintf(stderr, "kivserv_bench: a round trip failed\n");
    std::exit(1);
  }
  return *f;
}

// A 16-byte echo on a kept loopback connection, as bare as TCP gets.
Figures bare_tcp(int count) {
  kivtest::BareLoopbackPeer peer(16, {16});
  return time_round_trips(count, [&] { return peer.round_trip(); });
}

// One request on the kivserv connection; the whole reply is read.
bool kivserv_round_trip(int fd, const uint8_t *req, size_t n, uint16_t *status = nullptr) {
  uint8_t reply[65536];
  if (send_all(fd, req, n) != ssize_t(n) || recv_exact(fd, reply, 16) != 16) return false;
  uint32_t length = get_u32le(reply);
  if (length < 16 || length > sizeof reply) return false;
  if (length > 16 && recv_exact(fd, reply + 16, length - 16) != ssize_t(length - 16)) return false;
  if (status) *status = get_u16le(reply + kKhStatus);
  return true;
}

void print(const char *what, Figures f) {
  std::printf("  %-50s p50 %8.1f us   p99 %8.1f us\n", what, f.p50_us, f.p99_us);
}

} // namespace

int main(int argc, char *argv[]) {
  const char *password = std::getenv("KIVSERV_PASSWORD");
  if (argc < 4 || !password) {
    std::fprintf(stderr, "usage: KIVSERV_PASSWORD=... kivserv_bench <kivserv port> <kivdrvd port> <account> [count]\n");
    return 2;
  }
  const int count = argc > 4 ? std::atoi(argv[4]) : 2000;
  const int fd = kivtest::connect_loopback(uint16_t(std::atoi(argv[1])), 0);
  if (fd < 0) {
    std::perror("kivserv_bench: connect");
    return 1;
  }
  std::array<uint8_t, kKivsLoginSize> login{};
  kivs_login_build(login, argv[3], password);
  uint16_t status = 0xFFFF;
  if (!kivserv_round_trip(fd, login.data(), login.size(), &status) || status != 0) {
    std::fprintf(stderr, "kivserv_bench: sign-on refused (0x%04X)\n", status);
    return 1;
  }

  const Figures bare = bare_tcp(count);
  uint8_t req[16] = {16, 0, 0, 0, 50};
  const Figures loop = time_round_trips(count, [&] { return kivserv_round_trip(fd, req, 16); });

  vxl::vxl_ipcport = uint16_t(std::atoi(argv[2]));
  const int drv = vxl::kivdevopen();
  std::array<uint8_t, DriverVersion::kSize> version{};
  const Figures exchange =
      time_round_trips(count, [&] { return vxl::vxl_ioctl(drv, QRCIOC_GET_DRIVER_VERSION, version.data()) == 0; });
  vxl::kivdevclose(drv);

  std::printf("kivserv on a kept connection, %d round trips each:\n", count);
  print("bare loopback TCP, 16 bytes each way", bare);
  print("bare vxllib exchange (QRCIOC_GET_DRIVER_VERSION)", exchange);
  print("(a) code 50, answered by the loop", loop);
  std::printf("  (a)/bare: p50 %.2f  p99 %.2f\n", loop.p50_us / bare.p50_us, loop.p99_us / bare.p99_us);

  // Each figure below beside the same run's bare round trip and bare
  // driver exchange; per driver exchange, what kivserv adds is
  // (figure - bare round trip) / exchanges.
  auto per_exchange = [&](const char *what, Figures f, int exchanges, Figures one) {
    print(what, f);
    const double p50 = (f.p50_us - bare.p50_us) / exchanges, p99 = (f.p99_us - bare.p99_us) / exchanges;
    std::printf("  %-50s p50 %8.1f us   p99 %8.1f us\n", "  per driver exchange", p50, p99);
    std::printf("  per driver exchange / bare vxllib exchange: p50 %.2f  p99 %.2f\n", p50 / one.p50_us,
                p99 / one.p99_us);
  };

  uint8_t cmd22[16] = {16, 0, 0, 0, KIVS_GET_DRIVER_VERSION};
  kivserv_round_trip(fd, cmd22, 16, &status);
  if (status != 0) {
    std::printf("  (b) command 22: status 0x%04X, not timed\n", status);
  } else {
    const Figures b = time_round_trips(count, [&] { return kivserv_round_trip(fd, cmd22, 16); });
    per_exchange("(b) command 22, one driver exchange", b, 1, exchange);
  }

  // (c) command 1 asks for the information of controllers 0 to 31.
  vxl::vxl_ipcport = uint16_t(std::atoi(argv[2]));
  const int drv2 = vxl::kivdevopen();
  std::array<uint8_t, ControllerInfo::kSize> info{};
  const Figures info_exchange = time_round_trips(count / 4, [&] {
    info.fill(0);
    const uint32_t st = vxl::vxl_ioctl(drv2, QRCIOC_GET_CONTROLLER_INFO, info.data());
    return st == 0 || st == 0xF11C; // a controller that is not there is an exchange too
  });
  uint8_t cmd1[16] = {16, 0, 0, 0, KIVS_GET_CONTROLLER_LIST};
  const Figures c = time_round_trips(count / 4, [&] { return kivserv_round_trip(fd, cmd1, 16); });
  print("bare vxllib exchange (QRCIOC_GET_CONTROLLER_INFO)", info_exchange);
  per_exchange("(c) command 1, 32 controller-information exchanges", c, 32, info_exchange);

  // (d) command 48 reading 1024 bytes: the controller information page of
  // controller 0, when the daemon has one.
  std::vector<uint8_t> cmd48(kNcmdFrameSize, 0);
  put_u32le(cmd48.data(), uint32_t(cmd48.size()));
  cmd48[kKhCmd] = KIVS_QRC_NCMD;
  cmd48[kKhFlags] = kKivsFlagNewInterface;
  put_u32le(&cmd48[kNcmdDataLength], 1024);
  cmd48[kNcmdDirection] = kPassDirIn;
  cmd48[kNcmdOpcode] = kNcmdControllerRequest;
  cmd48[kNcmdSubOpcode] = 1; // VQRCIOCTL_GETCONTROLLERINFO
  kivserv_round_trip(fd, cmd48.data(), cmd48.size(), &status);
  std::array<uint8_t, 100> ncmd{};
  std::array<uint8_t, 1024> page{};
  auto direct = [&] {
    ncmd.fill(0);
    put_u32le(&ncmd[4], 1024);
    ncmd[13] = kPassDirIn;
    ncmd[36 + 2] = kNcmdControllerRequest;
    ncmd[36 + 21] = 1;
    return vxl::vxl_ioctl(drv2, QRCIOC_USER_NCMD, ncmd.data(), page.data(), page.size()) == 0;
  };
  if (status != 0 || !direct()) {
    std::printf("  (d) command 48 reading 1024 bytes: status 0x%04X, no controller to ask: not timed\n", status);
  } else {
    const Figures ncmd_exchange = time_round_trips(count / 4, direct);
    const Figures d = time_round_trips(count / 4, [&] { return kivserv_round_trip(fd, cmd48.data(), cmd48.size()); });
    print("bare vxllib exchange (QRCIOC_USER_NCMD, 1024 bytes)", ncmd_exchange);
    per_exchange("(d) command 48 reading 1024 bytes", d, 1, ncmd_exchange);
  }
  vxl::kivdevclose(drv2);
  close(fd);
  return 0;
}
