// Engine start, controller load, device import, the as-read state and the
// edit load, on fixture controllers through the fake port.
#include <algorithm>
#include <cstring>

#include "tests/clients/san_engine_tests/engine_fixture.h"

namespace {

using namespace san;
using enginetest::AddDrive;
using enginetest::Describe;
using enginetest::Disk;
using enginetest::DiskOfMb;
using enginetest::EngineTest;
using enginetest::OldLimits;
using enginetest::FsiLimits;
using enginetest::Piece;

// Compares whole entries, so "probe 75" does not match "probe 755". Neither order nor repetition
// is checked, and the journal keeps growing over several starts, so a test for an absent call must
// clear it first if an earlier start could have made that call.
bool Journaled(const enginetest::FakeControllerPort &port, const std::string &call) {
  return std::find(port.journal.begin(), port.journal.end(), call) != port.journal.end();
}

// Two logical drives on one RAID 5 array of devices 0-2 (channel 0).
ConfigModel TwoDrivesOnOneArray(uint32_t disk_size) {
  // The second drive starts at block 204,800, where the first one ends, so both share one array
  // and use 409,600 blocks of each disk. The disk size passed in is the usable one, after the
  // reserve.
  ConfigModel model;
  AddDrive(model, 0, kRaid5, {{{0, 0, 0, 204800}, {0, 1, 0, 204800}, {0, 2, 0, 204800}}});
  AddDrive(model, 1, kRaid5, {{{0, 0, 204800, 204800}, {0, 1, 204800, 204800}, {0, 2, 204800, 204800}}});
  for (uint16_t d = 0; d < 3; ++d)
    Describe(model, d, disk_size);
  return model;
}

TEST_F(EngineTest, StartsWith512ByteBlocksAndLoadsTheController) {
  ASSERT_EQ(Start(OldLimits(), Disks(3, DiskOfMb(500))), 0);
  EXPECT_EQ(engine->BlockSize(), 512u);
  // One MB is 2^20 bytes and a block 2^9, so the shift between blocks and MB is 11.
  EXPECT_EQ(engine->BlockShift(), 11); // 2048 blocks per MB
  EXPECT_EQ(engine->Geometry()[0].present, 1);
  EXPECT_EQ(engine->Geometry()[0].targets_per_channel, 8);
  // An old controller's configuration is its image (command 97).
  for (const char *call : {"list", "cmd 5 0", "cmd 28 0", "cmd 61 0", "cmd 97 0"})
    EXPECT_TRUE(Journaled(port, call)) << call;
  EXPECT_EQ(engine->Devices().size[1], 500u * 2048);
  EXPECT_EQ(engine->Devices().display_kind[1], kDisplayDiskReady);
}

TEST_F(EngineTest, StartFailsWithoutAControllerListOrTargets) {
  port.controller_count = -1;
  EXPECT_EQ(Start(OldLimits(), Disks(3, DiskOfMb(500))), 1);
  EXPECT_FALSE(Journaled(port, "read 0"));

  port.controller_count = 1;
  port.journal.clear();
  // Zero targets per channel are refused before the controller list is requested. The journal is
  // cleared first so that calls from the failed start above cannot count.
  EXPECT_EQ(Start(OldLimits(2, 0), {}), 1);
  EXPECT_FALSE(Journaled(port, "list"));
}

TEST_F(EngineTest, ControllerListFillsAtMostEightEntries) {
  // Ten controllers are reported, more than the geometry table holds. The start still succeeds,
  // and the slots are filled in order with the channel count of the selected limits.
  port.controller_count = 10;
  ASSERT_EQ(Start(OldLimits(3, 7), {}), 0);
  for (int i = 0; i < kMaxControllers; ++i) {
    EXPECT_EQ(engine->Geometry()[i].present, 1);
    EXPECT_EQ(engine->Geometry()[i].controller_number, i);
    EXPECT_EQ(engine->Geometry()[i].channel_count, 3);
  }
}

TEST_F(EngineTest, FirmwareProbeCountsFailedSteps) {
  // The result counts failed steps, and the second step runs even when the first fails, so both
  // failing gives 2. A report status of 0x104 is not counted as a failure, unlike 7.
  struct Case {
    int enquiry, report, failures;
  } cases[] = {{0, 0, 0}, {1, 0, 1}, {0, 7, 1}, {1, 7, 2}, {0, 0x104, 0}};
  ASSERT_EQ(Start(OldLimits(), {}), 0);
  for (const Case &c : cases) {
    std::vector<uint8_t> enquiry(1570);
    enquiry[40] = 0x5A; // firmware word 2.90, low byte first
    enquiry[41] = 0x02;
    port.commands[5] = {c.enquiry, enquiry};
    port.commands[28] = {c.report, {}};
    // Reset for each case, since the start or an earlier case may have left a word here. After a
    // failed enquiry it must still be 0, even though the reply buffer holds a valid version.
    engine->Geometry()[0].firmware_word = 0;
    EXPECT_EQ(engine->ProbeControllerFirmware(0), c.failures);
    EXPECT_EQ(engine->Geometry()[0].firmware_word, c.enquiry == 0 ? 0x025A : 0);
  }
}

// The limit changes at 0x025A, compared as one 16-bit word. 0x0163 shows this: its low byte is
// above 0x5A, but the word as a whole is lower, so the drive stays limited to 32,768 MB.
TEST_F(EngineTest, LargestLogicalDriveFollowsTheFirmwareWord) {
  struct Case {
    uint16_t word;
    uint32_t mb;
  } cases[] = {{0x0259, 32768}, {0x025A, 1048575}, {0x0300, 1048575}, {0x0163, 32768}};
  for (const Case &c : cases) {
    std::vector<uint8_t> enquiry(1570);
    enquiry[40] = c.word & 0xFF;
    enquiry[41] = c.word >> 8;
    port.commands[5] = {0, enquiry};
    ASSERT_EQ(Start(OldLimits(), {}), 0);
    EXPECT_EQ(engine->MaxLogicalDriveMb(), c.mb) << c.word;
  }
}

TEST_F(EngineTest, NewInterfaceFirmwareComesFromTheControllerInformation) {
  ASSERT_EQ(Start(enginetest::FsiLimits(), {}), 0);
  EXPECT_EQ(engine->Geometry()[0].firmware_word, 0x0300);
  EXPECT_FALSE(Journaled(port, "cmd 5 0"));
  // With no controller information to read, the probe counts one failure and leaves the word from
  // the earlier start in place instead of clearing it.
  port.firmware_words.clear();
  EXPECT_EQ(engine->ProbeControllerFirmware(0), 1);
  EXPECT_EQ(engine->Geometry()[0].firmware_word, 0x0300);
}

TEST_F(EngineTest, AllocationUnitFollowsTheParameterPage) {
  std::vector<uint8_t> page(64);
  // For argument 1 the code counts 16-block units, so 3 gives 48 blocks. Arguments 0 and 2 give
  // 2048 with the same code.
  page[6] = 3;
  port.commands[61] = {0, page};
  ASSERT_EQ(Start(OldLimits(), {}), 0);
  EXPECT_EQ(engine->GetAllocationUnit(0), 2048u);
  EXPECT_EQ(engine->GetAllocationUnit(1), 48u);
  EXPECT_EQ(engine->GetAllocationUnit(2), 2048u);

  // The page still carries code 3, but a failing status makes the engine ignore it. The new start
  // must also forget the code from the previous one, so both units fall back to 128.
  port.commands[61] = {4, page}; // a failed read leaves no stripe code
  ASSERT_EQ(Start(OldLimits(), {}), 0);
  EXPECT_EQ(engine->GetAllocationUnit(0), 128u);
  EXPECT_EQ(engine->GetAllocationUnit(1), 128u);

  // New-interface controllers never read the page.
  port.commands[61] = {0, page};
  port.journal.clear();
  ASSERT_EQ(Start(enginetest::FsiLimits(), {}), 0);
  EXPECT_FALSE(Journaled(port, "cmd 61 0"));
  EXPECT_EQ(engine->GetAllocationUnit(0), 128u);
}

// With the small reserve, 1,000,000 - 16 = 999,984 rounds down to 488 MB, or 999,424 blocks; the
// larger reserve leaves 472 MB. Type 101 moves from the small to the larger one between firmware
// 1400 and 1635. At the lower edge, 2063 blocks leave 2047, less than one MB and so 0, while 2064
// leave exactly one.
TEST_F(EngineTest, DriveReserveByControllerType) {
  struct Case {
    uint16_t type;
    uint16_t firmware;
    uint32_t size, expected;
  } cases[] = {
      {0, 1400, 1000000, 999424},   {102, 1700, 1000000, 999424}, {101, 1400, 1000000, 999424},
      {101, 1635, 1000000, 966656}, {104, 1700, 1000000, 966656}, {103, 1400, 1000000, 966656},
      {109, 700, 1000000, 966656},
      // A drive smaller than its reserve has nothing usable.
      {0, 1400, 10, 0}, {107, 1400, 20000, 0}, {0, 1400, 2063, 0}, {0, 1400, 2064, 2048},
  };
  for (const Case &c : cases) {
    // No start is needed here: the reserve depends on the limits and the current controller, so
    // both are set anew for each case.
    engine->SetEngineLimits(EngineLimits::ForController(c.firmware, false, 2, 8, c.type));
    engine->SetCurrentController(c.firmware, 0);
    EXPECT_EQ(engine->ApplyDriveReserve(c.size), c.expected) << c.type << " " << c.firmware;
  }
}

TEST_F(EngineTest, ImportSortsDevicesByType) {
  std::map<uint16_t, DeviceRecord> devices = Disks(2, DiskOfMb(500));
  devices[2] = Disk(DiskOfMb(500));
  devices[2].peripheral_type = kPeripheralTape;
  devices[3] = Disk(DiskOfMb(500));
  devices[3].peripheral_type = kPeripheralCdRom;
  devices[4] = Disk(DiskOfMb(500));
  devices[4].peripheral_type = 3; // a processor device
  devices[5] = Disk(10);          // smaller than its reserve
  devices[6] = Disk(DiskOfMb(500), 0); // unknown to the controller: probed
  devices[7] = Disk(DiskOfMb(500), 0); // fails its probe
  enginetest::ProbeAnswer answer;
  answer.record = Disk(DiskOfMb(777), 0); // READ CAPACITY's last block; the reserve leaves 777 MB
  // Device 6 alone gets an answer, so the probe of device 7 fails. State code 0 is what sends
  // these two to a probe; the disks with code 1 keep the size handed in, less the reserve.
  port.probes[6] = answer;
  ASSERT_EQ(Start(OldLimits(), devices), 0);

  const DeviceTables &tables = engine->Devices();
  EXPECT_EQ(tables.display_kind[0], kDisplayDiskReady);
  EXPECT_EQ(tables.display_kind[2], kDisplayTape);
  EXPECT_EQ(tables.display_kind[3], kDisplayCdRom);
  EXPECT_EQ(tables.display_kind[4], kDisplayUnusable);
  EXPECT_EQ(tables.records[4], DeviceRecord{});
  EXPECT_EQ(tables.display_kind[5], kDisplayUnusable);
  EXPECT_EQ(tables.records[5].present, 0);
  EXPECT_EQ(tables.size[5], 0u);
  EXPECT_EQ(tables.size[6], 777u * 2048);
  EXPECT_EQ(tables.records[6].size, 777u * 2048);
  EXPECT_EQ(tables.display_kind[7], kDisplayUnusable);
  EXPECT_EQ(tables.records[7].present, 0);
  // A failed probe also clears the device in the list handed in by the controller window, not just
  // in the engine's own tables.
  EXPECT_EQ(engine->ControllerDevices()[7].present, 0);
  EXPECT_EQ(engine->ControllerDevices()[6].present, 1);
}

TEST_F(EngineTest, ScanBeforeConfigurationProbesEveryDevice) {
  // The third setting turns on the scan, which overrides the list handed in: device 3 appears from
  // its probe alone, and device 0, listed but without an answer, ends up absent. Two channels of
  // four targets limit the scan to devices 0 to 7.
  engine->SetSettings(EngineSettings{0, 0, 1, {}});
  enginetest::ProbeAnswer answer;
  answer.record = Disk(DiskOfMb(300));
  port.probes[3] = answer;
  ASSERT_EQ(Start(OldLimits(2, 4), Disks(2, DiskOfMb(500))), 0);
  for (int d = 0; d < 8; ++d)
    EXPECT_TRUE(Journaled(port, "probe " + std::to_string(d))) << d;
  EXPECT_FALSE(Journaled(port, "probe 8"));
  EXPECT_EQ(engine->Devices().size[3], 300u * 2048);
  EXPECT_EQ(engine->Devices().records[0].present, 0);

  // 60 channels of 16 targets pass the tables: devices from 756 on are skipped.
  port.journal.clear();
  ASSERT_EQ(Start(OldLimits(60, 16), {}), 0);
  EXPECT_TRUE(Journaled(port, "probe 755"));
  EXPECT_FALSE(Journaled(port, "probe 756"));
}

TEST_F(EngineTest, ADeviceListPastTheTablesIsRefused) {
  std::vector<DeviceRecord> records(kMaxDevices + 1, Disk(DiskOfMb(500)));
  // A list that is one entry too long is refused as a whole rather than cut to fit, so even its
  // first record is not stored.
  EXPECT_EQ(engine->SetControllerDevices(records), 1);
  EXPECT_EQ(engine->ControllerDevices()[0], DeviceRecord{});
}

TEST_F(EngineTest, KindTwoAtFirmware788TakesTheConfiguredSizeLess16Blocks) {
  ConfigModel model;
  AddDrive(model, 0, kRaid1, {{{0, 0, 0, 500000}, {0, 1, 0, 500000}}});
  Describe(model, 0, 1000000);
  Describe(model, 1, 1000000);
  port.configs[0] = {0, model};
  std::map<uint16_t, DeviceRecord> devices;
  devices[0] = Disk(1000000);
  devices[1] = Disk(1100000); // differs, and 1,100,000 - 16 is not below the used 500,000
  devices[2] = Disk(1000000); // not described: the reserve
  ASSERT_EQ(Start(EngineLimits::ForController(788, false, 2, 8, 0), devices), 0);
  EXPECT_EQ(engine->Devices().size[0], 999424u);  // 999,984 rounded down to whole MB
  EXPECT_EQ(engine->Devices().size[1], 1099776u); // 1,099,984 rounded down
  EXPECT_EQ(engine->Devices().size[2], 999424u);

  // Outside 788-797 a configured drive of the configured size keeps it.
  ASSERT_EQ(Start(EngineLimits::ForController(1400, false, 2, 8, 0), devices), 0);
  // The size is kept exactly, without rounding to whole MB; the reserve would have given 999,424.
  EXPECT_EQ(engine->Devices().size[0], 1000000u);
}

TEST_F(EngineTest, FailedReadsForgetOrKeepTheAsReadState) {
  port.configs[0] = {0, TwoDrivesOnOneArray(DiskOfMb(500) - 16)};
  ASSERT_EQ(Start(OldLimits(), Disks(3, DiskOfMb(500))), 0);
  ASSERT_EQ(engine->AsReadModel().logical_drive_count, 2);

  port.configs[0].first = 7;
  // The second argument decides what a failed read does: 0 keeps the last as-read state, 1 empties
  // the model, its arrays and the device map. The port's status is returned either way.
  EXPECT_EQ(engine->ReadConfiguration(0, 0), 7);
  EXPECT_EQ(engine->AsReadModel().logical_drive_count, 2);
  EXPECT_EQ(engine->Devices().as_read_state[0], kDeviceOnline);
  EXPECT_EQ(engine->Devices().as_read_state[4], 0);

  EXPECT_EQ(engine->ReadConfiguration(0, 1), 7);
  EXPECT_EQ(engine->AsReadModel().logical_drive_count, 0);
  EXPECT_EQ(engine->AsReadModel().devices[0].present, 0);
  EXPECT_EQ(engine->AsRead().arrays.count, 0);
  EXPECT_EQ(engine->Devices().as_read_state[4], 3);
  EXPECT_EQ(engine->Devices().as_read_map[0].array, kNoArray);

  port.configs[0].first = kStatusNoConfiguration;
  // This status is passed on like a failure, but the device states are reset to 0 rather than to
  // the 3 that the forgotten state had, even though the second argument is 0.
  EXPECT_EQ(engine->ReadConfiguration(0, 0), kStatusNoConfiguration);
  EXPECT_EQ(engine->Devices().as_read_state[4], 0);
}

TEST_F(EngineTest, AConfigurationBeyondTheTablesIsAFailedRead) {
  const ConfigModel good = TwoDrivesOnOneArray(DiskOfMb(500) - 16);
  port.configs[0] = {0, good};
  // The new interface's tables go beyond what an image can carry.
  ASSERT_EQ(Start(FsiLimits(2, 8), Disks(3, DiskOfMb(500))), 0);

  // Each case breaks one limit: 32 drives, 16 arms, 16 extents, channels 0 to 1, targets 0 to 7.
  // Some raise a count without adding data, so counts must be checked before the tables are
  // walked. In the last, 0xFFFFF000 + 204,800 wraps around to 0x31000, so a plain comparison of
  // the sum would miss it.
  struct Case {
    const char *name;
    void (*spoil)(ConfigModel &);
  } cases[] = {
      {"33 logical drives", [](ConfigModel &m) { m.logical_drive_count = 33; }},
      {"17 arms", [](ConfigModel &m) { m.logical_drives[0].arm_count = 17; }},
      {"17 extents", [](ConfigModel &m) { m.logical_drives[1].arms[2].extent_count = 17; }},
      {"channel outside", [](ConfigModel &m) { m.logical_drives[0].arms[1].extents[0].channel = 2; }},
      {"target outside", [](ConfigModel &m) { m.logical_drives[0].arms[1].extents[0].target = 8; }},
      {"extent past 32 bits", [](ConfigModel &m) { m.logical_drives[1].arms[0].extents[0].start = 0xFFFFF000u; }},
  };
  for (const Case &c : cases) {
    // A fresh copy keeps one case's damage out of the next, and the as-read model must still equal
    // the good one after each refusal.
    ConfigModel bad = good;
    c.spoil(bad);
    port.configs[0] = {0, bad};
    EXPECT_EQ(engine->ReadConfiguration(0, 0), 1) << c.name;
    EXPECT_EQ(engine->AsReadModel(), good) << c.name;
  }
}

// JBOD drives of one span each on distinct drives: one array per span.
ConfigModel JbodSpans(int drives, int spans_each, uint8_t targets) {
  ConfigModel model;
  // The device number runs on across the drives, so no disk is used twice. Four drives of 16 spans
  // cover devices 0 to 63, which with 16 targets are channels 0 to 3.
  int device = 0;
  for (int k = 0; k < drives; ++k) {
    std::vector<std::vector<Piece>> spans;
    for (int s = 0; s < spans_each; ++s, ++device)
      spans.push_back({{static_cast<uint8_t>(device / targets), static_cast<uint8_t>(device % targets), 0, 100000}});
    AddDrive(model, static_cast<uint8_t>(k), kRaidJbod, spans);
  }
  return model;
}

TEST_F(EngineTest, RebuildHoldsAtMost64Arrays) {
  // 64 distinct spans fit.
  port.configs[0] = {0, JbodSpans(4, 16, 16)};
  ASSERT_EQ(Start(FsiLimits(5, 16), {}), 0);
  EXPECT_EQ(engine->AsRead().arrays.count, 64);

  // A 65th span on a drive of an earlier array is dropped as it is made.
  ConfigModel repeated = JbodSpans(4, 16, 16);
  // Device 3 already belongs to array 3, and this piece lies behind the 100,000 blocks used there,
  // so no further array is needed and the read succeeds.
  AddDrive(repeated, 4, kRaidJbod, {{{0, 3, 200000, 100000}}});
  port.configs[0] = {0, repeated};
  EXPECT_EQ(engine->ReadConfiguration(0, 0), 0);
  EXPECT_EQ(engine->AsRead().arrays.count, 64);
  EXPECT_EQ(engine->Devices().as_read_map[3].array, 3);

  // A 65th distinct array does not fit: the read fails and nothing is kept.
  ConfigModel distinct = JbodSpans(4, 16, 16);
  // Channel 4, target 0 is device 64, the first one not yet in an array. It lies within the five
  // channels, so it is the array count that refuses this read and not the address check.
  AddDrive(distinct, 4, kRaidJbod, {{{4, 0, 0, 100000}}});
  port.configs[0] = {0, distinct};
  EXPECT_EQ(engine->ReadConfiguration(0, 0), 1);
  EXPECT_EQ(engine->AsReadModel(), repeated);
}

TEST_F(EngineTest, EditLoadModes) {
  const uint32_t size = DiskOfMb(500) - 16; // 1,024,000 blocks
  port.configs[0] = {0, TwoDrivesOnOneArray(size)};
  ASSERT_EQ(Start(OldLimits(), Disks(5, DiskOfMb(500))), 0);

  // Mode 0: the configuration as read; the free area after its drives.
  engine->LoadConfigurationForEdit(0, kEditNewOnRead);
  EXPECT_EQ(engine->WorkingModel(), engine->AsReadModel());
  EXPECT_EQ(engine->Working().arrays.count, 1);
  // The two drives use 409,600 blocks of each disk, leaving 614,400 on each of three disks, or
  // 1,843,200 in all. The next free entry is offered the same amount.
  EXPECT_EQ(engine->Working().free.size, (1024000u - 409600) * 3);
  EXPECT_EQ(engine->Working().free.drive_count, 3);
  EXPECT_EQ(engine->Devices().usage[0], kDeviceOnline);
  EXPECT_EQ(engine->Devices().usage[3], 0);
  const LogicalDriveEntry &next = engine->LogicalDriveEntries()[2];
  EXPECT_EQ(next.physical_size, (1024000u - 409600) * 3);
  EXPECT_EQ(next.raid, kRaid0);
  EXPECT_EQ(next.allowed_raid[kRaid5], 1);
  EXPECT_EQ(next.allowed_raid[kRaid3], 1); // firmware 1400

  // Arrays of the pages beyond the configured ones are kept by modes 1 and 2.
  SetGroups({{0, 1, 2}, {3, 4}});
  engine->ResetDiskArrays(0);
  ASSERT_EQ(engine->Working().arrays.count, 2);
  // This mode drops the logical drives but keeps the arrays, so the free area is again the whole
  // first array: 3 x 1,024,000 blocks.
  engine->LoadConfigurationForEdit(0, kEditKeepWorking);
  EXPECT_EQ(engine->WorkingModel().logical_drive_count, 0);
  EXPECT_EQ(engine->Working().arrays.count, 2);
  EXPECT_EQ(engine->Working().free.size, 1024000u * 3);
  EXPECT_EQ(engine->Devices().usage[3], kDeviceOnline);

  engine->LoadConfigurationForEdit(0, kEditReread);
  // Reading again brings the two drives back, while the array of devices 3 and 4, which no
  // configured drive uses, stays behind the configured one with its disks entirely free.
  EXPECT_EQ(engine->WorkingModel().logical_drive_count, 2);
  ASSERT_EQ(engine->Working().arrays.count, 2);
  EXPECT_EQ(engine->Working().arrays.arrays[1].drive_slots[0].device, 3);
  EXPECT_EQ(engine->Working().arrays.arrays[1].drive_slots[1].free[0], (FreePair{0, 1024000}));
  EXPECT_EQ(engine->Working().free.size, (1024000u - 409600) * 3);
  // The re-read model's device entries follow the current usage.
  EXPECT_EQ(engine->WorkingModel().devices[2].present, 1);
  EXPECT_EQ(engine->WorkingModel().devices[3].present, 0);
}

TEST_F(EngineTest, RestoreMakesTheWorkingStateTheAsReadOne) {
  port.configs[0] = {0, TwoDrivesOnOneArray(DiskOfMb(500) - 16)};
  ASSERT_EQ(Start(OldLimits(), Disks(5, DiskOfMb(500))), 0);
  engine->RestoreAsReadState();
  EXPECT_EQ(engine->WorkingModel(), engine->AsReadModel());
  EXPECT_EQ(engine->Working(), engine->AsRead());
  EXPECT_EQ(engine->Devices().usage[1], kDeviceOnline);
  // A disk outside the configuration gets its display kind as usage here, whereas loading for edit
  // in mode 0 leaves such a disk at 0.
  EXPECT_EQ(engine->Devices().usage[4], kDisplayDiskReady);
  EXPECT_EQ(engine->Devices().working_map[2], (ArrayMapEntry{0, 2}));
}

TEST_F(EngineTest, TestGeometry) {
  // Works on an engine that was never started: the geometry, the device sizes up to the last
  // device, 755, and one as-read array are all filled in by this call.
  engine->LoadTestGeometry();
  EXPECT_EQ(engine->Geometry()[2].channel_count, 3);
  EXPECT_EQ(engine->Geometry()[2].targets_per_channel, 4);
  EXPECT_EQ(engine->Geometry()[4].firmware_word, 307);
  EXPECT_EQ(engine->Devices().size[755], 204800u);
  EXPECT_EQ(engine->AsRead().arrays.count, 1);
}

} // namespace
