// The commit's requests around the write on the scripted peer (the real
// kivserv has no counters that move, and its devices always answer as the
// table has them): whether the controller's I/O moves, the device walk
// after the write, and the initialisations, of which a refusal is told
// once and not counted.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "clients/platform/clock.h"
#include "clients/san/link/commit_steps.h"
#include "clients/san/link/controller_description.h"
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

TEST_F(CommitSteps, TheDeviceWalkComparesTheDeviceInformationsFirstByteWithTheTable) {
  // Two channels of two targets; the device table lists 0:0 and 1:1.
  san::ControllerDescription d;
  d.ChannelCount = 2;
  d.TargetsPerChannel = 2;
  d.DeviceInfoTable[size_t(d.SlotOf(0, 0))].present = 1;
  d.DeviceInfoTable[size_t(d.SlotOf(1, 1))].present = 1;
  struct Case {
    const char *what;
    std::map<std::string, uint8_t> first_byte; // "c:t" -> byte 16 of the reply; missing: refused
    std::vector<std::string> asked;
    bool scan;
  } cases[] = {
      {"every device differs from the table",
       {{"0:0", 0}, {"0:1", 1}, {"1:0", 1}, {"1:1", 0}},
       {"0:0", "0:1", "1:0", "1:1"},
       false},
      {"present as listed: the channel's walk ends, one scan",
       {{"0:0", 1}, {"0:1", 0}, {"1:0", 1}, {"1:1", 1}},
       {"0:0", "1:0", "1:1"},
       true},
      {"absent as listed", {{"0:0", 0}, {"0:1", 0}, {"1:0", 1}, {"1:1", 0}}, {"0:0", "0:1", "1:0", "1:1"}, true},
      {"refused requests are skipped", {}, {"0:0", "0:1", "1:0", "1:1"}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> asked;
    int scans = 0;
    fake.Respond([&](const Bytes &request) {
      if (request[proto::kKhCmd] == proto::KIVS_SCAN_DEVICES) {
        ++scans;
        return FakeServer::One(FakeServer::ReplyTo(request, 16));
      }
      EXPECT_EQ(request[proto::kKhCmd], proto::KIVS_GET_PHYS_DEVICE_INFO);
      EXPECT_EQ(request[proto::kKhLun], 0);
      const std::string at = std::to_string(request[proto::kKhChn]) + ":" + std::to_string(request[proto::kKhTgt]);
      asked.push_back(at);
      const auto found = c.first_byte.find(at);
      if (found == c.first_byte.end()) return FakeServer::One(Refused(request, 0x105));
      // Every byte but the first of the device information says the opposite.
      Bytes r = FakeServer::ReplyTo(request, 112);
      std::fill(r.begin() + proto::kKivsHdrSize, r.end(), uint8_t(found->second ? 0 : 0xFF));
      r[proto::kKivsHdrSize] = found->second;
      return FakeServer::One(r);
    });
    san::CheckDevicesAfterCommit(link, d, 0);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(scans, c.scan ? 1 : 0);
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
