// The engine's drive operations on the fake port: the probe with its
// reserve and the drive-size file, the format with and without MODE
// SELECT and its progress, a hot spare and the write-cache policy through
// the image, and the small helpers.
#include <fstream>

#include "tests/clients/san_engine_tests/engine_fixture.h"
#include "tests/support/temp_dir.h"

namespace enginetest {
namespace {

using namespace san;

constexpr uint16_t kDevice = 9; // channel 1, target 1 of 8 targets

// The array starts as zeros, so a short name is padded with zero bytes. A name of 16 characters or
// more is cut and has no terminator, so it must be read by length.
std::array<char, 16> Model(const char *name) {
  std::array<char, 16> model{};
  std::memcpy(model.data(), name, std::min<size_t>(std::strlen(name), 16));
  return model;
}

// An entry is "@", the 16-character model, a space or "=", and up to six digits of MB. The result
// 0 covers a malformed line, an unlisted model and a missing file alike.
TEST(DriveSizeFile, EntriesAndBadInput) {
  kivtest::TempDir dir("drive-size-");
  const std::string path = dir.file("vexildrv.siz");
  const std::string model = "ACME DRIVE 9G   ";
  struct Case {
    const char *name;
    std::string text;
    uint32_t mb;
  } cases[] = {
      {"an entry", "@" + model + " 8000\n", 8000},
      {"among others", "text\n@OTHER MODEL     9999\n@" + model + "=123456\n", 123456},
      {"short line", "@" + model + "\n", 0},
      {"non-digits", "@" + model + " 80x0\n", 0},
      {"seven digits", "@" + model + " 1234567\n", 0},
      {"no digits", "@" + model + " \n", 0},
      {"another model", "@ACME DRIVE 4G    8000\n", 0},
  };
  for (const Case &c : cases) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read. Opening it again truncates it, so no case sees an earlier one's
    // text.
    std::ofstream(path, std::ios::binary) << c.text;
    std::array<char, 16> name;
    std::memcpy(name.data(), model.data(), 16);
    EXPECT_EQ(ReadDriveSizeEntry(path, name), c.mb) << c.name;
  }
  EXPECT_EQ(ReadDriveSizeEntry(dir.file("missing.siz"), Model("ACME")), 0u);
}

class DriveOps : public EngineTest {
protected:
  void SetUp() override { ASSERT_EQ(Start(OldLimits(2, 8), {}), 0); }
  // Returns the port's own entry, so a test can go on changing it. A second call rewrites the same
  // entry but leaves fields not set here, such as the sense data, as they were.
  ProbeAnswer &Answer(uint32_t last_block, uint32_t block_size = 512) {
    ProbeAnswer &a = port.probes[kDevice];
    a.record.peripheral_type = kPeripheralDisk;
    a.record.product = Model("BIG DISK 9G");
    a.record.size = last_block;
    a.block_size = block_size;
    return a;
  }
  kivtest::TempDir dir{"drive-ops-"};
};

TEST_F(DriveOps, ProbeTakesTheReserveAndTheFileCap) {
  // 18,432,100 less 16 is 18,432,084 blocks; rounding down to a multiple of 2048 drops the last 84
  // and leaves 18,432,000, which is 9000 MB.
  Answer(9000 * 2048 + 100);
  EXPECT_EQ(engine->ProbeDevice(kDevice, 0, 0), 0);
  EXPECT_EQ(engine->Devices().size[kDevice], 9000u * 2048) << "less the 16-block reserve, whole MB";
  EXPECT_EQ(engine->Devices().display_kind[kDevice], kDisplayDiskReady);
  const DeviceRecord &r = engine->Devices().records[kDevice];
  EXPECT_EQ(std::string(r.product.data(), 11), "BIG DISK 9G");
  EXPECT_EQ(r.product[11], 0) << "a probe keeps eleven characters";

  // The file names the model as the record holds it after the probe.
  const std::string path = dir.file("vexildrv.siz");
  // The length of 16 keeps the zero bytes after the name. Built as a C string the name would end
  // after eleven characters, and the number would move into the model field.
  std::ofstream(path, std::ios::binary) << "@" << std::string(r.product.data(), 16) << " 8000\n";
  EngineSettings settings;
  settings.drive_size_file = path;
  engine->SetSettings(settings);
  EXPECT_EQ(engine->ProbeDevice(kDevice, 0, 0), 0);
  EXPECT_EQ(engine->Devices().size[kDevice], 8000u * 2048);
  Answer(7000 * 2048 + 100);
  EXPECT_EQ(engine->ProbeDevice(kDevice, 0, 0), 0);
  EXPECT_EQ(engine->Devices().size[kDevice], 7000u * 2048) << "a smaller drive keeps its size";
}

TEST_F(DriveOps, AnotherBlockLengthIsKindNineAndStays) {
  Answer(2000000, 520);
  // The capacity read reports 520-byte blocks with 1, yet the probe succeeds and keeps the device
  // under its own display kind. A wrong device type, tried next, does fail the probe and clears
  // the record.
  EXPECT_EQ(engine->ReadDeviceCapacity(kDevice, 0), 1);
  EXPECT_EQ(engine->ProbeDevice(kDevice, 0, 0), 0);
  EXPECT_EQ(engine->Devices().display_kind[kDevice], kDisplayOtherBlockSize);
  port.probes[kDevice].record.peripheral_type = 3; // a processor
  EXPECT_EQ(engine->ProbeDevice(kDevice, 0, 0), 1);
  EXPECT_EQ(engine->Devices().display_kind[kDevice], kDisplayUnusable);
  EXPECT_EQ(engine->Devices().records[kDevice].present, 0);
}

TEST_F(DriveOps, FormatSelectsTheBlockLengthOnlyWhenItDiffers) {
  Answer(2000000, 520);
  EXPECT_EQ(engine->FormatPhysicalDrive(kDevice), 0);
  ASSERT_EQ(port.mode_selects.size(), 1u);
  const std::vector<uint8_t> &data = port.mode_selects[0];
  EXPECT_EQ(data.size(), 12u);
  EXPECT_EQ(proto::get_u32be(&data[8]), 512u);
  EXPECT_EQ(data[0], 0);
  EXPECT_EQ(proto::get_u32be(&data[4]), 0u);
  EXPECT_EQ(engine->ScsiBlockOf(kDevice)[10], 0x04) << "FORMAT UNIT in the device's own block";
  EXPECT_EQ(engine->ScsiBlockOf(kDevice)[1], 0x80);

  // Clearing the journal makes the "scsi 4 9" below (operation code 4, device 9) come from the
  // second format. The MODE SELECT list is not cleared, so a size still at 1 means that none was
  // added.
  port.journal.clear();
  Answer(2000000, 512);
  EXPECT_EQ(engine->FormatPhysicalDrive(kDevice), 0);
  EXPECT_EQ(port.mode_selects.size(), 1u) << "no MODE SELECT for 512-byte blocks";
  EXPECT_TRUE(std::find(port.journal.begin(), port.journal.end(), "scsi 4 9") != port.journal.end());
}

// The percentage is the progress times 100 over 65,536, rounded down: 0x8000 gives 50 and 0xFFFF
// gives 99, not 100. Without sense data, or with bit 0x80 of byte 15 clear, the result is 1 and
// the caller's percent keeps its -1.
TEST_F(DriveOps, FormatProgressFromTheSenseKeySpecificBytes) {
  struct Case {
    std::vector<uint8_t> sense; // bytes 15-17 set below
    uint8_t sksv;
    uint16_t progress;
    int result, percent;
  } cases[] = {{{}, 0x80, 0x8000, 1, -1},
               {std::vector<uint8_t>(18), 0x80, 0x8000, 0, 50},
               {std::vector<uint8_t>(18), 0x80, 0xFFFF, 0, 99},
               {std::vector<uint8_t>(18), 0x00, 0x8000, 1, -1}};
  for (Case &c : cases) {
    ProbeAnswer &a = Answer(2000000);
    if (!c.sense.empty()) {
      c.sense[2] = 2;
      c.sense[15] = c.sksv;
      proto::put_u16be(&c.sense[16], c.progress);
    }
    a.sense = c.sense;
    int percent = -1;
    EXPECT_EQ(engine->GetFormatProgress(0, kDevice, percent), c.result);
    EXPECT_EQ(percent, c.percent);
  }
  // Both status queries go to the drive itself.
  port.probes[kDevice].sense.clear();
  EXPECT_EQ(engine->TestUnitReady(kDevice, 0), 1);
  EXPECT_EQ(port.journal.back(), "scsi 0 9");
}

TEST_F(DriveOps, HotSpareAndWriteCacheGoThroughTheImage) {
  ConfigModel model;
  AddDrive(model, 0, kRaid5, {{{0, 0, 0, 204800}, {0, 1, 0, 204800}, {0, 2, 0, 204800}}});
  for (uint16_t d = 0; d < 3; ++d) Describe(model, d, DiskOfMb(500) - 16);
  port.configs[0] = {0, model};
  // This second start replaces the one from SetUp. It has to follow the assignment to
  // port.configs, because the configuration is read during the start.
  ASSERT_EQ(Start(OldLimits(2, 8), Disks(5, DiskOfMb(500))), 0);

  EXPECT_EQ(engine->MakeHotSpare(0, 1, DiskOfMb(500)), 0);
  EXPECT_TRUE(port.written_images.empty()) << "already described";
  EXPECT_EQ(engine->MakeHotSpare(0, 4, DiskOfMb(500)), 0);
  ASSERT_EQ(port.written_images.size(), 1u);
  // Device entries are 12 bytes long and begin at 3372, so this is device 4. Its size field holds
  // 1,024,000 blocks: the 1,024,016 passed in, less the reserve of 16.
  const uint8_t *entry = &port.written_images[0][3372 + 12 * 4];
  EXPECT_EQ(entry[0], 1);
  EXPECT_EQ(entry[1], kModelDeviceSpareFlags);
  EXPECT_EQ(entry[3], kDeviceStandby);
  EXPECT_EQ(proto::get_u32le(entry + 8), 500u * 2048);
  EXPECT_EQ(engine->Wizard().wizard_mode, kWizardNone);

  EXPECT_EQ(engine->SetWriteCachePolicy(0, false, 0, true), 0);
  EXPECT_EQ(port.written_images.back()[12 + 1], kRaid5 | kWriteBackBit);
  // The last argument is true in both calls, yet this one clears the write-back bit: with the
  // second argument true, the policy comes from the entry's write_back flag.
  engine->LogicalDriveEntries()[0].write_back = 0;
  EXPECT_EQ(engine->SetWriteCachePolicy(0, true, 0, true), 0);
  EXPECT_EQ(port.written_images.back()[12 + 1], kRaid5);
}

// On a new-interface controller neither change rewrites the configuration:
// the spare goes with its own record, the policy in the drive's parameters.
TEST_F(DriveOps, NewInterfaceSpareAndPolicyLeaveTheConfigurationAlone) {
  ConfigModel model;
  // The drive has number 3 but sits at index 0. The calls below pass the index, while the journal
  // shows the number, so the engine has to translate between them.
  AddDrive(model, 3, kRaid5, {{{0, 0, 0, 204800}, {0, 1, 0, 204800}, {0, 2, 0, 204800}}});
  for (uint16_t d = 0; d < 3; ++d) Describe(model, d, DiskOfMb(500) - 16);
  port.configs[0] = {0, model};
  ASSERT_EQ(Start(FsiLimits(2, 8), Disks(5, DiskOfMb(500))), 0);
  engine->Wizard().wizard_mode = kWizardOpenConfiguration;

  port.journal.clear();
  EXPECT_EQ(engine->MakeHotSpare(0, 4, DiskOfMb(500)), 0);
  EXPECT_EQ(engine->AsReadModel().devices[4].state, kDeviceStandby);
  EXPECT_EQ(engine->SetWriteCachePolicy(0, false, 0, true), 0);
  engine->LogicalDriveEntries()[0].write_back = 0;
  EXPECT_EQ(engine->SetWriteCachePolicy(0, true, 0, true), 0);
  // Configuration reads may happen between the changes and are left out. The exact comparison
  // after this then fails on any other extra call, a configuration write included.
  std::erase_if(port.journal, [](const std::string &line) { return line == "read 0"; });
  EXPECT_EQ(port.journal, (std::vector<std::string>{"hot spare 4 " + std::to_string(500u * 2048), "policy 3 back",
                                                    "policy 3 through"}));
}

TEST(DriveHelpers, SwapFoldAlignmentAndOldRecords) {
  EXPECT_EQ(ByteSwap32(0x11223344), 0x44332211u);
  // The upper half moves up by 28 bits, so just its low four bits survive in 32 bits: 0x12 becomes
  // 0x20000000 and the result is 0x20000034.
  EXPECT_EQ(FoldAddress(0x00120034), (0x12u << 28) | 0x34);
  FakeControllerPort port;
  ConfigEngine engine(port);
  ConfigModel model;
  // The code counts units of 16 blocks, so 8 means 128. An extent of 128 blocks fits the stripe
  // exactly, while 130 leaves a remainder of 2 and is reported with 1.
  AddDrive(model, 0, kRaid0, {{{0, 0, 0, 128}}});
  std::array<uint8_t, 64> page{};
  page[6] = 8; // stripe of 128 blocks
  EXPECT_EQ(engine.CheckExtentSizeAlignment(model, page), 0);
  model.logical_drives[0].arms[0].extents[0].size = 130;
  EXPECT_EQ(engine.CheckExtentSizeAlignment(model, page), 1);

  // The block number 0x03123456 is split: its low 24 bits go to bytes 4 to 6, lowest first, and
  // the 3 above them to the top two bits of byte 3, giving 0xC0. Index 41 is still accepted; 42 is
  // not.
  engine.BuildOldCommandRecord(0x2A, 1, 2, 0x03123456, 7, 0xA1B2C3D4, 41);
  const OldCommandBytes &r = engine.OldCommandRecords()[41];
  EXPECT_EQ(r[0], 0x2A);
  EXPECT_EQ(r[3], 0xC0);
  EXPECT_EQ(r[4], 0x56);
  EXPECT_EQ(r[6], 0x12);
  EXPECT_EQ(r[7], 7);
  EXPECT_EQ(proto::get_u32le(&r[8]), 0xA1B2C3D4u);
  EXPECT_EQ(r[13], 0x99);
  engine.BuildOldCommandRecord(0x2A, 0, 0, 0, 0, 0, 42); // beyond the table: nothing
}

} // namespace
} // namespace enginetest
