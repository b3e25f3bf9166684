// The trace page ring in process: appends, page ends, the stop when the
// reader falls behind, pause, reads. The clock is fixed unless a test
// moves it.
#include "driver/perf_trace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "driver/locks.h"
#include "driver/tka.h"
#include "protocol/bytes.h"
#include "protocol/perf_records.h"
#include "protocol/status.h"

using namespace kiv;
namespace st = proto::status;

namespace {

std::atomic<uint32_t> g_now{1700000000};

class PerfTrace : public ::testing::Test {
protected:
  void SetUp() override {
    set_perf_clock([] { return g_now.load(); });
    ASSERT_EQ(perf_take_pages(), 0u);
    perf_start_sequence(0);
  }
  static uint32_t append(const std::vector<uint8_t> &r) {
    std::lock_guard<std::mutex> hold(trace_lock());
    return justaddData_locked(r);
  }
  static std::vector<uint8_t> page(uint32_t n, uint32_t expect = st::kOk) {
    std::vector<uint8_t> out(kTracePageSize, 0xEE);
    uint32_t size = 0;
    EXPECT_EQ(tmp_pageno(n, true, out, size), expect) << "page " << n;
    out.resize(size);
    return out;
  }
  // A record of `n` bytes of type 0x2A (counters) filled with `v`.
  static std::vector<uint8_t> rec(size_t n, uint8_t v = 0x55) {
    std::vector<uint8_t> r(n, v);
    r[0] = 0x2A;
    return r;
  }
};

} // namespace

TEST_F(PerfTrace, StartSequenceOpensPageZero) {
  std::vector<uint8_t> p = page(0);
  ASSERT_EQ(p.size(), 64u + 8 + 4 + 52 + 4);
  EXPECT_EQ(p[0], 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(&p[4])), "Vexil Performance Data");
  const uint32_t h = hundredths_of(g_now);
  EXPECT_EQ(std::vector<uint8_t>(p.begin() + 64, p.begin() + 68),
            (std::vector<uint8_t>{7, uint8_t(h >> 16), uint8_t(h >> 8), uint8_t(h)}));
  EXPECT_EQ(proto::get_u32le(&p[68]), g_now.load());
  EXPECT_EQ(p[72], 17);
  EXPECT_EQ(proto::get_u16le(&p[74]), tka().tka_TimerInterval * 100);
  EXPECT_EQ(p[76], 14);
  EXPECT_EQ(p[84], 5); // the driver version record from byte 4 of type 14: its major version
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(&p[96]), 3), "KIV");
  EXPECT_EQ(std::vector<uint8_t>(p.end() - 4, p.end()), (std::vector<uint8_t>{2, 0, 0, 16}));
  EXPECT_EQ(perf_state(), trace_state::kRunning);
}

TEST_F(PerfTrace, ARecordThatDoesNotFitClosesThePageAndOpensTheNext) {
  const uint32_t used = 64 + 8 + 4 + 52 + 4;
  // Fill page 0 up to 10 free bytes.
  uint32_t room = kTracePageSize - used - 10;
  while (room > 0) {
    uint32_t n = std::min<uint32_t>(room, 200);
    ASSERT_EQ(append(rec(n)), 0u);
    room -= n;
  }
  ASSERT_EQ(append(rec(22, 0x77)), 0u);
  EXPECT_EQ(tka().tka_PerfCurPage, 1u);
  std::vector<uint8_t> p0 = page(0);
  ASSERT_EQ(p0.size(), kTracePageSize);
  EXPECT_EQ(p0[kTracePageSize - 10], 0x0D);
  for (uint32_t i = kTracePageSize - 9; i < kTracePageSize; ++i) EXPECT_EQ(p0[i], 0) << i;
  std::vector<uint8_t> p1 = page(1);
  ASSERT_EQ(p1.size(), 8u + 22);
  EXPECT_EQ(p1[0], 7); // every page but the first starts with the time
  EXPECT_EQ(proto::get_u32le(&p1[4]), g_now.load());
  EXPECT_EQ(std::vector<uint8_t>(p1.begin() + 8, p1.end()), rec(22, 0x77));
}

TEST_F(PerfTrace, WithoutAReaderRecordingStopsAtTheSixteenthPageUntilAPageIsRead) {
  uint32_t status = 0;
  int appended = 0;
  while ((status = append(rec(1000))) == 0) ++appended;
  EXPECT_EQ(status, st::kTableFull);
  EXPECT_EQ(tka().tka_PerfCurPage, 15u);
  EXPECT_EQ(perf_state() & (trace_state::kRecording | trace_state::kStopped), trace_state::kStopped);
  EXPECT_EQ(append(rec(4)), st::kTraceNotRecording);
  std::vector<uint8_t> last = page(15);
  ASSERT_EQ(last.size(), 8u + 4);
  EXPECT_EQ(last[0], 7);
  EXPECT_EQ(last[8], 5); // the pause mark ends it

  // A read starts it again with a time record; the next wrap finds page 0
  // read and goes on until page 1 is the one in the way.
  page(0);
  EXPECT_EQ(perf_state() & (trace_state::kRecording | trace_state::kStopped), trace_state::kRecording);
  std::vector<uint8_t> again = page(15);
  ASSERT_EQ(again.size(), 8u + 4 + 8);
  EXPECT_EQ(again[12], 7);
  while ((status = append(rec(1000))) == 0) {
  }
  EXPECT_EQ(status, st::kTableFull);
  EXPECT_EQ(tka().tka_PerfCurPage, 16u);
  page(0, st::kEntryNotHeld); // slot 0 now holds page 16
  EXPECT_EQ(page(16).size(), 8u + 4);
}

TEST_F(PerfTrace, PauseAndUnpauseMarkThePage) {
  EXPECT_EQ(perf_pause(), 0u);
  EXPECT_EQ(perf_state(), trace_state::kConfigured | trace_state::kPaused);
  EXPECT_EQ(adddata(rec(13)), st::kTraceNotRecording);
  ++g_now;
  EXPECT_EQ(perf_unpause(), 0u);
  EXPECT_EQ(perf_state(), trace_state::kRunning);
  EXPECT_EQ(adddata(rec(13)), 0u);
  std::vector<uint8_t> p = page(0);
  const size_t start = 64 + 8 + 4 + 52 + 4;
  ASSERT_EQ(p.size(), start + 4 + 8 + 13);
  EXPECT_EQ(p[start], 5);
  EXPECT_EQ(p[start + 4], 7);
  EXPECT_EQ(proto::get_u32le(&p[start + 8]), g_now.load());
  EXPECT_EQ(p[start + 12], 0x2A); // the time is current: no delta before it

  perf_stop();
  EXPECT_EQ(perf_pause(), st::kPerfPauseNoTrace);
  EXPECT_EQ(perf_unpause(), st::kPerfUnpauseNoTrace);
}

TEST_F(PerfTrace, ANewSecondPutsADeltaBeforeTheRecord) {
  g_now += 3;
  ASSERT_EQ(adddata(rec(13)), 0u);
  std::vector<uint8_t> p = page(0);
  const size_t start = 64 + 8 + 4 + 52 + 4;
  ASSERT_EQ(p.size(), start + 4 + 13);
  EXPECT_EQ(p[start], 8);
  EXPECT_EQ(proto::get_u16le(&p[start + 2]), 300);
  EXPECT_EQ(tka().tka_perfCurTime, hundredths_of(g_now));
}

TEST_F(PerfTrace, AReadWithoutADataAreaCopiesNothingAndLeavesThePageUnread) {
  std::vector<uint8_t> out(kTracePageSize);
  uint32_t size = 0;
  EXPECT_EQ(tmp_pageno(0, false, out, size), st::kTraceCopyFailed);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(tmp_pageno(7, true, out, size), st::kEntryNotHeld);
  // Page 0 still counts as unread: the writer stops before it.
  uint32_t status;
  while ((status = append(rec(1000))) == 0) {
  }
  EXPECT_EQ(status, st::kTableFull);
  EXPECT_EQ(tka().tka_PerfCurPage, 15u);
}

TEST_F(PerfTrace, FirstPageIsTheOldestHeld) {
  uint32_t first = 99;
  ASSERT_TRUE(perf_first_page(first));
  EXPECT_EQ(first, 0u);
}

// The clock moves on while the page has no room for the time delta: the new
// page's absolute time is the time, and no delta from the older time follows.
TEST_F(PerfTrace, NoTimeDeltaFollowsTheAbsoluteTimeOfANewPage) {
  uint32_t room = kTracePageSize - (64 + 8 + 4 + 52 + 4) - 2;
  while (room > 0) {
    uint32_t n = std::min<uint32_t>(room, 200);
    ASSERT_EQ(append(rec(n)), 0u);
    room -= n;
  }
  g_now += 5;
  ASSERT_EQ(adddata(rec(22, 0x77)), 0u);
  std::vector<uint8_t> p1 = page(1);
  ASSERT_EQ(p1.size(), 8u + 22);
  EXPECT_EQ(p1[0], 7);
  EXPECT_EQ(proto::get_u32le(&p1[4]), g_now.load());
  EXPECT_EQ(std::vector<uint8_t>(p1.begin() + 8, p1.end()), rec(22, 0x77));
  EXPECT_EQ(tka().tka_perfCurTime, hundredths_of(g_now));
}

// A stopped trace starts again only when the page it would reuse has been
// read; reading another page leaves it stopped and the unread page whole.
TEST_F(PerfTrace, OnlyReadingThePageInTheWayStartsAStoppedTraceAgain) {
  while (append(rec(1000)) == 0) {
  }
  ASSERT_EQ(perf_state() & (trace_state::kRecording | trace_state::kStopped), trace_state::kStopped);
  g_now += 60;
  page(5); // page 0, the next the writer would reuse, is still unread
  EXPECT_EQ(perf_state() & (trace_state::kRecording | trace_state::kStopped), trace_state::kStopped);
  EXPECT_EQ(append(rec(4)), st::kTraceNotRecording);
  EXPECT_EQ(page(0)[0], 1); // still the first page, from its header on
  EXPECT_EQ(perf_state() & (trace_state::kRecording | trace_state::kStopped), trace_state::kRecording);
  std::vector<uint8_t> last = page(15);
  ASSERT_EQ(last.size(), 8u + 4 + 8);
  EXPECT_EQ(last[12], 7); // recording goes on from a time record of now
  EXPECT_EQ(proto::get_u32le(&last[16]), g_now.load());
}

// The statistics pass after the trace starts, resumes, starts again after
// a stop or takes a new interval only drains the controllers' counters
// (they hold more than one period) and adds no time record, but for a new
// interval's, which marks where the new interval's measuring begins: its
// time, then the interval record. The passes after it trace as usual.
TEST_F(PerfTrace, ThePassAfterEachStartOnlyDrains) {
  const auto pass = [] {
    bool drain = false;
    EXPECT_TRUE(perf_stats_timer_begin(drain));
    perf_stats_timer_end(drain);
    return drain;
  };
  const size_t opened = 64 + 8 + 4 + 52 + 4;
  g_now += 2;
  EXPECT_TRUE(pass()) << "after the start";
  EXPECT_EQ(page(0).size(), opened) << "a drained pass leaves no time record";
  EXPECT_FALSE(pass());
  std::vector<uint8_t> p = page(0);
  ASSERT_EQ(p.size(), opened + 4);
  EXPECT_EQ(p[opened], 8);

  ASSERT_EQ(perf_pause(), 0u);
  ASSERT_EQ(perf_unpause(), 0u);
  EXPECT_TRUE(pass()) << "after a resume";
  EXPECT_FALSE(pass());

  const size_t before = page(0).size();
  perf_new_interval(3);
  perf_new_interval(2); // the later one goes in
  g_now += 1;
  EXPECT_TRUE(pass()) << "after a new interval";
  p = page(0);
  ASSERT_EQ(p.size(), before + 4 + 4);
  EXPECT_EQ(std::vector<uint8_t>(p.begin() + long(before), p.end()),
            (std::vector<uint8_t>{8, 0, 100, 0, 17, 0, 200, 0}))
      << "a second's delta, then the interval of 2 seconds";
  EXPECT_FALSE(pass());

  while (append(rec(1000)) == 0) {
  }
  ASSERT_EQ(perf_state() & trace_state::kStopped, trace_state::kStopped);
  page(0);
  ASSERT_TRUE(perf_recording());
  EXPECT_TRUE(pass()) << "after a stop";
  EXPECT_FALSE(pass());
}
