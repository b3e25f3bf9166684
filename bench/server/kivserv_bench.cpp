// kivserv as administrators meet it, behind socat (a process per
// connection, as xinetd starts it), with kivdrvd on the simulated host:
//   a new connection and its sign-on, beside kiv_bench_signon_peer started
//     the same way and answering the sign-on without an account check
//     (per connection; reported, no goal: the password hash dominates);
//   command 22 (one driver exchange) on a kept, signed-on connection,
//     beside a bare loopback echo of its 16 bytes (p50; reported).
// Every reply's status is checked: a refused request ends the run.
//
//   KIVSERV_PASSWORD=... kivserv_bench <kivserv port> <peer port> <account>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "bench/support/compare.h"
#include "bench/support/echo_peer.h"
#include "bench/support/kivserv_link.h"
#include "protocol/kivs_hdr.h"
#include "protocol/kivs_login.h"

using namespace proto;
using kivbench::kivserv_round_trip;
using kivbench::kivserv_signed_on;

int main(int argc, char *argv[]) {
  const char *password = std::getenv("KIVSERV_PASSWORD");
  if (argc < 4 || !password) {
    std::fprintf(stderr, "usage: KIVSERV_PASSWORD=... kivserv_bench <kivserv port> <peer port> <account>\n");
    return 2;
  }
  const uint16_t kivserv = uint16_t(std::atoi(argv[1])), peer = uint16_t(std::atoi(argv[2]));
  std::array<uint8_t, kKivsLoginSize> login{};
  kivs_login_build(login, argv[3], password);
  const std::string connect_row = "kivserv connection with sign-on / a minimal peer started alike";
  const std::string command_row = "kivserv command 22 on a kept connection, p50 / bare echo";
  // One client: it, kivdrvd and both socat listeners (and so what they
  // start) share a CPU (run.sh names them).
  if (!kivbench::share_cpu_with_peers()) std::fprintf(stderr, "kivserv_bench: the servers could not share a CPU\n");
  int status = 0;
  std::string why;

  if (kivbench::wanted(connect_row)) {
    const kivbench::Plan plan = kivbench::Plan::from_environment(10, 2);
    auto connection = [&](uint16_t port) {
      return [&login, port](int) {
        return kivbench::Step([&login, port] {
          const int fd = kivserv_signed_on(port, login);
          if (fd < 0) return false;
          close(fd);
          return true;
        });
      };
    };
    auto c = kivbench::compare(plan, 1, kivbench::Statistic::mean, connection(kivserv), connection(peer), why);
    if (c) {
      char note[128];
      snprintf(note, sizeof note, "%.0f connections/s beside %.0f/s", 1e6 / c->product_us.median,
               1e6 / c->baseline_us.median);
      kivbench::print_row({connect_row, c->ratio, "x", std::nullopt, note});
    } else {
      kivbench::print_failed(connect_row, why);
      status = 1;
    }
  }

  if (kivbench::wanted(command_row)) {
    const kivbench::Plan plan = kivbench::Plan::from_environment(100, 20);
    kivbench::EchoPeer echo;
    const int fd = kivserv_signed_on(kivserv, login);
    if (fd < 0 || !echo.start(why)) {
      kivbench::print_failed(command_row, fd < 0 ? "the sign-on was refused" : why);
      return 1;
    }
    uint8_t cmd22[16] = {16, 0, 0, 0, KIVS_GET_DRIVER_VERSION};
    auto c = kivbench::compare(
        plan, 1, kivbench::Statistic::p50,
        [&](int) { return kivbench::Step([&] { return kivserv_round_trip(fd, cmd22, sizeof cmd22); }); },
        [&](int) { return echo.client(sizeof cmd22); }, why);
    close(fd);
    if (c) {
      char note[96];
      snprintf(note, sizeof note, "p50 %.0f us beside %.0f us", c->product_us.median, c->baseline_us.median);
      kivbench::print_row({command_row, c->ratio, "x", std::nullopt, note});
    } else {
      kivbench::print_failed(command_row, why);
      status = 1;
    }
  }
  return status;
}
