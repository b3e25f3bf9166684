// The engine's set-up and device survey against the scripted controller:
// the order of its commands, what each probe makes of a slot (types, block
// lengths, short data, tiny drives, the drive-size file), the sizes taken
// from the controller view's table, and the snapshot round trip.
#include <fstream>
#include <memory>

#include "tests/clients/host_config_tests/peer_fixture.h"
#include "tests/support/temp_dir.h"

namespace hostconfig {
namespace {

// Runs the engine's set-up against prepared inputs and compares what it concludes about each slot.
// A test first describes the controller, then fills the sources the engine reads: the controller's
// configuration and drives, the view's device table or a drive-size file. InitConfigurationEngine
// then does the reading, so these must be in place before it; the results come back in Devices,
// SurveyMarks and UsableSizes. A slot is channel * 16 + target, so slot 16 is channel 1, target 0.
// The snapshot test instead builds its tables directly on the engine.
class Survey : public PeerTest {
protected:
  // A controller with a RAID 1 configuration on slots 16 and 17 (channel 1)
  // and slot 8 configured with device mark 4 (ready).
  void ConfigureController() {
    ConfigModel &c = *controller.config;
    c.count = 1;
    c.drives[0] = ModelLogicalDrive{0, 3, 1, 2, 0, {}};
    for (int d = 0; d < 2; ++d) {
      c.drives[0].columns[size_t(d)].span_count = 1;
      c.drives[0].columns[size_t(d)].rows[0] = ModelRow{1, uint8_t(d), {}, 0, 150000};
      c.devices[size_t(16 + d)] = ModelDevice{1, kDeviceKindDisk, 0, kMarkMember, {}, 200000};
    }
    c.devices[8] = ModelDevice{1, kDeviceKindDisk, 0, kMarkReady, {}, 200000};
  }
  ScriptedDrive DiskOf(uint32_t last_block, const std::string &product = "SIMDISK 36G") {
    ScriptedDrive d;
    d.last_block = last_block;
    d.product = product;
    return d;
  }

  kivtest::TempDir dir{"host-config-"};
};

TEST_F(Survey, EmptyOrRefusedControllerListStopsTheSetUp) {
  DescribeOld();
  controller.SetControllerCount(0);
  EXPECT_EQ(engine->InitConfigurationEngine(0), 1);
  EXPECT_EQ(controller.Log(), (std::vector<std::string>{"list"})) << "no survey";

  // A hand-made reply with status 0x5A at byte 12. It is queued, so it answers the next request in
  // place of the scripted controller.
  Bytes refusal(16, 0);
  refusal[0] = 16, refusal[4] = 129, refusal[12] = 0x5A;
  fake.Queue(FakeServer::One(refusal));
  EXPECT_EQ(engine->InitConfigurationEngine(0), 1);
  // Still one entry: the queued refusal answered the second listing, and no command followed it.
  EXPECT_EQ(controller.Log().size(), 1u);
}

TEST_F(Survey, EnquiryThenCommand28ThenTheImage) {
  struct Case {
    int firmware;
    std::vector<std::string> log;
  };
  // 1024 is 0x400, firmware 4.00, and 767 is 0x2FF, the last value below 0x300. The two take
  // different enquiries and different image commands.
  for (const Case &c : {Case{1024, {"list", "op83", "op28", "op78"}}, Case{767, {"list", "op5", "op28", "op7"}}}) {
    SCOPED_TRACE(c.firmware);
    DescribeOld(c.firmware);
    // The log runs on across both cases, so each compares only the entries after its own start.
    const size_t first = controller.Log().size();
    ASSERT_EQ(engine->InitConfigurationEngine(0), 0);
    EXPECT_EQ(LogFrom(first), c.log);
    EXPECT_EQ(engine->EngineController(), 0);
  }
}

TEST_F(Survey, ProbesEverySlotBeforeConfiguring) {
  DescribeOld();
  ConfigureController();
  {
    // The inner block closes the stream, so the text is on disk before the engine opens the file.
    std::ofstream file(dir.file("vexildrv.siz"));
    // The entries differ in form: a full 16-character name with 100 MB, a padded name with 1000
    // MB, one with no size, and a short name with no padding.
    file << "drive sizes\n@SIMDISK 36G BBBB 100\n@BIGDISK          1000\n@short\n@NOMATCH 50\n";
  }
  // The second value, 1, makes the survey send SCSI probes to the slots, so the drives added below
  // decide the results.
  engine->SetSettings(EngineSettings{0, 1, 0, dir.file("vexildrv.siz")});
  controller.AddDrive(0, 0, DiskOf(1000000));
  ScriptedDrive odd = DiskOf(1000000);
  odd.block_length = 520;
  controller.AddDrive(0, 1, odd);
  controller.AddDrive(0, 2, ScriptedDrive{1});
  controller.AddDrive(0, 3, ScriptedDrive{5});
  controller.AddDrive(0, 4, ScriptedDrive{3});
  // 20 of the 36 INQUIRY bytes, and below 4 of the 8 READ CAPACITY bytes: either short answer
  // leaves the slot without a device.
  ScriptedDrive short_inquiry = DiskOf(1000000);
  short_inquiry.inquiry_length = 20;
  controller.AddDrive(0, 5, short_inquiry);
  ScriptedDrive short_capacity = DiskOf(1000000);
  short_capacity.capacity_length = 4;
  controller.AddDrive(0, 6, short_capacity);
  // With fewer blocks than the 128 reserved, the drive stays present and ready but has usable size
  // 0 and must not wrap to a huge number.
  controller.AddDrive(0, 7, DiskOf(100));
  controller.AddDrive(0, 8, DiskOf(1000000));
  // Differs from the file's entry only in the last four characters, so a match on the first part
  // of the name would wrongly give it 100 MB.
  controller.AddDrive(0, 9, DiskOf(1000000, "SIMDISK 36G AAAA"));
  controller.AddDrive(0, 10, DiskOf(1000000, "SIMDISK 36G BBBB"));
  // The file's 1000 MB is 2,048,000 blocks, more than this drive has; its size stays 999,424.
  controller.AddDrive(0, 11, DiskOf(1000000, "BIGDISK"));
  controller.AddDrive(0, 12, DiskOf(1000000, "NOMATCH"));
  controller.AddDrive(1, 0, DiskOf(1000000));
  controller.AddDrive(1, 1, DiskOf(1000000));

  ASSERT_EQ(engine->InitConfigurationEngine(0), 0);
  struct Slot {
    int slot;
    uint8_t present, mark;
    uint32_t size;
  };
  // 1,000,000 - 128 reserved blocks, down to whole MB: 999,424.
  for (const Slot &s : {Slot{0, 1, kMarkReady, 999424}, Slot{1, 1, kMarkUnusableDisk, 0},
                        Slot{2, 1, kMarkSequential, 0}, Slot{3, 1, kMarkCdRom, 0}, Slot{4, 0, kMarkNoDevice, 0},
                        Slot{5, 0, kMarkNoDevice, 0}, Slot{6, 0, kMarkNoDevice, 0}, Slot{7, 1, kMarkReady, 0},
                        Slot{8, 1, kMarkUnusableDisk, 999424}, Slot{9, 1, kMarkReady, 999424},
                        Slot{10, 1, kMarkReady, 100 * 2048}, Slot{11, 1, kMarkReady, 999424},
                        Slot{12, 1, kMarkReady, 999424}, Slot{13, 0, kMarkNoDevice, 0},
                        Slot{16, 1, kMarkReady, 999424}}) {
    SCOPED_TRACE(s.slot);
    EXPECT_EQ(engine->Devices()[size_t(s.slot)].present, s.present);
    EXPECT_EQ(engine->SurveyMarks()[size_t(s.slot)], s.mark);
    EXPECT_EQ(engine->UsableSizes()[size_t(s.slot)], s.size);
  }
  const PhysicalDeviceEntry &d = engine->Devices()[10];
  // The product fills its field with no terminating zero, so the string is built from the range.
  EXPECT_EQ(std::string(d.product.begin(), d.product.end()), "SIMDISK 36G BBBB") << "all 16 bytes";
  EXPECT_EQ(std::string(d.vendor.begin(), d.vendor.end()), "KIVSYS  ");
  EXPECT_STREQ(d.revision.data(), "1.00");
  EXPECT_TRUE(engine->DriveSizeFileFound());
  EXPECT_EQ(engine->GetUsableDriveSize(10, 1000128), 100u * 2048);
  EXPECT_EQ(engine->GetUsableDriveSize(12, 1000128), 999424u);
  // Slots 0, 1, 7 to 12, 16 and 17; the tape and the CD-ROM are left out.
  EXPECT_EQ(engine->CountUnusedDrives(), 10) << "present disks, the 520-byte one among them";
  // Slots 0, 8, 9, 11, 12, 16 and 17 give 999,424 each and slot 10 gives 204,800; slots 1 and 7
  // add nothing. Slot 8 counts although its mark is unusable.
  EXPECT_EQ(engine->GetUnusedDriveCapacity(), 7ull * 999424 + 204800);

  engine->SetSettings(EngineSettings{0, 1, 0, dir.file("none.siz")});
  EXPECT_EQ(engine->ReadDriveSizeFile(10), 0u);
  EXPECT_FALSE(engine->DriveSizeFileFound());
}

TEST_F(Survey, TakesTheViewsTableAndKeepsWhatTheConfigurationUses) {
  DescribeOld();
  ConfigureController();
  controller.config->devices[16].size = 300000; // recorded as the view reads it
  const auto device = [](uint8_t type, uint8_t state, uint32_t size) {
    return PhysicalDeviceEntry{1, type, state, {}, {}, {}, size, 0};
  };
  view.devices[0] = device(0, 4, 300000);
  view.devices[1] = device(0, 0, 300000); // not read: probed, and no drive answers
  view.devices[2] = device(1, 4, 0);
  view.devices[3] = device(5, 4, 0);
  view.devices[4] = device(3, 4, 0);
  view.devices[16] = device(0, 3, 300000);
  view.devices[17] = device(0, 3, 100000); // smaller than the 150,000 used
  ASSERT_EQ(engine->InitConfigurationEngine(0), 0);
  struct Slot {
    int slot;
    uint8_t present, mark;
    uint32_t size;
  };
  // Slot 0: 300,000 - 128 is 299,872, down to 146 whole MB, 299,008. Slot 16 has the same size but
  // is configured and keeps all 300,000. Slot 17 is raised from 100,000 to the 150,000 its array
  // uses.
  for (const Slot &s : {Slot{0, 1, kMarkReady, 299008}, Slot{1, 0, kMarkNoDevice, 0}, Slot{2, 1, kMarkSequential, 0},
                        Slot{3, 1, kMarkCdRom, 0}, Slot{4, 0, kMarkNoDevice, 0}, Slot{16, 1, kMarkReady, 300000},
                        Slot{17, 1, kMarkReady, 150000}}) {
    SCOPED_TRACE(s.slot);
    EXPECT_EQ(engine->Devices()[size_t(s.slot)].present, s.present);
    EXPECT_EQ(engine->SurveyMarks()[size_t(s.slot)], s.mark);
    EXPECT_EQ(engine->UsableSizes()[size_t(s.slot)], s.size);
  }
  // The marks read from the configuration stay apart from the survey's: slot 16 is a member here
  // and ready there.
  EXPECT_EQ(engine->read_marks[16], kMarkMember);
}

// On the new interface a drive keeps at least the blocks the configuration
// uses: 20,000 blocks holding 16,500 used give 16,500, not 16,384.
TEST_F(Survey, NewInterfaceSizesKeepTheUsedBlocks) {
  Describe(0x700, true);
  ConfigModel &c = *transport.model;
  c.count = 1;
  c.drives[0] = ModelLogicalDrive{0, 1, 7, 1, 0, {}};
  c.drives[0].columns[0].span_count = 1;
  c.drives[0].columns[0].rows[0] = ModelRow{0, 0, {}, 0, 16500};
  c.devices[0] = ModelDevice{1, 0, 3, 3, {}, 20000};
  view.devices[0] = PhysicalDeviceEntry{1, 0, 3, {}, {}, {}, 20000, 0};
  view.devices[1] = PhysicalDeviceEntry{1, 0, 4, {}, {}, {}, 40000, 0};
  ASSERT_EQ(engine->InitConfigurationEngine(0), 0);
  EXPECT_EQ(transport.fills, 1);
  EXPECT_EQ(engine->UsableSizes()[0], 16500u);
  // No logical drive uses slot 1, so only the rounding applies: 40,000 goes down to 2 * 16,384.
  EXPECT_EQ(engine->UsableSizes()[1], 32768u);
}

TEST_F(Survey, SnapshotRoundTrip) {
  DescribeOld();
  Disks(0, 4, 100000);
  Group(0, {0, 1, 2});
  // The first element is the number of spares and the slots follow: one spare, slot 3.
  // ReapplyDiskArrays then carries it into the working marks.
  engine->spares[0] = 1, engine->spares[1] = 3;
  engine->ReapplyDiskArrays();
  engine->SetLogicalDriveEntry(0, 0, 60000, 0, 5, 1);
  engine->PlaceLogicalDrive(0);
  engine->pages.deleted_count = 1;
  engine->pages.deleted[0] = 7;

  const auto tables = std::make_unique<EngineTables>(static_cast<const EngineTables &>(*engine));
  auto saved = std::make_unique<EngineSnapshot>();
  engine->SaveEngineState(*saved);
  // A separate copy, so the last comparison does not depend on what the restore does to the saved
  // one.
  const auto original = std::make_unique<EngineSnapshot>(*saved);
  // Wiped first, or a restore that did nothing would pass.
  engine->ResetDiskArrays();
  engine->ld_plan = {};
  engine->pages = PageValues{};
  engine->RestoreEngineState(*saved);
  EXPECT_TRUE(static_cast<const EngineTables &>(*engine) == *tables) << "every table as it was saved";
  auto again = std::make_unique<EngineSnapshot>();
  // Saving again also compares what the snapshot holds beyond the engine's tables.
  engine->SaveEngineState(*again);
  EXPECT_EQ(*again, *original);
  EXPECT_EQ(engine->SurveyMarks(), engine->working_marks) << "the working marks become the survey marks";
  EXPECT_EQ(engine->working_marks[3], kMarkHotSpare);

  ConfigEngine::ClearEngineSnapshot(*saved);
  EXPECT_EQ(*saved, EngineSnapshot{});
  EXPECT_EQ(saved->tables.working_map[0], SlotMapEntry{}) << "an empty slot map, not array 0";
  engine->RestoreEngineState(*saved);
  EXPECT_TRUE(static_cast<const EngineTables &>(*engine) == EngineTables{}) << "an empty snapshot restores empty tables";
}

} // namespace
} // namespace hostconfig
