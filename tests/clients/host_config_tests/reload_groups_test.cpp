// The editor's reload at several group counts on the simulated host's pci0
// (two channels of 16 disks, group g a RAID 1 logical drive on the disks
// at target g of both channels), its exchanges counted through a relay:
// the count grows by the same step per group, and each group reads back
// with its own array and logical drive. A reload whose read fails leaves
// the editor as it was.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/clients/host_config_tests/sim_editor_fixture.h"
#include "tests/support/counting_relay.h"

namespace hostconfig {
namespace {

constexpr int kTargets = 16;

class ReloadGroups : public SimEditor {
protected:
  // pci0 of the host client's scenario with 32 disks and groups_ groups.
  std::string ScenarioFile() override {
    nlohmann::json host;
    std::ifstream(hostlink::HostScenario()) >> host;
    nlohmann::json &pci0 = host["controllers"][0];
    const nlohmann::json disk = pci0["devices"][0];
    pci0["devices"] = nlohmann::json::array();
    for (int c = 0; c < 2; ++c)
      for (int t = 0; t < kTargets; ++t) {
        nlohmann::json d = disk;
        d["channel"] = c;
        d["target"] = t;
        pci0["devices"].push_back(d);
      }
    nlohmann::json drives = nlohmann::json::array();
    for (int g = 0; g < groups_; ++g) drives.push_back({{"number", g}, {"raid", 1}, {"members", {{0, g}, {1, g}}}});
    pci0["configuration"] = {{"logical_drives", drives}, {"hot_spares", nlohmann::json::array()}};
    const std::string path = dir.file("reload-groups.json");
    std::ofstream(path) << host.dump(2);
    return path;
  }
  void SetUp() override {
    SimEditor::SetUp();
    if (HasFatalFailure()) return;
    view.drive_items = {};
    view.devices = {};
    for (int c = 0; c < 2; ++c)
      for (int t = 0; t < kTargets; ++t) {
        CDiskItem &d = view.drive_items[size_t(c) * kDriveItemTargets + size_t(t)];
        d.present = 1;
        d.channel = c;
        d.target = t;
        d.size = kSimDiskMb;
        d.state = kDriveOnline;
        PhysicalDeviceEntry &e = view.devices[size_t(c * kTargets + t)];
        e.present = 1;
        e.size = 71132960u;
        e.state = kMarkMember;
      }
  }
  void TearDown() override {
    connection.Disconnect();
    relay.reset();
    SimEditor::TearDown();
  }
  // The simulated host again with that many groups, the editor's
  // connection through a new relay, and the tables read as the controller
  // view reads them.
  void StartWith(int groups) {
    connection.Disconnect();
    relay.reset();
    StopRealServer();
    groups_ = groups;
    StartRealServer(ScenarioFile());
    relay = std::make_unique<kivtest::CountingRelay>(data_port());
    app.m_DataPort = relay->Start();
    ASSERT_NE(app.m_DataPort, 0);
    SignOnAsAdministrator(connection);
    DescribeController(connection, 0, 0x700);
    ASSERT_EQ(connection.ReadConfiguration(0), 0);
    ASSERT_EQ(connection.m_ConfigGroupCount, groups);
  }
  // The exchanges of one reload.
  int CountedReload() {
    relay->Take();
    EXPECT_EQ(editor.ReloadAll(), 0);
    return relay->Take();
  }

  int groups_ = 0;
  std::unique_ptr<kivtest::CountingRelay> relay;
};

TEST_F(ReloadGroups, TheExchangesGrowByOneStepPerGroupAndEveryGroupReadsBack) {
  std::map<int, int> exchanges;
  for (const int groups : {1, 4, 16}) {
    StartWith(groups);
    if (HasFatalFailure()) return;
    exchanges[groups] = CountedReload();
    ASSERT_EQ(editor.GetConfigCount(), groups);
    for (int g = 0; g < groups; ++g) {
      SCOPED_TRACE("group " + std::to_string(g) + " of " + std::to_string(groups));
      CControllerConfig &group = *editor.GetConfigAt(g);
      EXPECT_EQ(group.group, g);
      EXPECT_EQ(group.exists, 1u);
      EXPECT_EQ(group.edit_state, kGroupAsRead);
      ASSERT_EQ(group.arrays.size(), 1u);
      ASSERT_EQ(group.arrays[0]->MemberCount(), 2);
      EXPECT_EQ(group.arrays[0]->members[0]->channel, 0);
      EXPECT_EQ(group.arrays[0]->members[0]->target, g);
      EXPECT_EQ(group.arrays[0]->members[1]->channel, 1);
      EXPECT_EQ(group.arrays[0]->members[1]->target, g);
      ASSERT_EQ(group.logical_drives.size(), 1u);
      EXPECT_EQ(group.logical_drives[0]->number, uint32_t(g));
      EXPECT_EQ(group.logical_drives[0]->raid, 1);
      EXPECT_EQ(group.logical_drives[0]->exists, 1);
      // The group's engine state holds its own logical drive and array only.
      group.MakeCurrent();
      ASSERT_EQ(engine->read_model.count, 1);
      EXPECT_EQ(engine->read_model.drives[0].number, g);
      EXPECT_EQ(engine->read_model.drives[0].columns[0].rows[0].target, g);
      ASSERT_EQ(engine->read_arrays.count, 1);
      EXPECT_EQ(engine->read_arrays.arrays[0].drive_count, 2);
      EXPECT_EQ(engine->ld_plan[0].number, uint32_t(g));
      EXPECT_EQ(engine->ld_plan[1].raw_size, 0u);
    }
  }
  const int step = exchanges[4] - exchanges[1];
  EXPECT_GT(step, 0);
  EXPECT_EQ(exchanges[16] - exchanges[4], 4 * step)
      << "1 group: " << exchanges[1] << ", 4: " << exchanges[4] << ", 16: " << exchanges[16];
}

TEST_F(ReloadGroups, AFailedReadLeavesEveryGroupAsItWas) {
  StartWith(4);
  if (HasFatalFailure()) return;
  ASSERT_EQ(editor.ReloadAll(), 0);
  ASSERT_EQ(editor.GetConfigCount(), 4);
  std::vector<const CControllerConfig *> before;
  for (int g = 0; g < 4; ++g) before.push_back(editor.GetConfigAt(g));
  const CControllerConfig *current = editor.GetCurrentConfig();

  // The controller information that opens the read is refused once.
  std::string said;
  ASSERT_EQ(SimCtl({"inject", "pci0", "sub-opcode", "1", "0x8104", "--count", "1"}, &said), 0) << said;
  boxes.ExpectBox("Error returned by firmware. Error code : 0x8104.", plat::IDOK);
  relay->Take();
  EXPECT_NE(editor.ReloadAll(), 0);
  EXPECT_EQ(relay->Take(), 1) << "nothing more is asked after the failed read";
  EXPECT_TRUE(boxes.AllExpectedShown());
  ASSERT_EQ(editor.GetConfigCount(), 4);
  for (int g = 0; g < 4; ++g) {
    EXPECT_EQ(editor.GetConfigAt(g), before[size_t(g)]);
    EXPECT_EQ(editor.GetConfigAt(g)->logical_drives.size(), 1u);
  }
  EXPECT_EQ(editor.GetCurrentConfig(), current);

  // The next reload reads again.
  EXPECT_EQ(editor.ReloadAll(), 0);
  EXPECT_EQ(editor.GetConfigCount(), 4);
}

} // namespace
} // namespace hostconfig
