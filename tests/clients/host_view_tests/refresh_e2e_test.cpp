// The controller view's refresh of the simulated host's pci0 (firmware
// 7.00, two channels of 16 targets, RAID 5 on 0:0-0:2, RAID 1 on 0:3-0:4,
// hot spare 1:0, a SAF-TE processor at 0:6) through the real kivserv.
#include <fstream>
#include <gtest/gtest.h>

#include "clients/host/engine/config_engine.h"
#include "tests/clients/host_view_tests/view_fixture.h"

namespace hostview {
namespace {

TEST_F(ViewTest, FullRefreshDescribesTheNewInterfaceController) {
  CardViewModel model(app, connection);
  ASSERT_EQ(model.Create({13, 6}), 0) << ::testing::PrintToString(BoxTexts());
  const CardViewData &d = model.data;
  EXPECT_EQ(d.not_laid_out, 0);
  EXPECT_EQ(d.limits.channel_count, 2);
  EXPECT_EQ(d.limits.targets_per_channel, 16);
  EXPECT_EQ(d.limits.interface_kind, kInterfaceNew);
  EXPECT_EQ(d.limits.max_arrays, 64);
  EXPECT_EQ(d.limits.max_array_drives, 16);
  EXPECT_EQ(d.limits.max_logical_drives, 32);
  EXPECT_EQ(connection.m_MaxArraysPerDrive, 16u);
  EXPECT_EQ(connection.m_NewInterface, 1u);
  EXPECT_EQ(connection.m_FirmwareNumber, 0x700u);
  EXPECT_EQ(connection.m_CapabilityFlags & 0x7F, 0x7Fu); // above 0x600
  EXPECT_EQ(app.m_BatteryUnitPresent, 1);
  EXPECT_EQ(connection.m_ConfigGroupCount, 2u);
  EXPECT_EQ(d.logical_drive_count, 2);
  EXPECT_EQ(d.topology_count, 2u);
  EXPECT_EQ(d.single_array_topology, 1);
  EXPECT_EQ(d.shared_mode, 1);
  EXPECT_EQ(app.m_ControllerLabel, "simhost, Controller-0");
  EXPECT_EQ(model.window_title, std::string("Controller View (simhost, Controller-0, ") + kAdmin + ")");
  EXPECT_EQ(app.m_GlobalAdministrator, 1);

  // Two channels of one column each: 2 x (55 + 16 + 6).
  EXPECT_EQ(d.channels[0].columns, 1);
  EXPECT_EQ(d.channels[1].box_width, 71);
  EXPECT_EQ(d.layout.devices_width, 154);
  EXPECT_EQ(d.column_box_height, 16 * 16 + 30);

  // Members, the hot spare and the SAF-TE processor (display kind 13).
  const uint32_t disk_mb = 71132960u >> 11;
  struct Cell {
    int channel, target, kind, array, place;
  };
  for (const Cell &c : {Cell{0, 0, 0, 0, 0}, Cell{0, 2, 0, 0, 2}, Cell{0, 4, 0, 1, 1}, Cell{1, 0, 2, -1, -1},
                        Cell{0, 6, 13, -1, -1}}) {
    const CDiskItem &item = d.drive_items[size_t(c.channel) * 126 + size_t(c.target)];
    SCOPED_TRACE(::testing::Message() << c.channel << ":" << c.target);
    EXPECT_EQ(item.present, 1);
    EXPECT_EQ(item.state, c.kind);
    EXPECT_EQ(item.array, c.array);
    EXPECT_EQ(item.place, c.place);
  }
  EXPECT_EQ(d.drive_items[5].present, 0);
  EXPECT_EQ(d.devices[16].state, 16); // the hot spare in the older codes
  EXPECT_EQ(d.devices[0].size, 71132960u);
  EXPECT_EQ(d.devices[6].present, 0); // the processor reports no blocks
  EXPECT_EQ(d.disk_device_count, 6);
  // A hot spare counts: standby is an older-interface state only.
  EXPECT_EQ(d.total_physical_mb, 6 * disk_mb);
  EXPECT_EQ(d.unconfigured_disk, 0);

  // Logical drives 0 (RAID 5, write-back) and 1 (RAID 1).
  EXPECT_EQ(d.row_count, 2);
  EXPECT_EQ(d.drive_number_by_row[0], 0);
  EXPECT_EQ(d.drive_number_by_row[1], 1);
  EXPECT_EQ(d.drive_number_by_row[2], -1);
  const CLogDrvItem &raid5 = d.logical_drives[0], &raid1 = d.logical_drives[1];
  EXPECT_EQ(raid5.raid, 5);
  EXPECT_EQ(raid5.write_policy, kItemWriteBack);
  EXPECT_EQ(raid5.size, (2 * 71132960u) >> 11);
  EXPECT_EQ(raid5.state, kLogDrvOnline);
  EXPECT_EQ(raid1.raid, 1);
  EXPECT_EQ(raid1.size, disk_mb);
  EXPECT_EQ(d.total_logical_mb, raid5.size + raid1.size);
  EXPECT_EQ(raid5.group, 0);
  EXPECT_EQ(raid1.group, 1);
  EXPECT_TRUE(model.AreAllLogicalDrivesOnline());
  EXPECT_TRUE(model.IsArrayController());
  EXPECT_TRUE(model.ld_label_shown);
  // Shared mode: the channel boxes start one heading row lower.
  EXPECT_EQ(d.devices_rect.top, d.layout.top_margin + 16);
  EXPECT_TRUE(model.full_refresh_done);

  // A later refresh reads the counts again and keeps the layout.
  const ViewLayout before = d.layout;
  ASSERT_EQ(model.RefreshController(), 0);
  EXPECT_FALSE(model.full_refresh_done);
  EXPECT_EQ(d.layout.devices_width, before.devices_width);
  EXPECT_EQ(d.layout.ld_area_left, before.ld_area_left);
  EXPECT_EQ(d.row_count, 2);
}

} // namespace
} // namespace hostview

namespace hostview {
namespace {

using nlohmann::json;

// Capability bits and the default stripe by firmware number and the
// information's build byte (66); code 8 at byte 454 is 64 KB.
struct Capabilities {
  std::vector<int> firmware;
  int build;
  uint32_t bits;
  uint16_t default_stripe_kb;
};

class CapabilityBits : public ViewTest, public ::testing::WithParamInterface<Capabilities> {
protected:
  void SetUp() override {
    json c = InternalController("caps", GetParam().firmware, 1, 16);
    c["devices"] = json::array({{{"channel", 0}, {"target", 0}}});
    c["info"] = {{"66", GetParam().build}, {"454", 8}};
    scenario = json::array({c});
    ViewTest::SetUp();
  }
};

TEST_P(CapabilityBits, FollowTheFirmwareAndTheBuildByte) {
  CardViewModel model(app, connection);
  ASSERT_EQ(model.Create({13, 6}), 0) << ::testing::PrintToString(BoxTexts());
  EXPECT_EQ(connection.m_CapabilityFlags & 0x1FF, GetParam().bits);
  EXPECT_EQ(connection.m_DefaultStripeSize, GetParam().default_stripe_kb);
}

INSTANTIATE_TEST_SUITE_P(Firmware, CapabilityBits,
                         ::testing::Values(Capabilities{{6, 0, 0, 0}, 5, 0x000, 8},
                                           Capabilities{{6, 0, 0, 0}, 6, 0x07F, 8},
                                           Capabilities{{7, 0, 0, 0}, 1, 0x07F, 8},
                                           Capabilities{{7, 0, 0, 0}, 2, 0x0FF, 64},
                                           Capabilities{{8, 0, 0, 0}, 0, 0x1FF, 64}));

// The host client's pci0 at another firmware number, with an unconfigured
// disk as big as the members at 1:1 beside the hot spare at 1:0.
class ExpansionFlags : public ViewTest, public ::testing::WithParamInterface<std::pair<int, int>> {
protected:
  void SetUp() override {
    json host = json::parse(std::ifstream(hostlink::HostScenario()));
    json c = host["controllers"][0];
    c["firmware"] = {GetParam().first >> 8, GetParam().first & 0xFF, 0, 0};
    c["devices"].push_back({{"channel", 1}, {"target", 1}, {"vendor", "KIVSYS"}, {"product", "SIMDISK 36G"},
                            {"blocks", 71132960}});
    scenario = json::array({c});
    ViewTest::SetUp();
  }
};

TEST_P(ExpansionFlags, FromFirmware808AFreeDiskAllowsBoth) {
  CardViewModel model(app, connection);
  ASSERT_EQ(model.Create({13, 6}), 0) << ::testing::PrintToString(BoxTexts());
  EXPECT_EQ(model.data.unconfigured_disk, 1);
  EXPECT_EQ(app.m_ExpandManualAllowed, GetParam().second);
  EXPECT_EQ(app.m_ExpandAutoAllowed, GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Firmware, ExpansionFlags, ::testing::Values(std::pair{807, 0}, std::pair{808, 1}));

} // namespace
} // namespace hostview
