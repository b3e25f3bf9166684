// The engine's drive operations through the real kivserv and kivdrvd on an
// old controller's drives: the probe with its reserve and the drive-size
// file, and the format of a 520-byte disk and of a 512-byte one.
#include <fstream>

#include "tests/clients/san_link_tests/families_fixture.h"

namespace linktest {
namespace {

using namespace san;

// Drives of the 787-1634 controller: 1:0 has 520-byte blocks, 1:1 512, 1:2
// is a 9 GB disk (16 targets a channel).
constexpr uint16_t k520 = 16, k512 = 17, k9G = 18;

class SimulatedDrives : public Families {
protected:
  // The relayed SCSI operation codes since entry from.
  std::vector<unsigned> ScsiSince(size_t from) {
    std::vector<unsigned> codes;
    for (const std::string &line : JournalSince(from)) {
      unsigned b0, b1, b2;
      if (std::sscanf(line.c_str(), "cdb %x %x %x", &b0, &b1, &b2) == 3 && b0 == 0x21) codes.push_back(b2);
    }
    return codes;
  }
};

TEST_F(SimulatedDrives, ProbeTakesTheReserveAndTheFileCap) {
  const uint8_t c = Select(2);
  ASSERT_EQ(engine.ProbeDevice(k9G, 0, c), 0);
  EXPECT_EQ(engine.Devices().size[k9G], 9215u * 2048) << "18874367 less 16 blocks, whole MB";
  EXPECT_EQ(engine.Devices().display_kind[k9G], kDisplayDiskReady);

  // An entry for the model as the probe leaves it in the record.
  const std::array<char, 16> &model = engine.Devices().records[k9G].product;
  const std::string file = dir.file("vexildrv.siz");
  std::ofstream(file, std::ios::binary) << "@" << std::string(model.data(), 16) << " 8000\n";
  EngineSettings settings = engine.Settings();
  settings.drive_size_file = file;
  engine.SetSettings(settings);
  ASSERT_EQ(engine.ProbeDevice(k9G, 0, c), 0);
  EXPECT_EQ(engine.Devices().size[k9G], 8000u * 2048);
  // A smaller drive of another model keeps its size.
  ASSERT_EQ(engine.ProbeDevice(k512, 0, c), 0);
  EXPECT_EQ(engine.Devices().size[k512], (1999999u - 16) / 2048 * 2048);
}

TEST_F(SimulatedDrives, A520ByteDiskIsFormattedTo512) {
  const uint8_t c = Select(2);
  ASSERT_EQ(engine.ProbeDevice(k520, 0, c), 0);
  EXPECT_EQ(engine.Devices().display_kind[k520], kDisplayOtherBlockSize);

  size_t before = JournalMark();
  ASSERT_EQ(engine.FormatPhysicalDrive(k520), 0);
  EXPECT_EQ(ScsiSince(before), (std::vector<unsigned>{0x1A, 0x15, 0x04}));
  // The formatting drive answers not ready, format in progress, with its
  // sense-key-specific bytes valid.
  EXPECT_EQ(engine.QueryFormatStatus(k520, c), 1);
  const ScsiBlock &block = engine.ScsiBlockOf(0);
  EXPECT_EQ(block[86], 2);
  EXPECT_EQ(block[22 + 2] & 0x0F, 2);
  EXPECT_EQ(block[22 + 12], 0x04);
  EXPECT_EQ(block[22 + 13], 0x04);
  EXPECT_EQ(block[22 + 15] & 0x80, 0x80);

  // 2,000,000 blocks at 20,000 a second: done after 100 s, with 512-byte blocks.
  clock->SleepMs(100001);
  int percent = -1;
  EXPECT_EQ(engine.GetFormatProgress(c, k520, percent), 1) << "no format runs";
  ASSERT_EQ(engine.ProbeDevice(k520, 0, c), 0);
  EXPECT_EQ(engine.Devices().display_kind[k520], kDisplayDiskReady);

  before = JournalMark();
  ASSERT_EQ(engine.FormatPhysicalDrive(k512), 0);
  EXPECT_EQ(ScsiSince(before), (std::vector<unsigned>{0x1A, 0x04})) << "no MODE SELECT";
}

} // namespace
} // namespace linktest
