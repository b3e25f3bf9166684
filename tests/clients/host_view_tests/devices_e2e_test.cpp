// The device load over simulated controllers written for the case: every
// kind of device on a narrow bus of an older controller, and a controller
// wider than the view lays out.
#include <gtest/gtest.h>

#include "clients/host/engine/config_engine.h"
#include "clients/host/link/server_connection.h"
#include "tests/clients/host_view_tests/view_fixture.h"

namespace hostview {
namespace {

using nlohmann::json;

// Firmware 2.90 (number 602, the older device road), one channel of 8
// targets: an unconfigured disk, a tape, a CD-ROM, an SES enclosure, a
// SAF-TE processor, a disk too small for the table, and a disk at target 7.
class NarrowBus : public ViewTest {
protected:
  void SetUp() override {
    json c = InternalController("old", {2, 90, 0, 0}, 1, 8);
    c["devices"] = json::array({{{"channel", 0}, {"target", 0}, {"blocks", 8388608}},
                                {{"channel", 0}, {"target", 1}, {"kind", "tape"}},
                                {{"channel", 0}, {"target", 2}, {"kind", "cd-rom"}},
                                {{"channel", 0}, {"target", 3}, {"kind", "ses"}},
                                {{"channel", 0}, {"target", 4}, {"kind", "saf-te"}},
                                {{"channel", 0}, {"target", 5}, {"blocks", 4096}},
                                {{"channel", 0}, {"target", 7}, {"blocks", 8388608}}});
    scenario = json::array({c});
    ViewTest::SetUp();
  }
};

TEST_F(NarrowBus, EveryDeviceKindAndTheOlderRoad) {
  CardViewModel model(app, connection);
  ASSERT_EQ(model.Create({13, 6}), 0) << ::testing::PrintToString(BoxTexts());
  const CardViewData &d = model.data;
  EXPECT_EQ(connection.m_FirmwareNumber, 602u);
  EXPECT_EQ(connection.m_ChannelCount, 1u);
  // A single channel: the devices area is twice its box and 12.
  EXPECT_EQ(d.channels[0].box_width, 71);
  EXPECT_EQ(d.layout.devices_width, 2 * 71 + 12);

  struct Expect {
    int target, kind;
  };
  for (const Expect &e : {Expect{0, 1}, Expect{1, 12}, Expect{2, 11}, Expect{3, 18}, Expect{4, 13}, Expect{7, 1}}) {
    SCOPED_TRACE(e.target);
    EXPECT_EQ(Item(model, 0, e.target).present, 1);
    EXPECT_EQ(Item(model, 0, e.target).state, e.kind);
  }
  // Too small for the device table: an item, no entry.
  EXPECT_EQ(Item(model, 0, 5).present, 1);
  EXPECT_EQ(d.devices[5].present, 0);
  EXPECT_EQ(d.devices[0].present, 1);
  EXPECT_EQ(d.devices[0].state, 4); // unconfigured
  EXPECT_EQ(d.devices[0].size, 8388608u);
  EXPECT_EQ(d.unconfigured_disk, 1);
  EXPECT_EQ(Item(model, 0, 6).present, 0);
  // No logical drives: no expansion, no arrays.
  EXPECT_EQ(app.m_ExpandManualAllowed, 0);
  EXPECT_EQ(app.m_ExpandAutoAllowed, 0);
  EXPECT_EQ(d.row_count, 0);
}

// Eight channels of 17 targets: the view lays out six, and 17 targets
// take two columns of 16.
class WideController : public ViewTest {
protected:
  void SetUp() override {
    json c = InternalController("wide", {7, 0, 0, 0}, 8, 17);
    c["devices"] = json::array({{{"channel", 5}, {"target", 16}, {"blocks", 8388608}},
                                {{"channel", 7}, {"target", 0}, {"blocks", 8388608}}});
    scenario = json::array({c});
    ViewTest::SetUp();
  }
};

TEST_F(WideController, SixChannelsAndTwoColumns) {
  CardViewModel model(app, connection);
  ASSERT_EQ(model.Create({13, 6}), 0) << ::testing::PrintToString(BoxTexts());
  const CardViewData &d = model.data;
  EXPECT_EQ(d.limits.channel_count, 6);
  EXPECT_EQ(d.channels[0].targets, 17);
  EXPECT_EQ(d.channels[0].columns, 2);
  EXPECT_EQ(d.channels[0].box_width, 2 * 55 + 16);
  EXPECT_EQ(d.layout.devices_width, 6 * (126 + 6));
  EXPECT_EQ(Item(model, 5, 16).present, 1);
  // Channel 7 lies outside the view: the scan ends before it.
  EXPECT_EQ(d.disk_device_count, 1);
}

TEST_F(WideController, ATargetsPerColumnSettingPastTheTargetsCountsAs126) {
  app.m_Settings.targets_per_column = 500;
  CardViewModel model(app, connection);
  ASSERT_EQ(model.Create({13, 6}), 0);
  EXPECT_EQ(model.data.rows_per_column, 126);
  EXPECT_EQ(model.data.channels[0].columns, 1);
  EXPECT_EQ(model.data.column_height, 126 * 16);
}

} // namespace
} // namespace hostview
