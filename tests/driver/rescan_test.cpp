// Changes made with the control tool reach the device tables: the
// controller logs each change, the monitor's next tick sees the new event
// number and rescans. Pulled and inserted drives, deleted and recreated
// logical drives, the recount into the controller information, and the
// user rescan. One daemon runs every phase in order.
#include "devtable_sim.h"

#include <cstdlib>
#include <sys/wait.h>
#include "tests/support/process.h"

using namespace devsim;

namespace {

// pci0 without logical drives comes before pci1 with them, so a rescan
// that walks pci1 has gone past a controller whose walk failed at once.
json rescan_scenario() {
  json pci0 = internal_controller("pci0");
  pci0["devices"] = json::array({disk(0, 0), disk(0, 1)});
  json pci1 = internal_controller("pci1");
  pci1["devices"] = json::array({disk(0, 0), disk(0, 1), disk(0, 2), disk(0, 3), disk(1, 0)});
  pci1["configuration"] = {{"logical_drives", json::array({{{"number", 0}, {"raid", 1}, {"members", {{0, 0}, {0, 1}}}},
                                                           {{"number", 1}, {"raid", 0}, {"members", {{0, 2}}}}})}};
  json s = scenario({pci0, pci1});
  s["rates"] = {{"reads", 10}, {"writes", 5}, {"read_kb", 80}, {"write_kb", 40}};
  return s;
}

class Rescan : public ScannedDaemonTest {
protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(start(rescan_scenario()));
    ASSERT_EQ(set_interval(fd_, 1), 0u);
    ASSERT_TRUE(wait_health_passes(fd_, 1)) << "no first tick";
  }
  // kivsimctl with these arguments; its exit status.
  int simctl(const std::string &args) {
    std::string cmd = kivtest::bin_dir() + "/kivsimctl -s " + socket() + " " + args + " >/dev/null";
    int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  std::string socket() { return sim_->socket_path(); }
  proto::PhysDevStat phys(uint8_t c, uint8_t ch, uint8_t t, uint32_t *status = nullptr) {
    return decoded<proto::PhysDevStat>(physdev_request(fd_, proto::QRCIOC_GETPHYSDEVSTAT, c, ch, t, 0, status));
  }
  uint32_t logdev_status(uint8_t c, uint8_t n) {
    uint32_t status = 0;
    logdev_request(fd_, proto::QRCIOC_GETLOGDEVSTAT, c, n, &status);
    return status;
  }
  // Every record of controller 0, for the untouched check.
  std::vector<proto::PhysDevStat> controller0() {
    std::vector<proto::PhysDevStat> out;
    for (uint32_t i = 0; i < sysinfo(fd_).tka_PhysDevs; ++i) {
      auto d = decoded<proto::PhysDevStat>(physdev_by_index(fd_, i, nullptr));
      d.stat_time = 0;
      if (d.controller == 0) out.push_back(d);
    }
    return out;
  }
};

} // namespace

TEST_F(Rescan, ControlToolChangesReachTheTablesWithinATick) {
  // Counters on pci1's drive (0, 3), so its reuse can show them cleared.
  phys(1, 0, 3);
  ASSERT_TRUE(sim_->control({{"cmd", "step"}, {"ms", 10000}})["ok"].get<bool>());
  proto::PhysDevStat before{}; // they move in the daemon's next second
  ASSERT_TRUE(kivtest::wait_until([&] { return (before = phys(1, 0, 3)).reads > 0; }, std::chrono::seconds(10)));
  const auto untouched = controller0();

  // A pulled drive loses its present word at the next tick; its index stays.
  ASSERT_TRUE(sim_->control({{"cmd", "pull"}, {"controller", "pci1"}, {"channel", 0}, {"target", 3}})["ok"].get<bool>());
  ASSERT_TRUE(next_tick(fd_));
  uint32_t status = 0;
  phys(1, 0, 3, &status);
  EXPECT_EQ(status, st::kPhysDevNotFound);
  auto gone = decoded<proto::PhysDevStat>(physdev_by_index(fd_, before.index, &status));
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(gone.index, before.index);
  EXPECT_EQ(gone.valid, 0u);

  // The drive back: a new device takes the free record, counters cleared.
  ASSERT_TRUE(sim_->control({{"cmd", "insert"}, {"controller", "pci1"}, {"channel", 0}, {"target", 3}})["ok"].get<bool>());
  ASSERT_TRUE(next_tick(fd_));
  proto::PhysDevStat back = phys(1, 0, 3, &status);
  ASSERT_EQ(status, 0u);
  EXPECT_EQ(back.index, before.index);
  EXPECT_EQ(back.reads, 0u);
  EXPECT_EQ(back.read_kb, 0u);

  // A logical drive deleted with the control tool disappears; recreated, it returns.
  ASSERT_EQ(logdev_status(1, 1), 0u);
  ASSERT_EQ(simctl("delete-ld pci1 1"), 0);
  ASSERT_TRUE(next_tick(fd_));
  EXPECT_EQ(logdev_status(1, 1), st::kLogDevNotFound);
  EXPECT_EQ(logdev_status(1, 0), 0u);
  ASSERT_EQ(simctl("create-ld pci1 1 0 0:2 0:3"), 0);
  ASSERT_TRUE(next_tick(fd_));
  EXPECT_EQ(logdev_status(1, 1), 0u);
  auto ld = decoded<proto::LogDevStat>(logdev_request(fd_, proto::QRCIOC_GETLOGDEVSTAT, 1, 1, nullptr));
  EXPECT_EQ(ld.size_blocks, 4000000u);
  EXPECT_EQ(simctl("delete-ld pci1 9"), 2); // refused: no such drive

  EXPECT_EQ(controller0(), untouched); // the other controller's tables stay as they were
}

TEST_F(Rescan, RecountSetsTheControllerStatus) {
  // A failed member: the device is dead, logical drive 0 (RAID 1) critical.
  ASSERT_TRUE(sim_->control({{"cmd", "fail"}, {"controller", "pci1"}, {"channel", 0}, {"target", 0}})["ok"].get<bool>());
  ASSERT_TRUE(next_tick(fd_));
  auto c = controller_info(fd_, 1);
  EXPECT_EQ(c.entry12[2], 1);  // byte 14: a dead device
  EXPECT_EQ(c.entry12[5], 1);  // byte 17: a critical logical drive
  EXPECT_EQ(c.state & 0x30001u, 0x20001u);
  // Its only member failed: logical drive 1 (RAID 0) goes offline.
  ASSERT_TRUE(sim_->control({{"cmd", "fail"}, {"controller", "pci1"}, {"channel", 0}, {"target", 2}})["ok"].get<bool>());
  ASSERT_TRUE(next_tick(fd_));
  c = controller_info(fd_, 1);
  EXPECT_EQ(c.entry12[2], 2);
  EXPECT_EQ(c.entry12[4], 1);  // byte 16: an offline logical drive
  EXPECT_EQ(c.state & 0x30001u, 0x30001u);
  EXPECT_EQ(controller_info(fd_, 0).state, 0u);

  // The dual-controller bits of a pair member stay through the recount.
  ASSERT_TRUE(sim_->control({{"cmd", "pair_fail"}, {"controller", "san0b"}})["ok"].get<bool>());
  Bytes force = record(proto::QRCIOC_FORCEBUSCAN);
  ASSERT_EQ(vxl::vxl_ioctl(fd_, proto::QRCIOC_FORCEBUSCAN, force.data()), 0u);
  const uint32_t dual = controller_info(fd_, 2).state & 0x600020u;
  EXPECT_NE(dual, 0u);
  ASSERT_TRUE(next_tick(fd_));
  EXPECT_EQ(controller_info(fd_, 2).state & 0x600020u, dual);
}

TEST_F(Rescan, UserRescanDropsWhatTheControllerNoLongerHas) {
  ASSERT_EQ(set_interval(fd_, 255), 0u); // no tick comes between the change and the rescan
  ASSERT_TRUE(next_tick(fd_));
  ASSERT_TRUE(sim_->control({{"cmd", "pull"}, {"controller", "pci0"}, {"channel", 0}, {"target", 1}})["ok"].get<bool>());
  ASSERT_EQ(simctl("delete-ld pci1 0"), 0);
  uint32_t status = 0;
  phys(0, 0, 1, &status);
  ASSERT_EQ(status, 0u);
  Bytes force = record(proto::QRCIOC_FORCEBUSCAN);
  EXPECT_EQ(vxl::vxl_ioctl(fd_, proto::QRCIOC_FORCEBUSCAN, force.data()), 0u);
  phys(0, 0, 1, &status);
  EXPECT_EQ(status, st::kPhysDevNotFound);
  EXPECT_EQ(logdev_status(1, 0), st::kLogDevNotFound);
  EXPECT_EQ(logdev_status(1, 1), 0u);
  proto::Tka t = sysinfo(fd_);
  EXPECT_EQ(t.tka_UserScanDone, 1);
  EXPECT_EQ(t.tka_UserScanning, 0);
  EXPECT_EQ(t.tka_KIVScanning, 0);
}

// A busy answer in the middle of a walk ends it as incomplete: the
// controller's devices and logical drives stay until a walk completes.
TEST_F(Rescan, ABusyControllerKeepsItsDevicesThroughRescansAndScans) {
  uint32_t status = 0;
  ASSERT_EQ((phys(0, 0, 1, &status), status), 0u);
  ASSERT_EQ(logdev_status(1, 1), 0u);
  ASSERT_EQ(simctl("inject pci0 sub-opcode 5 0x8106 --count 1000"), 0);
  ASSERT_EQ(simctl("inject pci1 sub-opcode 3 0x8106 --count 1000"), 0);
  ASSERT_EQ(simctl("event pci0 392"), 0);
  ASSERT_EQ(simctl("event pci1 392"), 0);
  ASSERT_TRUE(next_tick(fd_));
  ASSERT_TRUE(next_tick(fd_));
  bool refused = false;
  for (const auto &e : sim_->journal())
    refused = refused || (e.where == "/dev/rd/c0d0 #0" && is_mailbox(e, 5) && e.status == 0x02098106u);
  ASSERT_TRUE(refused) << "the rescan did not walk pci0";

  Bytes scan = record(proto::QRCIOC_SYSDEVSCAN);
  ASSERT_EQ(vxl::vxl_ioctl(fd_, proto::QRCIOC_SYSDEVSCAN, scan.data()), 0u);
  for (uint8_t t : {0, 1}) {
    phys(0, 0, t, &status);
    EXPECT_EQ(status, 0u) << "pci0 drive " << int(t);
  }
  EXPECT_EQ(logdev_status(1, 0), 0u);
  EXPECT_EQ(logdev_status(1, 1), 0u);
  EXPECT_TRUE(sim_->daemon().wait_for_log("walk incomplete (status 0x8106), its devices kept"));
}

// A pair member that fails after discovery, and comes back, changes the
// pair's state bits at the next tick, as discovery would have set them.
TEST_F(Rescan, APairMemberFailingLaterChangesThePairsStateAtTheNextTick) {
  constexpr uint32_t kCritical = 1u << 5, kPartnerCritical = 1u << 21, kOffline = 1u << 22;
  constexpr uint16_t kDual = 0x0004, kPairFailed = 0x0008;
  ASSERT_EQ(controller_info(fd_, 2).state & (kCritical | kOffline | kPartnerCritical), 0u);
  ASSERT_EQ(simctl("pair-fail san0b"), 0);
  ASSERT_TRUE(next_tick(fd_));
  proto::ControllerInfo a = controller_info(fd_, 2), b = controller_info(fd_, 3);
  EXPECT_EQ(a.flags & (kDual | kPairFailed), kDual | kPairFailed);
  EXPECT_NE(a.state & (kCritical | kOffline), 0u);
  EXPECT_NE(b.state & kPartnerCritical, 0u);

  ASSERT_EQ(simctl("pair-restore san0b"), 0);
  ASSERT_TRUE(next_tick(fd_));
  a = controller_info(fd_, 2);
  EXPECT_EQ(a.flags & (kDual | kPairFailed), kDual);
  EXPECT_EQ(a.state & (kCritical | kOffline | kPartnerCritical), 0u);
}
