// The commit's requests around the write on the scripted peer (the real
// kivserv has no counters that move): whether the controller's I/O moves,
// and the initialisations, of which a refusal is told once and not
// counted.
#include <gtest/gtest.h>

#include "clients/platform/clock.h"
#include "clients/san/link/commit_steps.h"
#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"
#include "tests/clients/san_link_tests/link_fixture.h"
#include "tests/clients/support/fake_server.h"

namespace {

using clienttest::Bytes;
using clienttest::FakeServer;

class CommitSteps : public linktest::LinkTest {
protected:
  CommitSteps() { context.data_port = fake.port(); }
  void SetUp() override { ASSERT_EQ(link.Connect(context.current_server_address), 0); }
  // The statistics reply with the read and write counters.
  static Bytes Stats(const Bytes &request, uint32_t reads, uint32_t writes) {
    Bytes r = FakeServer::ReplyTo(request, 88);
    proto::put_u32le(&r[24], reads);
    proto::put_u32le(&r[32], writes);
    return r;
  }
  static Bytes Refused(const Bytes &request, uint16_t status) {
    Bytes r = FakeServer::ReplyTo(request, 16);
    proto::put_u16le(&r[proto::kKhStatus], status);
    return r;
  }
  FakeServer fake;
  san::CServerConnection link{context};
  plat::FakeClock clock;
};

TEST_F(CommitSteps, IoIsActiveOnlyWhenACounterMovesWithinASecond) {
  struct Case {
    const char *what;
    std::vector<std::pair<uint32_t, uint32_t>> reads; // counters of each reply; none: refused
    int active;
  } cases[] = {
      {"reads move", {{10, 5}, {11, 5}}, 1},
      {"writes move", {{10, 5}, {10, 6}}, 1},
      {"still", {{10, 5}, {10, 5}}, 0},
      {"first read fails", {}, 0},
      {"second read fails", {{10, 5}}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    size_t n = 0;
    fake.Respond([&](const Bytes &request) {
      EXPECT_EQ(request[proto::kKhCmd], proto::KIVS_GET_CTL_PHYSDEV_STATS);
      if (n >= c.reads.size()) return FakeServer::One(Refused(request, 0x105));
      const auto [reads, writes] = c.reads[n++];
      return FakeServer::One(Stats(request, reads, writes));
    });
    const size_t slept = clock.Sleeps().size();
    EXPECT_EQ(san::IsIoActive(link, 0, clock), c.active);
    EXPECT_EQ(clock.Sleeps().size() - slept, c.reads.empty() ? 0u : 1u) << "one second between the reads";
  }
}

TEST_F(CommitSteps, ARefusedInitialisationIsToldOnceAndNotCounted) {
  san::LogicalDriveTable planned{};
  for (uint32_t i = 0; i < 4; ++i) planned[i] = {.number = i, .physical_size = 8, .logical_size = 8, .initialise = 1};
  planned[2].initialise = 0;
  std::vector<uint8_t> started;
  fake.Respond([&](const Bytes &request) {
    EXPECT_EQ(request[proto::kKhCmd], proto::KIVS_SYSDEV_INITSTART);
    started.push_back(request[proto::kKhLun]);
    // Drives 0 and 1 are refused.
    return FakeServer::One(started.size() <= 2 ? Refused(request, 0x10f) : FakeServer::ReplyTo(request, 16));
  });
  boxes.ExpectBox("Error returned by the server. Error code : 0x10f.", plat::IDOK);
  EXPECT_EQ(san::StartMarkedInitializations(link, planned, 0), 1);
  EXPECT_EQ(started, (std::vector<uint8_t>{0, 1, 3})) << "every drive that asks is started";
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(boxes.Boxes().size(), 1u);
}

} // namespace
