// rukcl's probe round: the probe threads of the Global Status view ask 8
// and then 64 servers (kivserv behind socat on 127.0.0.1-64 of one data
// port, one kivdrvd behind them all) at once, from the first start to the
// last record merged; the baseline is one probe of one such server, run the
// same way. The ratio says how far the probes at once stay from one; each
// kivserv opens its own driver connection, so the round of 64 is also 64
// connections to kivdrvd at once. Goals: the round of 8 at most 4 times one
// probe, the round of 64 at most 8 times (its 64 kivserv start-ups share the
// machine's cores: on 8 cores no round can take less than 8 start-ups).
// A last row sets 64 bare program starts at once (bare_starts.h) against
// the same one probe: the least the round of 64 can reach on this machine.
//
//   probe_bench <data port> <bare-start port>
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "bench/probe/bare_starts.h"
#include "bench/support/compare.h"
#include "clients/platform/clock.h"
#include "clients/platform/sockets.h"
#include "clients/san/link/server_probe.h"

namespace {

constexpr int kMostServers = 64;
constexpr double kGoalOfEight = 4.0;
constexpr double kGoalOfMost = 8.0;
constexpr uint32_t kRoundWaitMs = 60000;

uint32_t Loopback(int host) { return htonl(0x7F000000u | uint32_t(host)); }

// One round: every address probed by the pool, then the results taken as
// the view's timer takes them. False when a server did not answer.
bool ProbeRound(const std::vector<uint32_t> &addresses, const san::ProbeSettings &settings) {
  san::ProbeThreadPool pool;
  size_t next = 0;
  while (next < addresses.size()) {
    pool.Start(addresses, &next, settings);
    if (next < addresses.size()) plat::DefaultClock().SleepMs(1);
  }
  if (!pool.WaitAll(kRoundWaitMs, plat::DefaultClock())) return false;
  std::lock_guard<std::mutex> hold(san::ProbeResults().lock);
  auto &records = san::ProbeResults().records;
  bool online = records.size() == addresses.size();
  for (const auto &r : records) online = online && r->probeState == san::kProbeOnline && r->displayCount > 0;
  records.clear();
  return online;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: probe_bench <data port> <bare-start port>\n");
    return 2;
  }
  if (plat::LoadSocketLibrary() != 0) {
    std::fprintf(stderr, "probe_bench: no socket library\n");
    return 1;
  }
  san::ProbeSettings settings;
  settings.data_port = uint16_t(std::atoi(argv[1]));
  const std::vector<uint32_t> one = {Loopback(1)};
  int status = 0;
  for (int servers : {8, kMostServers}) {
    const std::string row = "rukcl probe round of " + std::to_string(servers) +
                            " servers, load to merge / one probe of one server";
    if (!kivbench::wanted(row)) continue;
    std::vector<uint32_t> all;
    for (int host = 1; host <= servers; ++host) all.push_back(Loopback(host));
    kivbench::Plan plan = kivbench::Plan::from_environment(2, 1);
    plan.blocks = 2; // a round is many probes: few samples keep the run short
    std::string why;
    auto c = kivbench::compare(
        plan, 1, kivbench::Statistic::mean,
        [&](int) { return kivbench::Step([&] { return ProbeRound(all, settings); }); },
        [&](int) { return kivbench::Step([&] { return ProbeRound(one, settings); }); }, why);
    if (!c) {
      kivbench::print_failed(row, why.empty() ? "a server did not answer its probe" : why);
      status = 1;
      continue;
    }
    char note[128];
    std::snprintf(note, sizeof note, "round %.1f ms beside one probe %.1f ms", c->product_us.median / 1000,
                  c->baseline_us.median / 1000);
    kivbench::print_row({row, c->ratio, "x", servers == kMostServers ? kGoalOfMost : kGoalOfEight, note});
  }
  kivbench::Plan plan = kivbench::Plan::from_environment(2, 1);
  plan.blocks = 2;
  status |= probebench::PrintBareStartRow(
      "64 bare program starts at once (the least a round of 64 can take) / one probe of one server",
      uint16_t(std::atoi(argv[2])), 1, kMostServers, plan, kivbench::Statistic::mean,
      [&] { return ProbeRound(one, settings); }, "64 starts", "one probe");
  return status;
}
