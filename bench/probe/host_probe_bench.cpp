// kiv2cl's first probe pass: the Global Status view's group load over 8
// and then 32 servers (kivserv behind socat on 127.0.0.2 onwards of one data
// port, one kivdrvd behind them all), from the start of the probe threads
// to the merge; the baseline is the same load of one such server. Near 1
// the probes overlap, near the number of servers they run one after
// another. Goal: the pass over 32 at most 6 times the pass over one (the
// pass over 8 is reported). A last row sets 32 bare program starts at once
// (bare_starts.h) against the same pass over one: the least the pass over
// 32 can reach on this machine.
//
//   host_probe_bench <data port> <bare-start port>
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "bench/probe/bare_starts.h"
#include "bench/support/compare.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/shell/server_list.h"
#include "clients/platform/sockets.h"

namespace {

constexpr int kMostServers = 32;
constexpr double kGoalOfMost = 6.0;

// One group load; false when a server did not answer.
bool LoadGroup(host::CClientApp &app, host::ServerStatusList &list, const common::ServerGroup &group) {
  common::ServerGroupTable table;
  table.groups = {group};
  table.current_group = {group[0]};
  app.SetServerGroups(table);
  list.LoadServerGroup();
  bool online = list.GetServerCount() == group.size() - 1;
  for (size_t i = 0; i < list.GetServerCount(); ++i)
    online = online && list.GetServerState(i) == host::CGlobalStatus::kServerOnline;
  return online;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: host_probe_bench <data port> <bare-start port>\n");
    return 2;
  }
  if (plat::LoadSocketLibrary() != 0) {
    std::fprintf(stderr, "host_probe_bench: no socket library\n");
    return 1;
  }
  host::CClientApp app;
  app.m_DataPort = uint16_t(std::atoi(argv[1]));
  host::ServerStatusList list(&app);
  app.m_GlobalStatus = &list;
  const common::ServerGroup one{"One", "127.0.0.2"};
  int status = 0;
  for (int servers : {8, kMostServers}) {
    const std::string row = "kiv2cl first probe pass over " + std::to_string(servers) + " servers / one server";
    if (!kivbench::wanted(row)) continue;
    common::ServerGroup all{"Bench"};
    for (int host = 2; host < 2 + servers; ++host) all.push_back("127.0.0." + std::to_string(host));
    kivbench::Plan plan = kivbench::Plan::from_environment(3, 1);
    plan.blocks = servers > 8 ? 2 : 4; // a pass is many probes: few samples keep the run short
    std::string why;
    auto c = kivbench::compare(
        plan, 1, kivbench::Statistic::p50,
        [&](int) { return kivbench::Step([&] { return LoadGroup(app, list, all); }); },
        [&](int) { return kivbench::Step([&] { return LoadGroup(app, list, one); }); }, why);
    if (!c) {
      kivbench::print_failed(row, why.empty() ? "a server did not answer its probe" : why);
      status = 1;
      continue;
    }
    char note[128];
    std::snprintf(note, sizeof note, "p50 pass %.1f ms beside one server %.1f ms", c->product_us.median / 1000,
                  c->baseline_us.median / 1000);
    const std::optional<double> goal = servers == kMostServers ? std::optional<double>(kGoalOfMost) : std::nullopt;
    kivbench::print_row({row, c->ratio, "x", goal, note});
  }
  kivbench::Plan plan = kivbench::Plan::from_environment(3, 1);
  plan.blocks = 2;
  status |= probebench::PrintBareStartRow(
      "32 bare program starts at once (the least a pass over 32 can take) / one server", uint16_t(std::atoi(argv[2])),
      2, kMostServers, plan, kivbench::Statistic::p50, [&] { return LoadGroup(app, list, one); }, "p50 of 32 starts",
      "one server");
  app.m_GlobalStatus = nullptr;
  return status;
}
