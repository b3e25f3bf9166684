// The older configuration text file on fixtures: what a whole file fills,
// the sections a file may lack, and every limit of the tables it fills.
#include <cstdio>

#include "clients/san/engine/config_engine.h"
#include "clients/san/files/old_config_file.h"
#include "tests/clients/san_engine_tests/engine_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace san;

std::string Repeat(const std::string &item, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += item;
  return out;
}

// A whole file: two groups, two logical drives, a spare, the controller
// data and a LUN map.
std::vector<std::string> FixtureLines() {
  // The tests below address these lines by index, from 0 for the file type to 21 for LUN_MAP_END,
  // so a line added here shifts their cases. The parameter line has 12 + 52 = 64 values and the
  // information 2 * 128 = 256.
  std::vector<std::string> lines = {
      "FILE_TYPE = KIV_CONFIGURATION",
      "BEGIN",
      "P 0 = 3.0;5.4000;6.4000;7.4000;",
      "P 1 = 2.0;8.2000;9.2000;",
      "END",
      "BEGIN",
      "LD0 = 16367616.000000;16367616.000000;5;1;",
      "LD1 = 8183808.000000;4091904.000000;1;0;",
      "END",
      "BEGIN",
      "H = 1;10;",
      "END",
      "DATA_BEGIN",
      "0;0;0;0;0;0;4;0;0;0;8;8;" + Repeat("0;", 52),
      "PLACE_HOLDER",
      Repeat("1;", 128),
      Repeat("2;", 128),
      "DATA_END",
      "LUN_MAP_BEGIN",
      "80;0;0;0;40;0;0;0;",
      "0x20;0;0;01;",
      "LUN_MAP_END",
  };
  return lines;
}

class OldConfigFileTest : public testing::Test {
protected:
  // Declared before the engine, which is constructed on it: members are built in this order and
  // destroyed in reverse.
  enginetest::FakeControllerPort port;
  std::unique_ptr<ConfigEngine> engine = std::make_unique<ConfigEngine>(port);
  kivtest::TempDir dir{"old-config-"};
  bool placeholder = false;
  std::array<uint8_t, 64> parameters{};
  std::array<uint8_t, 256> information{};
  OldGroupSizes sizes{};

  // Returns the reader's result: 0 for a file that was accepted, else the number of the line it
  // stopped at, counted from 1. Engine and tables are kept between calls, so a test that reads
  // several times also shows what a new reading resets.
  int Read(const std::vector<std::string> &lines, const char *end = "\n") {
    std::string text;
    for (const std::string &line : lines) text += line + end;
    const std::string path = dir.file("old.ucf");
    EXPECT_TRUE(kivtest::write_file(path, text));
    std::FILE *file = std::fopen(path.c_str(), "rb");
    EXPECT_NE(file, nullptr);
    const int result = ReadOldConfigurationFile(*engine, file, placeholder, parameters, information, sizes);
    std::fclose(file);
    return result;
  }
  const uint8_t *LunEntry(size_t drive, size_t port) {
    // Points into the engine's own map, so the next Read changes what it shows.
    return &engine->LunMapState().FileLunMap[LunMapEntryOffset(drive, port)];
  }
};

TEST_F(OldConfigFileTest, AWholeFileFillsEveryTableWithLfOrCrLf) {
  for (const char *end : {"\n", "\r\n"}) {
    SCOPED_TRACE(end[0] == '\r' ? "CR LF" : "LF");
    // Filled with a value the file does not give, so that the zeros expected of unmapped entries
    // must have been written by the reader.
    engine->LunMapState().FileLunMap.fill(0xEE);
    ASSERT_EQ(Read(FixtureLines(), end), 0);
    EXPECT_TRUE(placeholder);
    const DriveGroupEntry &group0 = engine->DriveGroups()[0];
    EXPECT_EQ(group0.count, 3);
    EXPECT_EQ(std::vector<uint16_t>(group0.devices.begin(), group0.devices.begin() + 3),
              (std::vector<uint16_t>{5, 6, 7}));
    // Sizes are numbered from 1 within a group while devices start at 0: sizes[0][3] belongs to
    // devices[2], the third drive.
    EXPECT_EQ(sizes[0][1], 4000u);
    EXPECT_EQ(sizes[0][3], 4000u);
    EXPECT_EQ(engine->DriveGroups()[1].devices[1], 9);
    EXPECT_EQ(engine->DriveGroups()[2].count, 0);

    const LogicalDriveEntry &ld0 = engine->LogicalDriveEntries()[0];
    EXPECT_EQ(ld0.physical_size, 16367616u);
    EXPECT_EQ(ld0.raid, 5);
    EXPECT_EQ(ld0.write_back, 1);
    EXPECT_EQ(ld0.allowed_raid[5], 1);
    EXPECT_EQ(engine->LogicalDriveEntries()[1].logical_size, 4091904u);
    EXPECT_EQ(engine->LogicalDriveEntries()[2].physical_size, 0u);

    EXPECT_EQ(engine->Spares().count, 1);
    EXPECT_EQ(engine->Spares().devices[0], 10);
    EXPECT_EQ(parameters[6], 4);
    EXPECT_EQ(parameters[11], 8);
    // The last value of each of the two lines, which shows that they are joined into one table of
    // 256.
    EXPECT_EQ(information[127], 1);
    EXPECT_EQ(information[255], 2);

    EXPECT_EQ(engine->LunMapState().FileLunMapPresent, 1u);
    // Each drive has four hexadecimal values, one for each port, and the highest bit stands for
    // LUN 0. So 80 gives LUN 0, 40 on the next drive LUN 1, and 01 on port 3 of drive 2 LUN 7. The
    // 0x prefix is optional.
    EXPECT_EQ(LunEntry(0, 0)[0], 0x90);
    EXPECT_EQ(LunEntry(0, 0)[2], 0);
    EXPECT_EQ(LunEntry(1, 0)[2], 1);
    EXPECT_EQ(LunEntry(2, 0)[0], 0x90);
    EXPECT_EQ(LunEntry(2, 0)[2], 2); // 0x20 maps LUN 2
    EXPECT_EQ(LunEntry(2, 3)[2], 7);
    EXPECT_EQ(LunEntry(0, 1)[0], 0);
    EXPECT_EQ(LunEntry(31, 3)[0], 0);
  }
}

TEST_F(OldConfigFileTest, AFileWithoutControllerDataOrLunMapIsReadAsFarAsItGoes) {
  // The fixture is cut at growing lengths. A missing section is no error, so each reading returns
  // 0, and placeholder tells whether the controller data was complete.
  std::vector<std::string> lines = FixtureLines();
  // No "DATA" line: read, but with nothing to open.
  ASSERT_EQ(Read({lines.begin(), lines.begin() + 12}), 0);
  EXPECT_FALSE(placeholder);
  EXPECT_EQ(engine->DriveGroups()[0].count, 3);
  ASSERT_EQ(Read({lines.begin(), lines.begin() + 13}), 0);
  EXPECT_FALSE(placeholder);
  // The information unfinished.
  ASSERT_EQ(Read({lines.begin(), lines.begin() + 16}), 0);
  EXPECT_FALSE(placeholder);
  // No LUN map.
  ASSERT_EQ(Read({lines.begin(), lines.begin() + 18}), 0);
  EXPECT_TRUE(placeholder);
  EXPECT_EQ(engine->LunMapState().FileLunMapPresent, 0u);
}

// One fixture line replaced by another text. The index counts from 0 and the result from 1, so a
// refused line gives line + 1, and 0 means the file was accepted.
struct BrokenLine {
  const char *what;
  size_t line;        // index in the fixture's lines
  std::string text;   // replaces it
  int result;
};

TEST_F(OldConfigFileTest, EveryLimitStopsAtItsLine) {
  const std::string drives16 = "P 0 = 16.0;" + Repeat("5.100;", 16);
  const std::string drives17 = "P 0 = 17.0;" + Repeat("5.100;", 17);
  // Many cases come in pairs around a limit: group 64 and 65, 16 and 17 drives, device 755 and
  // 756. The text before the padding is 17 characters long, hence 512 - 17 spaces. A size of
  // 4294967295.9 passes, since its whole part still fits 32 bits, and 4294967296.0 does not.
  const BrokenLine cases[] = {
      {"first marker", 0, "FILE_TYPE = OTHER", 1},
      {"group line without =", 2, "P 0 3.0;5.4000;6.4000;7.4000;", 1},
      {"drive line without =", 6, "LD0 16367616.0;16367616.0;5;1;", 1},
      {"line of 512 characters", 2, "P 0 = 1.0;5.4000;" + std::string(512 - 17, ' '), 3},
      {"line of 511 characters", 2, "P 0 = 1.0;5.4000;" + std::string(511 - 17, ' '), 0},
      {"group 64", 3, "P 64 = 1.0;9.1;", 0},
      {"group 65", 3, "P 65 = 1.0;9.1;", 4},
      {"group -1", 3, "P -1 = 1.0;9.1;", 4},
      {"other letter", 3, "Q 1 = 1.0;9.1;", 4},
      {"16 drives", 2, drives16, 0},
      {"17 drives", 2, drives17, 3},
      {"count unlike the drives", 2, "P 0 = 2.0;5.4000;6.4000;7.4000;", 3},
      {"device 755", 3, "P 1 = 1.0;755.1;", 0},
      {"device 756", 3, "P 1 = 1.0;756.1;", 4},
      {"drive size past 32 bits", 3, "P 1 = 1.0;9.4294967296;", 4},
      {"token without size", 3, "P 1 = 1.0;9;", 4},
      {"negative size", 6, "LD0 = -1.0;16367616.000000;5;1;", 7},
      {"size past 32 bits", 7, "LD1 = 8183808.0;4294967296.0;1;0;", 8},
      {"largest size", 7, "LD1 = 4294967295.0;4294967295.9;1;0;", 0},
      {"RAID 256", 6, "LD0 = 16367616.0;16367616.0;256;1;", 7},
      {"three values", 6, "LD0 = 16367616.0;16367616.0;5;", 7},
      {"spare count 65", 10, "H = 65;" + Repeat("1;", 65), 11},
      {"spare count 64", 10, "H = 64;" + Repeat("1;", 64), 0},
      {"spare count unlike", 10, "H = 2;10;", 11},
      {"spare device 756", 10, "H = 1;756;", 11},
      {"spare line not H", 10, "X = 1;10;", 11},
      {"65 parameters", 13, Repeat("0;", 65), 14},
      {"parameter 256", 13, "256;", 14},
      {"257 information values", 16, Repeat("2;", 129), 17},
      {"LUN value 0x100", 19, "80;0;0;100;", 20},
      {"ninth LUN drive", 20, "0x20;0;0;01;" + Repeat("0;", 24) + "80;", 21},
  };
  for (const BrokenLine &c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case, so one broken line is all that differs from a good file.
    std::vector<std::string> lines = FixtureLines();
    lines[c.line] = c.text;
    EXPECT_EQ(Read(lines), c.result);
  }

  // A 33rd logical drive.
  std::vector<std::string> lines = FixtureLines();
  // Index 8 is the END behind LD1, so the 30 new lines follow the two drives there and make 32,
  // the most that is accepted.
  lines.insert(lines.begin() + 8, 30, "LDn = 2048.0;2048.0;0;0;");
  EXPECT_EQ(Read(lines), 0);
  lines.insert(lines.begin() + 8, "LDn = 2048.0;2048.0;0;0;");
  EXPECT_EQ(Read(lines), 7 + 32); // the logical drives start on line 7
  // The lines named LDn carry no number, so entries are filled by position: the 32nd line lands in
  // entry 31.
  EXPECT_EQ(engine->LogicalDriveEntries()[31].physical_size, 2048u);
  // The 33rd line was refused before anything of it reached the table.
  EXPECT_EQ(engine->LogicalDriveEntries()[32], LogicalDriveEntry{});
}

} // namespace
