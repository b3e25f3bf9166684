// The text report of controllers of both interfaces against golden files,
// and what save and open do when a request fails on the way.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>

#include "clients/san/link/controller_param_block.h"
#include "clients/san/files/enclosure_report.h"
#include "clients/san/link/lun_map.h"
#include "tests/clients/san_files_tests/files_fixture.h"
#include "tests/support/process.h"

namespace filestest {
namespace {

constexpr char kFirmware8104[] = "Error returned by firmware. Error code : 0x8104.";

// The report without its header line, whose time changes.
std::string Body(const std::string &report) { return report.substr(report.find("\r\n") + 2); }

// The golden report of the controller; a missing one is written from
// actual (and the test fails), for a reviewer to check and keep.
void ExpectGolden(const std::string &id, const std::string &actual) {
  const std::string path = kivtest::source_dir() + "/tests/clients/san_files_tests/golden/" + id + ".txt";
  if (!std::filesystem::exists(path)) {
    std::ofstream(path, std::ios::binary) << actual;
    ADD_FAILURE() << "wrote " << path;
    return;
  }
  EXPECT_EQ(actual, ReadFile(path));
}

TEST_F(ConfigFiles, ReportsMatchTheirGoldenFiles) {
  // fsi1: a LUN map of drive 0 and two hosts in the WWN table.
  Select("fsi1");
  std::array<uint8_t, 144> block{};
  block[0] = 0x90, block[2] = 3;                   // C0P0: LUN 3, all hosts
  block[36] = 0xD0, block[38] = 1, block[40] = 0x81; // C0P1: LUN 1, hosts 7 and 0
  block[72] = 0x40;                                // C1P0: restricted, no host list
  block[108] = 0x20, block[111] = 5;               // C1P1: target id 5, not mapped
  ASSERT_EQ(admin.TransferSanMap(san::kLunMapWrite, 0, 0, block), 0);
  std::vector<uint8_t> wwns(3072);
  for (uint8_t i = 0; i < 8; ++i) wwns[i] = uint8_t(0x20 + i), wwns[5 * 12 + i] = uint8_t(0x50 + i);
  wwns[8] = wwns[5 * 12 + 8] = 1;
  ASSERT_EQ(admin.SetHostWwnTable(wwns), 0);
  files.SaveTo(Path("fsi1.ucf"));
  ExpectGolden("fsi1", Body(Read(Path("fsi1.txt"))));

  // fam3: an old controller of six channels with a SAF-TE enclosure.
  Select("fam3");
  san::LunMapImage map{};
  map[0] = 0x90;
  ASSERT_EQ(san::TransferLunMap(admin, san::kLunMapWrite, map, san::kWizardNone), 1);
  files.SaveTo(Path("fam3.ucf"));
  ExpectGolden("fam3", Body(Read(Path("fam3.txt"))));
}

// A section Open needs that cannot be read refuses the save: the files
// saved before at the path stay as they were.
TEST_F(ConfigFiles, AnUnreadableLunMapRefusesTheSave) {
  Select("fsi1");
  files.SaveTo(Path("fsi1.ucf"));
  const std::string before = Read(Path("fsi1.ucf")), report = Read(Path("fsi1.txt"));
  ASSERT_NE(before.find("BeginNewHexLunmap"), std::string::npos);
  Inject("fsi1", "sub-opcode", 211, 0x8104);
  boxes.ExpectBox(kFirmware8104, plat::IDOK);
  boxes.ExpectBox("LUN Map read failed, code 0x8104, Unknown error", plat::IDOK);
  boxes.ExpectBox("The controller's LUN map could not be read, so no configuration file was saved.", plat::IDOK);
  files.SaveTo(Path("fsi1.ucf"));
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(Read(Path("fsi1.ucf")), before);
  EXPECT_EQ(Read(Path("fsi1.txt")), report);
}

TEST_F(ConfigFiles, FailedReadsOfTheReport) {
  Select("fsi1");
  // The WWN table: its box, no host line; the report goes on.
  Inject("fsi1", "opcode", 0xD3, 0x8104);
  boxes.ExpectBox("Can't read WWNtable.", plat::IDOK);
  files.SaveTo(Path("wwn.ucf"));
  const std::string wwn = Read(Path("wwn.txt"));
  EXPECT_NE(wwn.find("Host WWNs:\r\n" + std::string(94, '=') + "\r\n\r\n"), std::string::npos);
  EXPECT_NE(wwn.find("\r\nEnd\r\n"), std::string::npos);

  // A drive's request: the report ends there.
  Inject("fsi1", "sub-opcode", 201, 0x8104);
  boxes.ExpectBox(kFirmware8104, plat::IDOK);
  boxes.ExpectBox("The configuration was saved without the end of the text report.", plat::IDOK);
  files.SaveTo(Path("drive.ucf"));
  const std::string drive = Read(Path("drive.txt"));
  EXPECT_TRUE(drive.ends_with("------- -----------------------\r\n"));
  EXPECT_EQ(Read(Path("drive.ucf")).size(), Read(Path("wwn.ucf")).size()) << "the configuration file is whole";

  // Enclosures unreadable three times: no enclosure lines, nothing shown.
  Inject("fsi1", "sub-opcode", 215, 0x8104, 3);
  const san::EnclosureReport none(admin);
  EXPECT_FALSE(none.HasEnclosures());
  EXPECT_EQ(none.GetOverallStatus(), san::kOverallOk);

  // More than one group: the file keeps group 0 and says so.
  std::string said;
  ASSERT_EQ(SimCtl({"create-ld", "fsi1", "1", "1", "0:3", "0:4"}, &said), 0) << said;
  Select("fsi1");
  boxes.ExpectBox("The configuration was saved without the configuration groups past group 0.", plat::IDOK);
  files.SaveTo(Path("groups.ucf"));
}

TEST_F(ConfigFiles, ARefusedClearStopsTheApply) {
  Select("fsi1");
  files.SaveTo(Path("fsi1.ucf"));
  Inject("fsi1", "sub-opcode", 202, 0x8104);
  boxes.ExpectBox("Error in creating the new configuration.\nConfiguration save cannot be completed.", plat::IDOK);
  const size_t before = JournalMark();
  files.OpenFrom(Path("fsi1.ucf"));
  EXPECT_EQ(Writes(Commands(before)), std::vector<unsigned>{202});
  EXPECT_EQ(refreshes, 1);
  EXPECT_FALSE(context.busy);
}

TEST_F(ConfigFiles, AWriteThatFailsKeepsTheEarlierFile) {
  Select("fam2");
  files.SaveTo(Path("fam2.ucf"));
  const std::string earlier = Read(Path("fam2.ucf"));
  ASSERT_GT(earlier.size(), 20000u);
  // Files may grow to 16 KB: the configuration file does not fit.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 16384;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  boxes.ExpectBox("Could not write this file", plat::IDOK);
  files.SaveTo(Path("fam2.ucf"));
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(Read(Path("fam2.ucf")), earlier);
  for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().find("fam2.ucf."), std::string::npos) << "a temporary file is left";
}

TEST_F(ConfigFiles, TransfersAndTheParameterBlockRetry) {
  // The older map is tried three times, a second apart.
  Select("fam2");
  Inject("fam2", "opcode", 0x59, 0x8104, 3);
  boxes.ExpectBox("LUN Map read failed, code 0x0104, Unknown error", plat::IDOK);
  san::LunMapImage map{};
  const uint64_t slept = clock->slept_ms;
  EXPECT_EQ(san::TransferLunMap(admin, san::kLunMapRead, map, san::kWizardNone), 0);
  EXPECT_EQ(clock->slept_ms - slept, 3000u);
  Inject("fam2", "opcode", 0x59, 0x8104, 2);
  EXPECT_EQ(san::TransferLunMap(admin, san::kLunMapRead, map, san::kWizardNone), 1);

  // A map the controller cannot take.
  Select("fsi1");
  map[2] = 40;
  map[0] = 0x90;
  boxes.ExpectBox("Error returned by firmware. Error code : 0x8109.", plat::IDOK);
  boxes.ExpectBox("LUN Map write failed, code 0x8109, Invalid LUN map", plat::IDOK);
  EXPECT_EQ(san::TransferLunMap(admin, san::kLunMapWrite, map, san::kWizardNone), 0);

  // The parameter block: read on the third try, or zeros after three failures.
  const std::vector<uint8_t> params = Parameters();
  Inject("fsi1", "sub-opcode", 208, 0x8104, 2);
  boxes.ExpectBox(kFirmware8104, plat::IDOK);
  boxes.ExpectBox(kFirmware8104, plat::IDOK);
  san::ControllerParamBlock block(admin);
  EXPECT_EQ(block.Read(), 0);
  EXPECT_TRUE(std::equal(params.begin(), params.end(), block.block.begin()));
  Inject("fsi1", "sub-opcode", 208, 0x8104, 3);
  for (int i = 0; i < 3; ++i) boxes.ExpectBox(kFirmware8104, plat::IDOK);
  EXPECT_EQ(block.Read(), -2);
  EXPECT_TRUE(std::all_of(block.block.begin(), block.block.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(ConfigFiles, OldEnclosureReadSendsNoBufferAddress) {
  Select("fam3");
  const size_t before = JournalMark();
  const san::EnclosureReport report(admin);
  ASSERT_TRUE(report.records[1].present);
  EXPECT_EQ(report.records[1].sensors.reading[0], 40) << "four-byte sensor entries below firmware number 1832";
  bool seen = false;
  for (const Command &c : Commands(before))
    if (c.wrapper == 0x20 && c.code == 0x69) {
      seen = true;
      EXPECT_EQ(c.bytes[4], 0x10u) << "4096 bytes";
      EXPECT_EQ(c.bytes[5], 0x00u);
      EXPECT_EQ(c.bytes[6], 0x00u) << "record byte 12, the last byte of the old buffer address";
    }
  EXPECT_TRUE(seen);
}

} // namespace
} // namespace filestest
