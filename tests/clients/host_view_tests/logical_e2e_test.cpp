// The logical-drive rows and the activity entry on the simulated host: the
// refresh mark, a running rebuild and check, the consistency-check test,
// logical drives 0, 2 and 5, a host adapter, and the expansion flags.
#include <fstream>
#include <gtest/gtest.h>

#include "clients/common/engine/controller_activity.h"
#include "clients/host/engine/config_engine.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/card/device_display_kind.h"
#include "clients/host/engine/wizard_record.h"
#include "tests/clients/host_view_tests/view_fixture.h"

namespace hostview {
namespace {

using nlohmann::json;

// The host client's pci0 with controller parameters that allow checks
// (byte 0 bit 6).
class Pci0 : public ViewTest {
protected:
  void SetUp() override {
    json host = json::parse(std::ifstream(hostlink::HostScenario()));
    json c = host["controllers"][0];
    c["parameters"] = "40" + std::string(254, '0');
    scenario = json::array({c});
    ViewTest::SetUp();
  }
  // Changes controller 0's activity entry as the event handling does.
  void Change(const std::function<void(common::CControllerActivity &)> &change) {
    ASSERT_TRUE(records.UpdateControllerActivity(0, htonl(INADDR_LOOPBACK), 0, change));
  }
  void Mark() {
    Change([](common::CControllerActivity &a) { a.SetRefreshPending(1); });
  }
};

TEST_F(Pci0, TheRefreshMarkGatesTheLongOperationRead) {
  CardViewModel model(app, connection);
  ASSERT_EQ(model.Create({13, 6}), 0);
  EXPECT_EQ(Activity().refreshPending, 0); // cleared by the load
  // Without the mark an operation its status window follows is not read again.
  const uint8_t shown = common::kLongOpOther + common::kLongOpShownOffset;
  Change([shown](common::CControllerActivity &a) { a.longOperation = shown; });
  ASSERT_EQ(model.RefreshController(), 0);
  EXPECT_EQ(Activity().longOperation, shown);
  Mark();
  ASSERT_EQ(model.RefreshController(), 0);
  EXPECT_EQ(Activity().longOperation, common::kNoLongOperation);
  EXPECT_EQ(Activity().initRunning, 0);
  // One that no window follows is read again at every load: it may have
  // ended without the client hearing of it.
  Change([](common::CControllerActivity &a) { a.longOperation = common::kLongOpOther; });
  ASSERT_EQ(model.RefreshController(), 0);
  EXPECT_EQ(Activity().longOperation, common::kNoLongOperation);
}

TEST_F(Pci0, ARunningCheckMarksItsDriveAndARebuildTheEntry) {
  CardViewModel model(app, connection);
  ASSERT_EQ(model.Create({13, 6}), 0);
  ASSERT_EQ(connection.DoConsistencyCheck(0, 1, false), 0);
  Mark();
  ASSERT_EQ(model.RefreshController(), 0);
  EXPECT_EQ(Activity().longOperation, common::kLongOpConsistencyCheck);
  EXPECT_EQ(model.data.long_op_drive, 1);
  EXPECT_EQ(model.data.logical_drives[1].state, 3);
  ASSERT_EQ(connection.CancelConsistencyCheck(0, 1), 0);

  // A failed member: the hot spare takes its place and rebuilds.
  std::string said;
  ASSERT_EQ(SimCtl({"fail", "pci0", "0", "1"}, &said), 0) << said;
  ASSERT_EQ(connection.ScanDevices(), 0);
  Mark();
  ASSERT_EQ(model.RefreshController(), 0);
  EXPECT_EQ(Activity().longOperation, common::kLongOpRebuild);
  EXPECT_EQ(model.data.long_op_drive, -1);
  EXPECT_NE(model.data.logical_drives[0].state, kLogDrvOnline);
}

TEST_F(Pci0, ConsistencyChecksByRaidLevelAndFirmware) {
  CardViewModel model(app, connection);
  ASSERT_EQ(model.Create({13, 6}), 0);
  struct Case {
    uint32_t firmware;
    int drive; // 0 is RAID 5, 1 RAID 1
    bool ask, can;
  };
  // The scenario's drives are initialised: read them as drives that are not.
  connection.m_LogicalDrives[0].state = connection.m_LogicalDrives[1].state = 0;
  for (const Case &c : {Case{1028, 0, false, false}, Case{1029, 0, false, true}, Case{1029, 1, false, false},
                        Case{1030, 1, false, true}, Case{1030, 0, true, true}, Case{1030, 5, false, false}}) {
    SCOPED_TRACE(::testing::Message() << c.firmware << " drive " << c.drive << " ask " << c.ask);
    connection.m_FirmwareNumber = c.firmware;
    EXPECT_EQ(model.CanCheckConsistency(c.drive, c.ask), c.can);
  }
  // A drive the table marks 0x81 is not checked.
  connection.m_LogicalDrives[0].state = 0x81;
  EXPECT_FALSE(model.CanCheckConsistency(0, false));
}

TEST_F(Pci0, CountsAndTablesTheWizardReads) {
  CardViewModel model(app, connection);
  ASSERT_EQ(model.Create({13, 6}), 0);
  // The hot spare at 1:0 (cell 16).
  EXPECT_EQ(model.CollectHotSpareDrives(), 1);
  EXPECT_EQ(model.Engine().spares[1], 16u);
  model.BuildArrayDriveIndex();
  EXPECT_EQ(model.Engine().drive_groups[0].count, 3);
  EXPECT_EQ(model.Engine().drive_groups[0].slots[3], 2);
  EXPECT_EQ(model.Engine().drive_groups[1].slots[2], 4);
  // Expansion: firmware 7.00, all members online, the only spare is big
  // enough: Expand Array in manual configuration only.
  EXPECT_EQ(app.m_ExpandManualAllowed, 1);
  EXPECT_EQ(app.m_ExpandAutoAllowed, 0);
  EXPECT_GE(TheWizard().expand.expandable_count, 1u);
}

TEST_F(Pci0, ArrayCapacityOfTheSmallestOrTheSum) {
  CardViewModel model(app, connection);
  model.data.limits.targets_per_channel = 16;
  connection.m_DiskArrayCount = 1;
  DiskArrayRecord &a = connection.m_DiskArrays[0];
  a.member_count = 2;
  a.members[0] = {0, 0};
  a.members[1] = {0, 1};
  a.members[1].size = 2000;
  model.data.devices[0].size = 1000;
  for (const auto &[mix, blocks] : {std::pair{0, 2000u}, std::pair{1, 3000u}}) {
    app.m_Settings.mix_size_disk = mix;
    EXPECT_EQ(model.GetArrayCapacity(0), blocks) << "mix " << mix; // member 1 from its own size
  }
  EXPECT_EQ(model.GetArrayCapacity(1), 0u);
}

// Logical drives 0, 2 and 5 fill rows 0, 2 and 5 at positions 0-2.
class Numbers : public ViewTest {
protected:
  void SetUp() override {
    json c = InternalController("ld025", {7, 0, 0, 0}, 1, 16);
    c["devices"] = json::array({{{"channel", 0}, {"target", 0}}, {{"channel", 0}, {"target", 1}},
                                {{"channel", 0}, {"target", 2}}, {{"channel", 0}, {"target", 3}}});
    c["configuration"] = {{"logical_drives",
                           json::array({{{"number", 0}, {"raid", 0}, {"members", {{0, 0}}}},
                                        {{"number", 2}, {"raid", 7}, {"members", {{0, 1}}}},
                                        {{"number", 5}, {"raid", 1}, {"members", {{0, 2}, {0, 3}}}}})}};
    scenario = json::array({c});
    ViewTest::SetUp();
  }
};

TEST_F(Numbers, RowsByNumberAndPositions) {
  CardViewModel model(app, connection);
  ASSERT_EQ(model.Create({13, 6}), 0) << ::testing::PrintToString(BoxTexts());
  const CardViewData &d = model.data;
  EXPECT_EQ((std::vector<int>(d.drive_number_by_row.begin(), d.drive_number_by_row.begin() + 4)),
            (std::vector<int>{0, 2, 5, -1}));
  for (int n : {0, 2, 5}) EXPECT_EQ(d.logical_drives[size_t(n)].number, uint32_t(n));
  EXPECT_EQ(d.logical_drives[1].number, kNoLogicalDriveNumber);
  EXPECT_EQ(d.logical_drives[1].state, kLogDrvNew);
  EXPECT_EQ(d.logical_drives[2].raid, 7);
  EXPECT_EQ(d.logical_drives[5].raid, 1);
  EXPECT_EQ(d.row_count, 3);
  // No spare and no free disk: no expansion.
  EXPECT_EQ(app.m_ExpandManualAllowed, 0);
  EXPECT_EQ(app.m_ExpandAutoAllowed, 0);
}

// A plain host adapter (type code bit 7) has no logical drives or topology.
class HostAdapter : public ViewTest {
protected:
  void SetUp() override {
    json c = InternalController("hba", {7, 0, 0, 0}, 1, 16);
    c["type"] = 0x90;
    c["devices"] = json::array({{{"channel", 0}, {"target", 0}}});
    scenario = json::array({c});
    ViewTest::SetUp();
  }
};

TEST_F(HostAdapter, LoadsNoListOrTopology) {
  CardViewModel model(app, connection);
  ASSERT_EQ(model.Create({13, 6}), 0) << ::testing::PrintToString(BoxTexts());
  EXPECT_FALSE(model.IsArrayController());
  EXPECT_EQ(model.GetCurrentControllerType(), 0x90);
  EXPECT_EQ(model.data.topology_count, 0u);
  EXPECT_EQ(model.data.single_array_topology, 0);
  EXPECT_EQ(model.data.row_count, 0);
  EXPECT_FALSE(model.ld_label_shown);
  EXPECT_FALSE(model.ld_scroll_shown);
  EXPECT_EQ(model.data.layout.ld_scroll_left, model.data.layout.ld_area_left);
}

TEST(HostViewLayout, AWindowLargerThanTheFrameGetsTheOtherScrollBar) {
  struct Case {
    int content_w, content_h, room_w, room_h;
    WindowSize size;
  };
  for (const Case &c : {Case{300, 200, 800, 600, {312, 231}},   // fits
                        Case{900, 200, 800, 600, {800, 247}},   // too wide: a horizontal bar below
                        Case{300, 700, 800, 600, {328, 600}},   // too high: a vertical bar beside
                        Case{900, 700, 800, 600, {800, 600}},   // neither
                        Case{780, 700, 800, 600, {800, 600}}}) { // the added bar capped at the room
    EXPECT_EQ(FitViewWindow(c.content_w, c.content_h, c.room_w, c.room_h, 16, 16), c.size)
        << c.content_w << "x" << c.content_h;
  }
}

} // namespace
} // namespace hostview
