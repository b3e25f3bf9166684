// The engine's configuration read, write and drive format against the
// scripted old-interface controller: which commands go out in which order,
// what a failed read does to the tables, the written image read back, and
// every failure of a format.
#include <memory>

#include "tests/clients/host_config_tests/peer_fixture.h"

namespace hostconfig {
namespace {

// Drives the engine through whole operations and checks three things: the commands logged by the
// scripted controller, the returned status and the tables left in the engine. DescribeOld comes
// first and sets the firmware, which decides the image format. FillRaid5 then fills either the
// controller's configuration, for a read, or the engine's working model, for a write. Refuse makes
// a chosen command fail until Allow lifts it or another Refuse replaces it.
class ConfigIo : public PeerTest {
protected:
  // Captures the engine's state as a value, so that a test can compare it as a whole before and
  // after a call instead of table by table.
  std::unique_ptr<EngineSnapshot> Snap() const {
    auto s = std::make_unique<EngineSnapshot>();
    engine->SaveEngineState(*s);
    return s;
  }
};

TEST_F(ConfigIo, ReadRebuildsTheArraysAsRead) {
  DescribeOld();
  FillRaid5(*controller.config);
  Disks(0, 4, 200000);
  ASSERT_EQ(engine->ReadConfiguration(0, kReadKeepOnFailure), 0);
  EXPECT_EQ(controller.Log().back(), "op78") << "the 3108 image from firmware 3.00 on";
  EXPECT_EQ(engine->read_model.count, 1);
  ASSERT_EQ(engine->read_arrays.count, 1);
  EXPECT_EQ(engine->read_arrays.arrays[0].common_size, 200000u);
  // The range runs from the end of the used 40960 blocks to the end of the disk at 200000.
  EXPECT_EQ(engine->read_arrays.arrays[0].drives[0].free[0], (FreeRange{40960, 200000}));
  EXPECT_EQ(engine->read_marks[0], kMarkMember);
  EXPECT_EQ(engine->read_marks[3], kMarkHotSpare);
  EXPECT_EQ(engine->read_map[2], (SlotMapEntry{0, 2}));
  // Logical size, then physical: three RAID 5 members of 40960 give 2 * 40960 = 81920 usable out
  // of 3 * 40960 = 122880.
  EXPECT_EQ(engine->read_sizes[0], (SizePair{81920, 122880}));
  EXPECT_EQ(engine->UsedSizes()[1], 40960u);

  // 767 is 0x2FF, one below the 0x300 of firmware 3.00, so this checks the very edge of the
  // switch.
  DescribeOld(767);
  ASSERT_EQ(engine->ReadConfiguration(0, kReadKeepOnFailure), 0);
  EXPECT_EQ(controller.Log().back(), "op7") << "the 3784 image below firmware 3.00";
  EXPECT_EQ(engine->read_model.count, 1);
}

TEST_F(ConfigIo, FailedReads) {
  DescribeOld();
  FillRaid5(*controller.config);
  Disks(0, 4, 200000);
  ASSERT_EQ(engine->ReadConfiguration(0, kReadKeepOnFailure), 0);
  // Taken after a good read, so the comparison below is against filled tables and not against
  // empty ones.
  const auto read = Snap();

  // Any failure in mode 0: the tables of the previous read stay.
  controller.Refuse(78, 5);
  EXPECT_EQ(engine->ReadConfiguration(0, kReadKeepOnFailure), 5);
  EXPECT_EQ(*Snap(), *read);

  // Another failure in mode 1: every slot marked 3 as read.
  EXPECT_EQ(engine->ReadConfiguration(0, kReadClearOnFailure), 5);
  EXPECT_EQ(engine->read_model.count, 0);
  EXPECT_EQ(engine->read_arrays.count, 0);
  // Slot 10 is outside the four disks set up, which shows that the mark goes to slots without a
  // drive as well.
  EXPECT_EQ(engine->read_marks[10], kMarkMember);
  EXPECT_EQ(engine->read_map[0], SlotMapEntry{});
  EXPECT_EQ(engine->read_model.devices[0].configured, 0);

  // No configuration (status 2): cleared with mark 0, whatever the mode.
  controller.Refuse(78, 2);
  // Status 2 overrides the keep mode: it is an answer about the controller's state, so the old
  // tables would be out of date.
  EXPECT_EQ(engine->ReadConfiguration(0, kReadKeepOnFailure), 2);
  EXPECT_EQ(engine->read_marks[0], kMarkNotUsable);
  EXPECT_EQ(engine->read_marks[31], kMarkNotUsable);
}

// An image the tables cannot hold is a failed read (-2): nothing of it is kept.
TEST_F(ConfigIo, AMalformedImageIsAFailedRead) {
  DescribeOld();
  FillRaid5(*controller.config);
  // Byte 21 is the second drive byte of record 0's first span: 4 bytes of header, then offset 16 +
  // 1. The command itself succeeds, so the failure comes from the conversion and must still follow
  // the keep path.
  controller.spoil_image = [](uint8_t *image) { image[4 + 16 + 1] = 0x51; }; // channel 5 of 2
  const auto before = Snap();
  EXPECT_EQ(engine->ReadConfiguration(0, kReadKeepOnFailure), -2);
  EXPECT_EQ(*Snap(), *before);
}

TEST_F(ConfigIo, WriteStampsThenWritesTheImage) {
  struct Case {
    int firmware;
    const char *write, *read;
  };
  for (const Case &c : {Case{1024, "op79", "op78"}, Case{767, "op6", "op7"}}) {
    SCOPED_TRACE(c.firmware);
    DescribeOld(c.firmware);
    FillRaid5(engine->working_model);
    // Remembering the log's length leaves the setup and the previous case out of the comparison.
    const size_t first = controller.Log().size();
    ASSERT_EQ(engine->WriteConfiguration(0), 0);
    EXPECT_EQ(LogFrom(first), (std::vector<std::string>{"op73", c.write}));
    // 10 + 15, 20 + 30, 3 + 24 from 2024-03-15 10:20:30.
    EXPECT_EQ(controller.Stamp(), 25u | 50u << 8 | 27u << 16);
    ASSERT_EQ(engine->ReadConfiguration(0, kReadKeepOnFailure), 0);
    EXPECT_EQ(controller.Log().back(), c.read);
    EXPECT_EQ(engine->read_model.count, 1);
    EXPECT_EQ(engine->read_model.drives[0], engine->working_model.drives[0]) << "read back equal";
    // Slot 3 is the hot spare: it has no rows in the logical drive but must still come back
    // configured.
    for (int slot = 0; slot < 4; ++slot) {
      EXPECT_EQ(engine->read_model.devices[size_t(slot)].configured, 1) << slot;
      EXPECT_EQ(engine->read_model.devices[size_t(slot)].size, 200000u) << slot;
    }
  }
}

TEST_F(ConfigIo, RefusedWrites) {
  DescribeOld();
  // The controller starts with 100000-block devices and the working model has 200000, so a write
  // that got through despite the refusal would show.
  FillRaid5(*controller.config, 100000);
  FillRaid5(engine->working_model);
  controller.Refuse(73, 0x11);
  size_t first = controller.Log().size();
  EXPECT_EQ(engine->WriteConfiguration(0), 0x11) << "a refused stamp ends the write";
  EXPECT_EQ(LogFrom(first), (std::vector<std::string>{"op73"}));

  controller.Allow(73);
  controller.Refuse(79, 0x22);
  EXPECT_EQ(engine->WriteConfiguration(0), 0x22);
  EXPECT_EQ(controller.config->devices[0].size, 100000u) << "the controller's configuration stays";

  // Command 79 is still refused with 0x22, so getting kWriteRefused and an empty log shows that
  // the model is checked before even the stamp goes out.
  engine->working_model.drives[0].drive_count = 9; // more than the image carries
  first = controller.Log().size();
  EXPECT_EQ(engine->WriteConfiguration(0), kWriteRefused);
  EXPECT_TRUE(LogFrom(first).empty()) << "refused before anything is sent";
}

TEST_F(ConfigIo, WriteWorkingConfigurationAppliesWritePolicies) {
  DescribeOld();
  FillRaid5(engine->working_model);
  engine->ld_plan[0].logical_size = 81920;
  engine->ld_plan[0].number = 0;
  // The write policy travels in the drive's raid byte, so with policy 0 only the level, 5, may
  // reach the controller.
  engine->ld_plan[0].write_policy = 0;
  ASSERT_EQ(engine->WriteWorkingConfiguration(0), 0);
  EXPECT_EQ(controller.config->drives[0].raid, 5) << "write-back cleared by the plan";
}

TEST_F(ConfigIo, DeviceEntriesBeforeACommit) {
  DescribeOld();
  Disks(0, 5, 200000);
  FillRaid5(engine->working_model);
  engine->working_marks[0] = engine->working_marks[1] = engine->working_marks[2] = kMarkMember;
  engine->working_marks[3] = kMarkHotSpare;
  // The mark alone does not make a member configured; the model must also have rows on the drive.
  // A hot spare needs no rows.
  engine->working_marks[4] = kMarkMember; // a member without rows in the model
  engine->working_marks[5] = kMarkCdRom;
  engine->Devices()[5] = PhysicalDeviceEntry{1, kPeripheralCdRom, 0, {}, {}, {}, 0, 0};
  engine->BuildModelDeviceEntries(false);
  const auto &devices = engine->working_model.devices;
  EXPECT_EQ(devices[0], (ModelDevice{1, kDeviceKindDisk, 0, kMarkMember, {}, 200000}));
  EXPECT_EQ(devices[3].configured, 1) << "a hot spare";
  EXPECT_EQ(devices[4].configured, 0) << "no rows on it";
  EXPECT_EQ(devices[5], (ModelDevice{0, kDeviceKindOther, 0, kMarkNotUsable, {}, 0}));

  bool found = false;
  // The arguments are channel and target. The flag tells a drive without rows from one whose rows
  // add up to 0, and it is reset on a miss, as the second call shows.
  EXPECT_EQ(engine->SumDriveUseInModel(0, 1, found), 40960u);
  EXPECT_TRUE(found);
  EXPECT_EQ(engine->SumDriveUseInModel(0, 4, found), 0u);
  EXPECT_FALSE(found);

  engine->working_model.count = 0;
  engine->BuildModelDeviceEntries(true);
  EXPECT_EQ(engine->working_model.devices[0], ModelDevice{}) << "no logical drive: every entry zeroed";
}

TEST_F(ConfigIo, FormatSelectsBlocksOf512OnlyWhenNeeded) {
  DescribeOld();
  controller.AddDrive(0, 1, ScriptedDrive{0, "KIVSYS", "SIMDISK 36G", 999999, 512});
  controller.AddDrive(0, 2, ScriptedDrive{0, "KIVSYS", "SIMDISK 36G", 999999, 520});
  Disks(1, 2, 100000);
  size_t first = controller.Log().size();
  EXPECT_EQ(engine->FormatPhysicalDrive(1), 0);
  // MODE SENSE (1A) reads the block length first. At 512 the format follows directly; at 520 a
  // MODE SELECT (15) must set 512 before FORMAT UNIT (04).
  EXPECT_EQ(LogFrom(first), (std::vector<std::string>{"cdb1a", "cdb04"}));
  first = controller.Log().size();
  EXPECT_EQ(engine->FormatPhysicalDrive(2), 0);
  EXPECT_EQ(LogFrom(first), (std::vector<std::string>{"cdb1a", "cdb15", "cdb04"}));
  EXPECT_EQ(controller.BlockLength(0, 2), 512u);
  EXPECT_EQ(engine->SlotBlock(2).byte86, 127) << "FORMAT UNIT goes in the slot's own block";
  EXPECT_EQ(engine->SlotBlock(2).data_address, 0u);

  EXPECT_EQ(engine->FormatPhysicalDrive(40), 1) << "a slot past the geometry";
  for (uint8_t cdb : {uint8_t(0x1A), uint8_t(0x15), uint8_t(0x04)}) {
    SCOPED_TRACE(int(cdb));
    // The drive is put back at 520 on each pass, because a pass that got as far as MODE SELECT may
    // have left it at 512, and then that command would not be sent.
    controller.AddDrive(0, 2, ScriptedDrive{0, "KIVSYS", "SIMDISK 36G", 999999, 520});
    controller.Refuse(cdb, 2, true);
    EXPECT_EQ(engine->FormatPhysicalDrive(2), 1);
    // Without this the next pass would stop at the earlier command and never reach its own.
    controller.Allow(cdb, true);
  }
}

} // namespace
} // namespace hostconfig
