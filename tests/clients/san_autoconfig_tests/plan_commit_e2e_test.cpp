// A plan of the default rules committed to a new-interface controller with
// 8 targets a channel: the controller's logical drives sit on exactly the
// drives the plan names.
#include "clients/san/files/auto_configurator.h"
#include "tests/clients/san_autoconfig_tests/offline_host_fixture.h"

namespace autotest {
namespace {

using namespace san;

// The drives of each span of a logical drive, "c:t" by arm.
std::vector<std::string> Drives(const ConfigLogicalDrive &d) {
  std::vector<std::string> out;
  for (int s = 0; s < d.arms[0].extent_count; ++s)
    for (int a = 0; a < d.arm_count; ++a)
      out.push_back(std::to_string(d.arms[a].extents[s].channel) + ":" + std::to_string(d.arms[a].extents[s].target));
  return out;
}

TEST_F(OfflineHost, ADefaultPlanIsCommittedOntoTheDrivesItNames) {
  const uint8_t controller = SelectCurrent(4);
  ASSERT_EQ(engine.Limits().targets_per_channel, 8);
  AutoConfigSetup setup;
  setup.rules_file = AutoConfigRulesPath(dir.path());
  CAutoConfigurator configurator(engine, setup);
  ASSERT_TRUE(configurator.WriteDefaultRules());
  ASSERT_TRUE(configurator.Run()) << configurator.GetErrorText();
  // Nine disks: key 9, one RAID 5 of 7+1 and a spare of the larger size;
  // the arms take the smaller disks first.
  EXPECT_EQ(configurator.DiskKey(), 9);
  const ConfigModel plan = engine.WorkingModel();
  ASSERT_EQ(plan.logical_drive_count, 1);
  EXPECT_EQ(Drives(plan.logical_drives[0]),
            (std::vector<std::string>{"0:0", "0:1", "0:2", "0:3", "0:4", "1:1", "1:2", "1:3"}));
  EXPECT_EQ(plan.devices[8].state, kDeviceStandby) << "1:0, device 8 at 8 targets a channel";

  // The wizard's pages give each drive the plan's stripe size.
  for (int d = 0; d < plan.logical_drive_count; ++d) {
    engine.LogicalDriveEntries()[size_t(d)].stripe_size_kb = uint16_t(engine.Wizard().ControllerStripeSize);
    engine.LogicalDriveEntries()[size_t(d)].cache_line_kb = uint16_t(engine.Wizard().ControllerStripeSize);
  }
  engine.Wizard().wizard_mode = kWizardAutoNew;
  ASSERT_EQ(engine.WriteConfiguration(1), 0);

  ASSERT_EQ(linktest::ReloadController(admin, engine, controller), 0);
  const ConfigModel &read = engine.AsReadModel();
  ASSERT_EQ(read.logical_drive_count, 1);
  EXPECT_EQ(read.logical_drives[0].raid & 0x7F, kRaid5);
  EXPECT_EQ(Drives(read.logical_drives[0]), Drives(plan.logical_drives[0]));
  EXPECT_EQ(read.logical_drives[0].arms[7].extents[0].size, plan.logical_drives[0].arms[7].extents[0].size);
}

} // namespace
} // namespace autotest
