// kiv2cl's Statistics View against the default scenario through kivserv:
//  - one timer tick that takes in every trace page the daemon holds
//    (fetch, history append, decode into a line graph item), beside as many
//    bare command-46 page requests on a raw signed-on connection;
//  - a replay from the start of a 16 MB history file for the line graph,
//    beside a plain read of the same file.
// The trace is filled first with interval records (SetTraceInterval adds
// one each time) until the daemon holds its ring of pages.
//
//   KIVSERV_PASSWORD=... host_statistics_bench <kivserv port> <administrator> <scratch folder>
#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/compare.h"
#include "bench/support/kivserv_link.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/shell/server_list.h"
#include "clients/host/statistics/statistics_model.h"
#include "clients/platform/sockets.h"
#include "demo/printed_boxes.h"
#include "protocol/bytes.h"
#include "protocol/qrc_codes.h"

namespace {

constexpr uint32_t kWantedPages = 16;
// About as many interval records as fill kWantedPages, and the time they
// are spread over (several ticks of the trace's one-second clock).
constexpr int kFillRecords = 16 * 1024;
constexpr std::chrono::milliseconds kFillTime{4000};

std::unique_ptr<host::StatItem> ReadsOfEveryDisk() {
  auto item = std::make_unique<host::StatItem>();
  item->operation = host::kOpReads;
  item->flags = host::item_flags::kPhysical | host::item_flags::kReadCount;
  item->selectors = {{0xE0, 255, 255}};
  return item;
}

} // namespace

int main(int argc, char **argv) {
  const char *password = std::getenv("KIVSERV_PASSWORD");
  if (argc != 4 || !password) {
    std::fprintf(stderr, "usage: KIVSERV_PASSWORD=... host_statistics_bench <kivserv port> <administrator> <folder>\n");
    return 2;
  }
  if (plat::LoadSocketLibrary() != 0) return 1;
  const uint16_t port = uint16_t(std::atoi(argv[1]));
  const std::string folder = argv[3];
  const std::string tick_row = "kiv2cl statistics tick, held trace pages / as many bare command-46 page requests";
  const std::string replay_row = "kiv2cl statistics replay of a 16 MB history / a plain read of it";
  if (!kivbench::share_cpu_with_peers()) std::fprintf(stderr, "host_statistics_bench: the servers could not share a CPU\n");

  demo::PrintedBoxes boxes;
  host::CClientApp app;
  host::ServerStatusList records;
  app.m_Interaction = &boxes;
  records.SetApp(&app);
  app.m_ServerNames.Record(htonl(INADDR_LOOPBACK), "localhost");
  records.AddServer(htonl(INADDR_LOOPBACK));
  records.SetServerState(0, host::CGlobalStatus::kServerOnline);
  app.m_GlobalStatus = &records;
  app.m_DataPort = port;
  app.m_UserNames = {argv[2]};
  app.m_Passwords = {password};
  host::CServerConnection &link = app.Link();
  std::array<uint8_t, proto::kKivsLoginSize> login{};
  proto::kivs_login_build(login, argv[2], password);
  const int bare_fd = kivbench::kivserv_signed_on(port, login);
  if (link.Login(argv[2], password) != 0 || bare_fd < 0 || link.EnablePerfTrace(1) != 0) {
    kivbench::print_failed(tick_row, "no session");
    kivbench::print_failed(replay_row, "no session");
    return 1;
  }
  // Fill the ring: each interval record takes 4 bytes. The trace's clock
  // counts whole seconds, and a replay's line graph needs samples a second
  // apart: the fill is spread over kFillTime, or on a fast machine the
  // held pages would all fall in one second and replay to nothing.
  uint32_t oldest = 0, newest = 0;
  const auto fill_start = std::chrono::steady_clock::now();
  for (int i = 0; i < 40000; ++i) {
    if (i % 512 == 0) {
      std::this_thread::sleep_until(fill_start + kFillTime * i / kFillRecords);
      if (link.FirstPerfTraceData() != 0) break;
      oldest = link.TracePageNo();
      newest = link.TraceLastPageNo();
      if (newest - oldest + 1 >= kWantedPages) break;
    }
    if (link.SetTraceInterval(1) != 0) break;
  }
  const uint32_t pages = newest - oldest + 1;
  std::printf("the daemon holds pages %u to %u, filled in %.1f s\n", oldest, newest,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - fill_start).count());

  host::StatisticsModel model(link, &boxes);
  model.UseDataFolder(folder);
  host::StatTimeline &t = model.timeline;
  t.items.push_back(ReadsOfEveryDisk());
  t.graphKind = host::kGraphLine;
  t.samplePeriod = 100;
  t.Allocate(512);
  bool opened = model.OpenHistory() == 0;
  const kivbench::Step tick = [&] {
    // Every held page is new again: synchronised at the oldest, buffer empty.
    t.flags |= host::timeline_flags::kSynchronised;
    model.currentPage = oldest;
    model.bufferBytes = 0;
    t.decodePos = t.pageIndex = 0;
    if (model.history.Size() > 64u << 20) model.OpenHistory();
    return !model.Tick() && !model.closeRequested;
  };
  std::vector<std::array<uint8_t, 84>> requests(pages);
  for (uint32_t i = 0; i < pages; ++i) {
    auto &r = requests[i];
    r.fill(0);
    proto::put_u32le(&r[0], 84);
    r[4] = proto::KIVS_REMOTEIOCTL;
    proto::put_u32le(&r[16], proto::QRCIOC_GETPERFTRACEDATA);
    proto::put_u16le(&r[20], 8);
    proto::put_u32le(&r[24], 4096);
    proto::put_u32le(&r[44], oldest + i);
  }
  const kivbench::Step bare = [&] {
    for (const auto &r : requests)
      if (!kivbench::kivserv_round_trip(bare_fd, r.data(), r.size())) return false;
    return true;
  };
  bool measured = opened && pages >= 2 && kivbench::print_exchange_figure(tick_row, tick, bare, int(pages));
  if (!measured) kivbench::print_failed(tick_row, "the trace did not fill or the history did not open");

  // A 16 MB history: the held pages over and over.
  model.CloseHistory();
  model.historyName = folder + "/bench.sdf";
  std::vector<uint8_t> held;
  for (uint32_t i = oldest; i < newest; ++i) {
    if (link.GetPerfTraceData(i) != 0) break;
    const auto page = link.TracePage();
    held.insert(held.end(), page.begin(), page.end());
  }
  bool replayed = false;
  if (!held.empty() && model.OpenHistory() == 0) {
    for (size_t at = 0; at < (16u << 20); at += host::kTracePageSize)
      model.history.AppendPage(std::span<const uint8_t>(held).subspan(at % held.size(), host::kTracePageSize));
    t.live = 0;
    t.flags &= ~host::timeline_flags::kLiveSource;
    const kivbench::Step replay = [&] {
      model.StartReplay(0);
      return t.lastTime != 0;
    };
    const int fd = open(model.historyName.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<uint8_t> chunk(host::kStatBufferSize);
    const kivbench::Step plain = [&] {
      size_t total = 0;
      for (off_t at = 0;; at += off_t(chunk.size())) {
        const ssize_t n = pread(fd, chunk.data(), chunk.size(), at);
        if (n <= 0) break;
        total += size_t(n);
      }
      return total == (16u << 20);
    };
    if (kivbench::wanted(replay_row)) {
      kivbench::Plan plan = kivbench::Plan::from_environment(2, 1);
      plan.blocks = 4;
      std::string why;
      auto c = kivbench::compare(
          plan, 1, kivbench::Statistic::p50, [&](int) { return replay; }, [&](int) { return plain; }, why);
      if (c) {
        char note[128];
        std::snprintf(note, sizeof note, "%.2f ms beside a plain read %.2f ms", c->product_us.median / 1000,
                      c->baseline_us.median / 1000);
        kivbench::print_row({replay_row, c->ratio, "x", std::nullopt, note});
        replayed = true;
      } else {
        kivbench::print_failed(replay_row, why.empty() ? "the replay failed" : why);
      }
    } else {
      replayed = true;
    }
    if (fd >= 0) close(fd);
  } else {
    kivbench::print_failed(replay_row, "no history");
  }
  model.CloseHistory();
  std::remove(model.historyName.c_str());
  link.DisablePerfTrace();
  link.Disconnect();
  close(bare_fd);
  return measured && replayed ? 0 : 1;
}
