// The planner on fixture controllers: which disks become spares and arms,
// how the logical drives are sized and laid out, and the stripe size the
// wizard takes.
#include "clients/san/link/controller_description.h"
#include "tests/clients/san_autoconfig_tests/autoconfig_fixture.h"

namespace {

using autotest::AutoConfigTest;
using enginetest::Disk;
using enginetest::FsiLimits;
using namespace san;

// Disk and extent sizes are in 512-byte blocks, so a 1000 MB disk has 1000 * 2048 = 2,048,000 of
// them.
constexpr uint32_t kMb = 2048; // blocks

// Each test starts a controller, writes a rules file, runs a configurator and then reads the plan
// back from the engine's working model. Rules writes to a fixed path, so a later call replaces the
// earlier rule, while a second StartController alone keeps it.
class PlannerTest : public AutoConfigTest {
protected:
  // Disks of these sizes in MB at these device indices.
  static std::map<uint16_t, DeviceRecord> Disks(const std::map<uint16_t, uint32_t> &sizes_mb) {
    std::map<uint16_t, DeviceRecord> disks;
    for (const auto &[device, mb] : sizes_mb) disks[device] = Disk(mb * kMb);
    return disks;
  }
  // Indices run from 0 without gaps. With the default limits index 16 is channel 1 target 0, so
  // more than 16 disks spread over two channels.
  static std::map<uint16_t, DeviceRecord> EqualDisks(int n, uint32_t mb = 1000) {
    std::map<uint16_t, uint32_t> sizes;
    for (int d = 0; d < n; ++d) sizes[uint16_t(d)] = mb;
    return Disks(sizes);
  }
  // A rules file whose rule for one disk and up is rule.
  void Rules(const std::string &rule, int best_fit = 1, int balanced = 0, int sequential = 1) {
    // The rule chosen is the one with the largest key not above the number of disks, so a rule
    // under key 1 serves every test with at least one disk. A failed ASSERT leaves only this
    // helper, not the test that called it.
    ASSERT_TRUE(kivtest::write_file(AutoConfigRulesPath(dir.path()),
                                    "[AutoWizard]\nSparesBestFit=" + std::to_string(best_fit) +
                                        "\nLogDriveChannelBalanced=" + std::to_string(balanced) +
                                        "\nLunMappingSequential=" + std::to_string(sequential) + "\n1=" + rule + "\n"));
  }
  // The drives of one span of a planned logical drive, "c:t" by arm.
  std::string Span(int drive, int span = 0) {
    const ConfigLogicalDrive &d = engine->WorkingModel().logical_drives[size_t(drive)];
    std::string out;
    // Arms are listed in arm order, not sorted, so the text also checks the order in which the
    // planner handed out the disks.
    for (int a = 0; a < d.arm_count; ++a) {
      const ModelExtent &e = d.arms[size_t(a)].extents[size_t(span)];
      out += (a ? " " : "") + std::to_string(e.channel) + ":" + std::to_string(e.target);
    }
    return out;
  }
  // Device indices whose model state is state.
  std::vector<int> InState(uint8_t state) {
    std::vector<int> out;
    const ConfigModel &model = engine->WorkingModel();
    // The scan goes up by device index, so the expected lists are ascending and say nothing about
    // which disk was assigned first.
    for (int d = 0; d < kMaxDevices; ++d)
      if (model.devices[size_t(d)].present && model.devices[size_t(d)].state == state) out.push_back(d);
    return out;
  }
  const ModelExtent &Extent(int drive, int arm = 0, int span = 0) {
    return engine->WorkingModel().logical_drives[size_t(drive)].arms[size_t(arm)].extents[size_t(span)];
  }
};

// Seven data drives, one parity drive and one spare use up all nine disks. A single spare is taken
// before the arrays, so device 0 goes to it and the arms begin at target 1.
TEST_F(PlannerTest, NineDisksTakeTheFirstAsSpareAndTheRestAsOneRaid5) {
  StartController(FsiLimits(), EqualDisks(9));
  Rules("7+1 R5 WB 32KB ; 1S ;");
  CAutoConfigurator configurator(*engine, Setup());
  ASSERT_TRUE(configurator.Run()) << configurator.GetErrorText();
  EXPECT_EQ(InState(kDeviceStandby), std::vector<int>{0});
  EXPECT_EQ(Span(0), "0:1 0:2 0:3 0:4 0:5 0:6 0:7 0:8");
  const ConfigModel &model = engine->WorkingModel();
  EXPECT_EQ(model.logical_drive_count, 1);
  // The cache policy shares the byte with the RAID level: WB sets a bit on top of the level.
  EXPECT_EQ(model.logical_drives[0].raid, kRaid5 | kWriteBackBit);
  EXPECT_EQ(model.logical_drives[0].arms[7].extent_count, 1);
  // An unsized drive takes the whole of each drive.
  EXPECT_EQ(Extent(0, 7), (ModelExtent{0, 8, {}, 0, 1000 * kMb}));
  // The rule's 32KB has to reach both the wizard's settings and the controller description.
  EXPECT_EQ(engine->Wizard().ControllerStripeSize, 32u);
  EXPECT_EQ(TheControllerDescription().ControllerStripeSize, 32u);
}

TEST_F(PlannerTest, ABalancedPlanPutsConsecutiveArmsOnConsecutiveChannels) {
  std::map<uint16_t, uint32_t> sizes;
  // Two disks on each of six channels, with 16 index places to a channel: channel 2 target 1 is 2
  // * 16 + 1 = 33.
  for (int c = 0; c < 6; ++c)
    for (int t = 0; t < 2; ++t) sizes[uint16_t(c * 16 + t)] = 1000;
  StartController(FsiLimits(6, 16), Disks(sizes));
  Rules("8 R0 WT 16KB ;", 1, 1);
  CAutoConfigurator configurator(*engine, Setup());
  ASSERT_TRUE(configurator.Run()) << configurator.GetErrorText();
  // One round takes target 0 of all six channels, the next starts again at channel 0 with target 1
  // and ends after two arms. Target 1 of channels 2 to 5 is left over and becomes standby although
  // the rule asks for no spare.
  EXPECT_EQ(Span(0), "0:0 1:0 2:0 3:0 4:0 5:0 0:1 1:1");
  // Four spare leftovers, largest size first in channel order.
  EXPECT_EQ(InState(kDeviceStandby), (std::vector<int>{33, 49, 65, 81}));
}

TEST_F(PlannerTest, TheSmallestDisksThatHoldTheRequirementAreTaken) {
  // 1000 MB disks on channel 0, 2000 MB disks on channel 1.
  const std::map<uint16_t, uint32_t> sizes = {{0, 1000}, {1, 1000}, {16, 2000}, {17, 2000}};
  StartController(FsiLimits(), Disks(sizes));
  Rules("2 2400MB R0 WT 16KB ;"); // 1200 MB a drive
  CAutoConfigurator large(*engine, Setup());
  ASSERT_TRUE(large.Run()) << large.GetErrorText();
  // 1200 MB does not fit a 1000 MB disk, so the planner passes over channel 0 although its disks
  // come first.
  EXPECT_EQ(Span(0), "1:0 1:1");

  // A second run on the same engine replaces the plan of the first: logical drive 0 is read again
  // below and now lies on channel 0.
  Rules("2 1800MB R0 WT 16KB ;"); // 900 MB a drive
  CAutoConfigurator small(*engine, Setup());
  ASSERT_TRUE(small.Run()) << small.GetErrorText();
  EXPECT_EQ(Span(0), "0:0 0:1");
  // A sized drive takes only its share of each disk, 1800 / 2 = 900 MB, and not the whole 1000 MB.
  EXPECT_EQ(Extent(0, 1).size, 900 * kMb);

  Rules("2 4200MB R0 WT 16KB ;");
  CAutoConfigurator none(*engine, Setup());
  ASSERT_FALSE(none.Run());
  EXPECT_EQ(none.ErrorCode(), kAutoCapacityMismatch);
  // The error text compares sizes per disk: 4200 MB over two disks is 2100 MB, more than the
  // largest disk holds.
  EXPECT_NE(none.GetErrorText().find("Largest drive size 2000MB\nRequested capacity 2100MB"), std::string::npos);
}

TEST_F(PlannerTest, UnsizedDrivesShareWhatEverySizedDriveLeaves) {
  StartController(FsiLimits(), EqualDisks(4));
  Rules("4 100MB R0 WT 16KB ; R0 WB 16KB ;");
  CAutoConfigurator one(*engine, Setup());
  ASSERT_TRUE(one.Run()) << one.GetErrorText();
  // 4,000 MB less 100 MB.
  EXPECT_EQ(one.Groups()[0].drives[1].raw_mb, 3900u);
  // The first drive takes 100 / 4 = 25 MB of each disk, so the second starts at 25 MB and gets the
  // remaining 975 MB.
  EXPECT_EQ(Extent(1, 3), (ModelExtent{0, 3, {}, 25 * kMb, 975 * kMb}));
  EXPECT_EQ(engine->WorkingModel().logical_drive_count, 2);

  // Two sized drives both count: the unsized one gets the rest of them.
  Rules("4 100MB R0 WT 16KB ; 200MB R1 WT 16KB ; R0 WT 16KB ;");
  // This rule fails before any sizing, because RAID 1 does not go with four disks. The next rule
  // uses R0+1 instead.
  CAutoConfigurator two(*engine, Setup());
  ASSERT_FALSE(two.Run());
  EXPECT_EQ(two.ErrorCode(), kAutoIllegalRaidLevel);
  Rules("4 100MB R0 WT 16KB ; 200MB R0+1 WT 16KB ; R5 WT 16KB ;");
  CAutoConfigurator three(*engine, Setup());
  ASSERT_TRUE(three.Run()) << three.GetErrorText();
  // raw_mb counts the space taken on the disks. A mirrored 200 MB takes 400 MB, so 4000 - 100 -
  // 400 = 3500 MB are left.
  EXPECT_EQ(three.Groups()[0].drives[2].raw_mb, 4000u - 100 - 400);
  // On each disk 25 MB go to the first drive and 400 / 4 = 100 MB to the second, so the third
  // starts at 125 MB.
  EXPECT_EQ(Extent(2, 0).start, (25 + 100) * kMb);

  // Sized drives beyond the drives' capacity do not wrap into a huge one.
  StartController(FsiLimits(), EqualDisks(3, 33));
  // Three disks of 33 MB hold 99 MB, one less than the sized drive wants. 100 / 3 rounded down is
  // 33, which each disk does hold, so the shortage shows only in the total.
  Rules("3 100MB R0 WT 16KB ; R0 WT 16KB ;");
  CAutoConfigurator over(*engine, Setup());
  ASSERT_FALSE(over.Run());
  EXPECT_EQ(over.ErrorCode(), kAutoCapacityMismatch);
}

TEST_F(PlannerTest, EighteenDisksUnderTheDefaultsGiveTwoArraysAndTwoSpares) {
  StartController(FsiLimits(), EqualDisks(18));
  CAutoConfigurator configurator(*engine, Setup());
  ASSERT_TRUE(configurator.WriteDefaultRules());
  ASSERT_TRUE(configurator.Run()) << configurator.GetErrorText();
  // The default rules have no key 18, so the rule for 17 disks applies: two groups of eight and
  // one spare, with one disk over.
  EXPECT_EQ(configurator.DiskKey(), 17);
  // The requested spare first, then the arrays (balanced: channel by
  // channel while both have disks), then the leftover.
  EXPECT_EQ(InState(kDeviceStandby), (std::vector<int>{0, 15}));
  EXPECT_EQ(InState(kDeviceOnline).size(), 16u);
  // Device 0 is already the spare. The arms then alternate between the channels until the two
  // disks of channel 1 are used up, and the rest come from channel 0. Target 15 is the one left.
  EXPECT_EQ(Span(0), "0:1 1:0 0:2 1:1 0:3 0:4 0:5 0:6");
  EXPECT_EQ(Span(1), "0:7 0:8 0:9 0:10 0:11 0:12 0:13 0:14");
  EXPECT_EQ(engine->WorkingModel().logical_drive_count, 2);
  EXPECT_EQ(engine->Wizard().ControllerStripeSize, 16u);
}

TEST_F(PlannerTest, SpansTakeTheirDrivesArmByArm) {
  StartController(FsiLimits(), EqualDisks(6));
  // Three arms over two spans need six disks. The span multiplier is refused when spanning is off.
  Rules("3*2 R5 WT 16KB ;");
  CAutoConfigurator configurator(*engine, Setup(true));
  ASSERT_TRUE(configurator.Run()) << configurator.GetErrorText();
  // Arm 0 takes disks 0 and 1 for its two spans, arm 1 takes 2 and 3, arm 2 takes 4 and 5. Each
  // span therefore holds every other disk.
  EXPECT_EQ(Span(0, 0), "0:0 0:2 0:4");
  EXPECT_EQ(Span(0, 1), "0:1 0:3 0:5");
  EXPECT_EQ(Extent(0, 2, 1).size, 1000 * kMb);
}

TEST_F(PlannerTest, DisksAreFoundByTheControllersTargetsPerChannel) {
  // 8 targets: device 9 is channel 1 target 1.
  StartController(FsiLimits(2, 8), Disks({{0, 1000}, {9, 1000}}));
  Rules("2 R1 WT 16KB ;");
  CAutoConfigurator eight(*engine, Setup());
  ASSERT_TRUE(eight.Run()) << eight.GetErrorText();
  // Device 9 is 9 / 8 = channel 1, remainder target 1. With 16 targets per channel it would be
  // 0:9.
  EXPECT_EQ(Span(0), "0:0 1:1");
  EXPECT_EQ(InState(kDeviceOnline), (std::vector<int>{0, 9}));

  // 32 targets: target 20 is beyond the disk map, device 40 is channel 1 target 8.
  StartController(FsiLimits(2, 32), Disks({{0, 1000}, {20, 1000}, {40, 1000}}));
  CAutoConfigurator wide(*engine, Setup());
  ASSERT_TRUE(wide.Run()) << wide.GetErrorText();
  // The rules file written above still applies. Device 20 is not counted, and device 40 is 40 / 32
  // = channel 1, remainder target 8.
  EXPECT_EQ(wide.AvailableDisks(), 2u);
  EXPECT_EQ(Span(0), "0:0 1:8");
  EXPECT_EQ(InState(kDeviceOnline), (std::vector<int>{0, 40}));
}

TEST_F(PlannerTest, DisksOfA33rdSizeAndOtherDevicesAreNotUsable) {
  std::map<uint16_t, uint32_t> sizes;
  // Each disk has a size of its own, from 1000 to 1032 MB, so the sizes run out of places before
  // the disks do.
  for (int d = 0; d < 33; ++d) sizes[uint16_t(d)] = 1000 + uint32_t(d);
  std::map<uint16_t, DeviceRecord> disks = Disks(sizes);
  DeviceRecord tape = Disk(1000 * kMb);
  tape.peripheral_type = kPeripheralTape;
  disks[40] = tape;
  disks[41] = Disk(1000 * kMb, 0); // a state the controller does not know
  StartController(FsiLimits(4, 16), disks);
  Rules("1 JBOD WT 16KB ;");
  CAutoConfigurator configurator(*engine, Setup());
  // Only the collecting step runs here, which is enough to fill the disk map and the size list.
  ASSERT_TRUE(configurator.CollectDisks());
  EXPECT_EQ(configurator.AvailableDisks(), 32u);
  EXPECT_EQ(configurator.DiskMapEntry(2, 0), 0); // device 32
  EXPECT_EQ(configurator.DiskMapEntry(0, 5), kAutoDiskUsable | 5);
  // The list has 32 places, filled by 1000 to 1031 MB. The 1032 MB of device 32 finds none, and
  // its map entry stays 0.
  EXPECT_EQ(configurator.ClassSizes()[31], 1031u);
  EXPECT_EQ(engine->WorkingModel().devices[40].present, 0);

  StartController(FsiLimits(), {});
  CAutoConfigurator empty(*engine, Setup());
  EXPECT_FALSE(empty.Run());
  EXPECT_EQ(empty.ErrorCode(), kAutoNoDisks);
}

TEST_F(PlannerTest, TooFewDisksForTheSparesFail) {
  StartController(FsiLimits(), EqualDisks(4));
  Rules("3 R5 WT 16KB ; 2S ;");
  CAutoConfigurator configurator(*engine, Setup());
  ASSERT_FALSE(configurator.Run());
  // The spares count towards the disks requested: 3 + 2 = 5 against 4.
  EXPECT_EQ(configurator.ErrorCode(), kAutoTooManyDisks);
  EXPECT_NE(configurator.GetErrorText().find("Available 4\nRequested 5"), std::string::npos);

  // Two spares with best fit wait for the arrays: the arrays take the
  // first disks, the spares what is left.
  StartController(FsiLimits(), EqualDisks(5));
  CAutoConfigurator later(*engine, Setup());
  ASSERT_TRUE(later.Run()) << later.GetErrorText();
  // A single spare would have taken device 0, as in the nine-disk test. With two, the array gets 0
  // to 2 first.
  EXPECT_EQ(InState(kDeviceStandby), (std::vector<int>{3, 4}));
}

} // namespace

namespace {

class PlannerLunMapTest : public PlannerTest {};

TEST_F(PlannerLunMapTest, TheRulesChooseOneOfTheTwoDefaultMaps) {
  StartController(FsiLimits(), PlannerTest::EqualDisks(2));
  // An entry is read at its first and third byte: 0x90 where the drive is mapped, and the LUN. The
  // lambda looks the map up on each call, so it serves both runs.
  auto entry = [&](size_t drive, size_t port) {
    return std::pair<int, int>(engine->LunMapState().FileLunMap[LunMapEntryOffset(drive, port)],
                               engine->LunMapState().FileLunMap[LunMapEntryOffset(drive, port) + 2]);
  };
  using Entry = std::pair<int, int>;
  // A value set beforehand, to show at the end that neither run changes it.
  engine->LunMapState().FileLunMapPresent = 7;

  Rules("2 R0 WT 16KB ;", 1, 0, 1);
  CAutoConfigurator sequential(*engine, Setup());
  ASSERT_TRUE(sequential.Run()) << sequential.GetErrorText();
  // The sequential map shows each of the first eight drives on all four ports, with the drive
  // number as LUN.
  for (size_t d = 0; d < 8; ++d)
    for (size_t p = 0; p < 4; ++p) EXPECT_EQ(entry(d, p), Entry(0x90, int(d))) << d << " " << p;
  EXPECT_EQ(entry(8, 0), Entry(0, 0));

  Rules("2 R0 WT 16KB ;", 1, 0, 0);
  CAutoConfigurator restricted(*engine, Setup());
  ASSERT_TRUE(restricted.Run()) << restricted.GetErrorText();
  for (size_t d = 0; d < 8; ++d) {
    // The other map gives even drives to port 0 and odd ones to port 3, numbered from 0 on each:
    // drive 5 is LUN 2 on port 3. The remaining ports must read zero, so the entries of the first
    // run have to be cleared too.
    const size_t port = d % 2 ? 3 : 0;
    for (size_t p = 0; p < 4; ++p)
      EXPECT_EQ(entry(d, p), p == port ? Entry(0x90, int(d / 2)) : Entry(0, 0)) << d << " " << p;
  }
  EXPECT_EQ(engine->LunMapState().FileLunMapPresent, 7u);
}

} // namespace
