// The history file: whole pages appended after a replay, the partial tail,
// the replay modes, and a write refused by a file-size limit.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

#include "clients/platform/interaction.h"
#include "tests/clients/host_statistics_tests/trace_pages.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace stattest;
using host::DeviceSelector;

// Page i starts with the absolute time of tick 1000 + 100 i; page 0 holds
// the header and the interval record.
Bytes NumberedPage(uint32_t i) {
  if (i == 0) return Page({proto::perf_header(), At(1000), Interval(1), Delta(50)});
  return Page({At(1000 + 100 * i), Reads(0, 0, 1, i), Delta(50)});
}

Bytes FileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

class History : public ::testing::Test {
protected:
  History() {
    m.model.UseDataFolder(dir.path());
    EXPECT_EQ(m.model.OpenHistory(), 0);
  }
  void AppendPages(uint32_t from, uint32_t to) {
    for (uint32_t i = from; i < to; ++i) m.model.AppendHistoryPage(NumberedPage(i));
  }
  std::string Path() const { return m.model.historyName; }

  kivtest::TempDir dir;
  OfflineModel m;
};

TEST_F(History, TheTemporaryFileIsPrivateAndGoesOnClose) {
  EXPECT_EQ(Path(), dir.path() + "/kiv2clhf.tmp");
  EXPECT_EQ(std::filesystem::status(Path()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  host::HistoryFile second;
  EXPECT_NE(second.Open(Path()), 0); // writes denied while the view holds it
  m.model.CloseHistory();
  EXPECT_FALSE(std::filesystem::exists(Path()));
}

TEST_F(History, ANamedFileStaysOnClose) {
  m.model.CloseHistory();
  m.model.historyName = dir.path() + "/saved.sdf";
  ASSERT_EQ(m.model.OpenHistory(), 0);
  AppendPages(0, 2);
  m.model.CloseHistory();
  EXPECT_EQ(std::filesystem::file_size(dir.path() + "/saved.sdf"), 2 * 4096u);
}

TEST_F(History, APartialTailIsReplacedByTheNextWholePage) {
  AppendPages(0, 2);
  m.model.bufferKept = 4096 + 100; // a whole page and 100 bytes of the newest
  std::fill_n(m.model.buffer.begin() + 4096, 100, 0x07);
  m.model.FlushHistoryTail();
  EXPECT_EQ(std::filesystem::file_size(Path()), 2 * 4096u + 100);
  AppendPages(2, 3);
  const Bytes file = FileBytes(Path());
  ASSERT_EQ(file.size(), 3 * 4096u);
  EXPECT_EQ(Bytes(file.begin() + 8192, file.end()), NumberedPage(2));
}

TEST_F(History, AppendsAfterAReplayKeepEarlierPages) {
  AppendPages(0, 3);
  m.model.timeline.graphKind = host::kGraphLine;
  m.model.timeline.Allocate(16);
  m.model.StartReplay(0);
  AppendPages(3, 4);
  const Bytes file = FileBytes(Path());
  ASSERT_EQ(file.size(), 4 * 4096u);
  for (uint32_t i = 0; i < 4; ++i)
    EXPECT_EQ(Bytes(file.begin() + i * 4096, file.begin() + (i + 1) * 4096), NumberedPage(i)) << i;
}

TEST_F(History, ReplayOfTwentyPagesEndsOnTheFirstWindow) {
  auto &t = m.model.timeline;
  t.items.push_back(Item(host::kOpReads, true, {DeviceSelector::Physical(0, 0, 1)}));
  t.graphKind = host::kGraphLine;
  t.live = 0;
  t.samplePeriod = 100;
  t.ticksPerStep = 100;
  t.Allocate(64);
  AppendPages(0, 20);
  // The first window is full, the next read finds nothing: the pass ends
  // as at any end of file.
  EXPECT_EQ(m.model.ReadHistoryWindow(0), 1);
  EXPECT_EQ(m.model.replayPage, 0u);
  EXPECT_EQ(m.model.bufferBytes, 20 * 4096u);
  EXPECT_EQ(t.firstTime, 1050u);
  EXPECT_EQ(t.lastTime, 2950u);
  EXPECT_EQ(t.windowEnd, 2950u); // 27 steps from the start pass the last time
  m.model.StartReplay(0);
  EXPECT_EQ(m.model.replayMark, 0u);
  EXPECT_GT(t.sampleCount, 10u); // the window decoded for the graph
}

TEST_F(History, ReplayModesFindTheirWindow) {
  auto &t = m.model.timeline;
  t.graphKind = host::kGraphLine;
  t.live = 0;
  t.samplePeriod = 100;
  t.ticksPerStep = 100;
  t.Allocate(64);
  AppendPages(0, 10);
  m.model.StartReplay(1); // fewer than 21 pages: from page 0
  EXPECT_EQ(m.model.replayMark, 0u);
  AppendPages(10, 45);
  t.windowStart = 1000 + 100 * 30; // page 30's time, in the second window
  m.model.replayMark = 0;
  m.model.StartReplay(2);
  EXPECT_EQ(m.model.replayMark, 20u);
  EXPECT_EQ(t.windowStart, 4000u);
  t.windowStart = 10; // earlier than every time: the first window
  m.model.replayMark = 40;
  m.model.StartReplay(3);
  EXPECT_EQ(m.model.replayMark, 0u);
  EXPECT_EQ(t.windowStart, 1000u);
}

TEST_F(History, ForwardSearchOnAFileOfWholeWindows) {
  auto &t = m.model.timeline;
  t.graphKind = host::kGraphLine;
  t.live = 0;
  t.ticksPerStep = 100;
  t.Allocate(64);
  AppendPages(0, 40); // two full windows, then an empty read
  t.windowStart = 1000 + 100 * 39 + 25;
  m.model.replayMark = 0;
  m.model.StartReplay(2);
  EXPECT_EQ(m.model.replayMark, 20u); // the last full window was searched
  EXPECT_EQ(t.windowStart, 1000 + 100 * 39 + 50u);
}

TEST_F(History, AnEmptyFileReplaysNothing) {
  m.model.timeline.graphKind = host::kGraphPie;
  m.model.timeline.items.push_back(Item(host::kOpReads, true, {DeviceSelector::Physical(0, 0, 1)}));
  m.model.StartReplay(0);
  EXPECT_EQ(m.model.bufferBytes, 0u);
  EXPECT_EQ(m.model.timeline.items[0]->valueSum, 0);
}

// Counts the boxes without a script.
struct CountingBoxes : plat::Interaction {
  int boxes = 0;
  std::string last;
  int ShowBox(const plat::BoxRequest &r) override {
    ++boxes;
    last = r.text;
    return plat::IDOK;
  }
  void BeginWaitCursor() override {}
  void EndWaitCursor() override {}
  std::optional<std::string> ChooseFile(const plat::FileChoice &) override { return std::nullopt; }
};

// Six appends under a limit of three pages and a bit, in a child: the
// limit holds for the whole process. 0 when one box showed and the file
// kept its three whole pages.
int WriteUnderLimit(const std::string &folder) {
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{3 * 4096 + 1000, 3 * 4096 + 1000};
  setrlimit(RLIMIT_FSIZE, &limit);
  CountingBoxes boxes;
  host::ClientContext context;
  host::CServerConnection connection{context};
  host::StatisticsModel model{connection, &boxes};
  model.UseDataFolder(folder);
  model.OpenHistory();
  for (uint32_t i = 0; i < 6; ++i) model.AppendHistoryPage(NumberedPage(i));
  const bool text = boxes.last == "Not sufficient disk space availbale for performance data!";
  return boxes.boxes == 1 && text && model.history.Size() == 3 * 4096 ? 0 : 10 + boxes.boxes;
}

TEST(HistoryLimit, FailedWritesBoxOnceAndKeepWholePages) {
  kivtest::TempDir dir;
  EXPECT_EXIT(_exit(WriteUnderLimit(dir.path())), ::testing::ExitedWithCode(0), "");
}

} // namespace
