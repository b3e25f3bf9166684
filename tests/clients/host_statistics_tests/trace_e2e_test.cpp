// The trace requests and the fetch through the real kivserv and kivdrvd
// on the simulated host, whose disks count reads and writes.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "protocol/status.h"
#include "tests/clients/host_link_tests/real_server.h"
#include "tests/clients/host_statistics_tests/trace_pages.h"

namespace {

using namespace std::chrono_literals;

// Gives each test its own connection to the server started by RealServer. Tests sign it on
// themselves, since one of them needs an ordinary user.
class TraceE2E : public hostlink::RealServer {
protected:
  // Whether the page of the last reply holds a record of this type.
  static bool PageHolds(const host::CServerConnection &c, uint8_t type) {
    const auto page = c.TracePage();
    for (uint32_t p = 0; p < c.TraceDataLength();) {
      // The type is compared before the end check, so a record that ends the page can itself be
      // found. Otherwise the walk steps by each record's length, which depends on its type byte.
      if (page[p] == type) return true;
      if (host::EndsTracePage(page[p])) return false;
      p += host::TraceRecordLength(page[p]);
    }
    return false;
  }
  void TearDown() override {
    // The connection is closed before the base fixture is torn down.
    c.Disconnect();
    RealServer::TearDown();
  }
  host::CServerConnection c{app};
};

TEST_F(TraceE2E, RequestsThroughTheDaemon) {
  SignOnAsAdministrator(c);
  ASSERT_EQ(c.EnablePerfTrace(1), 0);
  ASSERT_EQ(c.FirstPerfTraceData(), 0);
  const uint32_t newest = c.TraceLastPageNo();
  EXPECT_LE(c.TracePageNo(), newest);
  // The first request tells the range of pages; this one fetches the newest, which PageHolds then
  // reads from the connection.
  ASSERT_EQ(c.GetPerfTraceData(newest), 0);
  EXPECT_TRUE(PageHolds(c, proto::perf::kHeader));
  ASSERT_EQ(c.PausePerfTrace(), 0);
  // The last page number is asked for again instead of reusing newest, since the trace may have
  // moved on.
  ASSERT_EQ(c.GetPerfTraceData(c.TraceLastPageNo()), 0);
  EXPECT_TRUE(PageHolds(c, proto::perf::kPause));
  ASSERT_EQ(c.UnpausePerfTrace(), 0);
  EXPECT_EQ(c.SetTraceInterval(2), 0);
  // 300 lies outside the 1 to 255 seconds a trace takes. The call returns -2 and leaves the reason
  // in m_TraceStatus.
  EXPECT_EQ(c.SetTraceInterval(300), -2);
  EXPECT_NE(c.m_TraceStatus, 0u);
  ASSERT_EQ(c.DisablePerfTrace(), 0);
  EXPECT_EQ(c.GetPerfTraceData(newest), -2);
  EXPECT_EQ(c.m_TraceStatus, proto::status::kPerfGetNoTrace);
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(TraceE2E, AUsersEnableIsRefused) {
  Remember(kUser, password);
  ASSERT_EQ(c.Login(kUser, password), 0);
  host::StatisticsModel model(c, &boxes);
  EXPECT_EQ(c.EnablePerfTrace(1), -2);
  // The model words the error from the status its connection kept, so the refused call must come
  // first.
  EXPECT_EQ(model.StatisticsErrorText(), "Performance Statistics can't proceed. Server error code = 61568");
}

TEST_F(TraceE2E, InquiryOfAnInternalControllerIsRefused) {
  SignOnAsAdministrator(c);
  std::array<uint8_t, 56> inquiry{};
  std::array<uint8_t, 64> sense{};
  EXPECT_EQ(c.InquireDevice(0, 0, 1, 0, inquiry, sense), -2);
  // This refusal is reported through m_LastServerError, not through m_TraceStatus as for the trace
  // requests.
  EXPECT_EQ(c.m_LastServerError, proto::status::kQrcScsiNotSupported);
}

TEST_F(TraceE2E, SamplingTheDaemonsTrace) {
  SignOnAsAdministrator(c);
  host::StatisticsModel model(c, &boxes);
  model.UseDataFolder(dir.path());
  ASSERT_EQ(model.OpenHistory(), 0);
  auto &t = model.timeline;
  // Reads of every disk of controller 0.
  t.items.push_back(stattest::Item(host::kOpReads, true, {{0xE0, 255, 255}}));
  t.graphKind = host::kGraphLine;
  // The period is in hundredths of a second, so 100 is one second.
  t.samplePeriod = 100;
  t.Allocate(64);
  ASSERT_EQ(c.EnablePerfTrace(1), 0);
  // No sheet runs here, so the test enables the trace and sets the flag itself, then calls Tick in
  // place of the timer.
  t.flags |= host::timeline_flags::kTracing;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (t.sampleCount < 3 && std::chrono::steady_clock::now() < deadline) {
    ASSERT_FALSE(model.Tick());
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_TRUE(t.flags & host::timeline_flags::kSynchronised);
  ASSERT_GE(t.sampleCount, 3u);
  // The check above that at least three samples exist also keeps this index from wrapping below
  // zero.
  EXPECT_GT(t.items[0]->samples[t.sampleCount - 1], 0u);
  EXPECT_EQ(model.history.Size() % 4096, 0u); // whole pages only while sampling

  // Another client stops the trace: the next tick tells and closes.
  host::CServerConnection other{app};
  SignOnAsAdministrator(other);
  ASSERT_EQ(other.DisablePerfTrace(), 0);
  // The answer must be queued before Tick, which shows the box while it runs and then returns
  // true.
  boxes.ExpectBox("Error in statistics data. Error code = 62014", plat::IDOK);
  EXPECT_TRUE(model.Tick());
  EXPECT_TRUE(boxes.AllExpectedShown());
  other.Disconnect();
  // The model still refers to this connection, and TearDown disconnects it once more, so
  // Disconnect has to accept a second call.
  c.Disconnect();
}

} // namespace
