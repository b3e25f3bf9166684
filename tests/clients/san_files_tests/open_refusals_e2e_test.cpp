// What Open and Save Configuration do on the simulated controllers when
// things go wrong: a file whose extents the drives cannot hold is refused
// before anything is sent; a create the controller refuses after the
// clear puts back what the controller held; a file too large to be a
// configuration is not read; a saved file keeps the mode of the one it
// replaces.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "clients/common/engine/text_printf.h"
#include "clients/san/files/config_file_writer.h"
#include "clients/san/link/config_stream.h"
#include "protocol/bytes.h"
#include "tests/clients/san_files_tests/files_fixture.h"

namespace filestest {
namespace {

constexpr char kCreateFailed[] = "Error in creating the new configuration.\nConfiguration save cannot be completed.";
constexpr unsigned kClearConf = 202, kCreateNewConf = 192;

class OpenRefusals : public ConfigFiles {
protected:
  // The saved file with its configuration stream changed by edit.
  std::string WithStream(const std::string &text, const std::function<void(std::vector<uint8_t> &)> &edit) {
    std::vector<uint8_t> stream = SectionBytes(text, "BeginNewHexConfig");
    edit(stream);
    san::ConfigText out;
    out.Line(text.substr(0, text.find("\r\n")));
    san::WriteHexSection(out, common::Printf(" %s   [ %d %s ]", "BeginNewHexConfig", int(stream.size()), "ValidBytes"),
                         "EndNewHexConfig", stream);
    const size_t rest = text.find(" BeginNewHexLunmap");
    return out.Text() + text.substr(rest);
  }
  // Sub-opcodes of commands since before that change what a controller keeps.
  std::vector<unsigned> WritesSince(size_t before) { return Writes(Commands(before)); }
};

// The first logical drive's record and the stream's device records.
const san::stream::Record &FirstDrive(const san::stream::Walk &walk) {
  for (const san::stream::Record &r : walk.records)
    if (!r.IsDevice() && r.count >= 2) return r;
  ADD_FAILURE() << "no logical drive of two members";
  return walk.records.front();
}

TEST_F(OpenRefusals, ExtentsTheDrivesCannotHoldAreRefusedBeforeAnythingIsSent) {
  Select("fsi1");
  files.SaveTo(Path("good.ucf"));
  const std::string text = Read(Path("good.ucf"));
  const std::vector<uint8_t> stream = GroupStream();
  const san::LunMapImage map = LunMap();

  struct Case {
    const char *name;
    std::function<void(std::vector<uint8_t> &)> edit;
  } cases[] = {
      {"a member that starts past its disk",
       [](std::vector<uint8_t> &s) {
         const san::stream::Walk walk = san::stream::ReadAll(s);
         const san::stream::Record &drive = FirstDrive(walk);
         proto::put_u32le(&s[drive.offset + 16 + 4], 0xF0000000u);
       }},
      {"two members on one disk over the same blocks",
       [](std::vector<uint8_t> &s) {
         const san::stream::Walk walk = san::stream::ReadAll(s);
         const san::stream::Record &drive = FirstDrive(walk);
         std::copy_n(&s[drive.offset + 16], 8, &s[drive.offset + 24]);
       }},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_TRUE(kivtest::write_file(Path("bad.ucf"), WithStream(text, k.edit)));
    boxes.ExpectBox("Incompatible file error", plat::IDOK);
    const size_t before = JournalMark();
    files.OpenFrom(Path("bad.ucf"));
    EXPECT_TRUE(boxes.AllExpectedShown());
    EXPECT_EQ(confirmations, 0) << "refused before the user is asked";
    EXPECT_TRUE(WritesSince(before).empty());
    EXPECT_EQ(GroupStream(), stream);
    EXPECT_EQ(LunMap(), map);
  }
  // The file as saved still opens.
  boxes.ExpectBox("Initiating controller system reset.\nReset will take 30+ seconds.", plat::IDOK);
  files.OpenFrom(Path("good.ucf"));
  EXPECT_EQ(confirmations, 1);
  EXPECT_EQ(GroupStream(), stream);
}

TEST_F(OpenRefusals, ACreateRefusedAfterTheClearPutsBackWhatTheControllerHeld) {
  // fsi2 holds no configuration; fsi1's file fits its drives.
  Select("fsi1");
  files.SaveTo(Path("fsi1.ucf"));
  Select("fsi2");
  ASSERT_NE(admin.GetGroupConfInfoQuiet(0), 0) << "fsi2 holds no configuration";
  const san::LunMapImage map = LunMap();
  std::string said;
  ASSERT_EQ(SimCtl({"inject", "fsi2", "sub-opcode", std::to_string(kCreateNewConf), "0x8155", "--count", "1"}, &said),
            0)
      << said;
  boxes.ExpectBox("Error returned by firmware. Error code : 0x8155.", plat::IDOK);
  boxes.ExpectBox(std::string(kCreateFailed) +
                      "\nThe configuration the controller held before has been written back.",
                  plat::IDOK);
  const size_t before = JournalMark();
  files.OpenFrom(Path("fsi1.ucf"));
  EXPECT_TRUE(boxes.AllExpectedShown());
  const std::vector<unsigned> writes = WritesSince(before);
  ASSERT_GE(writes.size(), 3u);
  EXPECT_EQ(writes.front(), kClearConf);
  EXPECT_EQ(std::count(writes.begin(), writes.end(), 209u), 0) << "no parameters after the refusal";
  EXPECT_EQ(std::count(writes.begin(), writes.end(), 144u), 0) << "no reset after the refusal";
  EXPECT_NE(admin.GetGroupConfInfoQuiet(0), 0) << "nothing of the file is left";
  EXPECT_EQ(LunMap(), map);

  // The same on a controller with a configuration of its own.
  Select("fsi1");
  const std::vector<uint8_t> held = GroupStream();
  const san::LunMapImage held_map = LunMap();
  ASSERT_FALSE(held.empty());
  ASSERT_EQ(SimCtl({"inject", "fsi1", "sub-opcode", std::to_string(kCreateNewConf), "0x8155", "--count", "1"}, &said),
            0)
      << said;
  boxes.ExpectBox("Error returned by firmware. Error code : 0x8155.", plat::IDOK);
  boxes.ExpectBox(std::string(kCreateFailed) +
                      "\nThe configuration the controller held before has been written back.",
                  plat::IDOK);
  files.OpenFrom(Path("fsi1.ucf"));
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(GroupStream(), held);
  EXPECT_EQ(LunMap(), held_map);
}

TEST_F(OpenRefusals, AFileOverOneMegabyteIsNotRead) {
  Select("fsi1");
  files.SaveTo(Path("big.ucf"));
  std::string text = Read(Path("big.ucf"));
  // Comment lines make it larger without changing what it says.
  const std::string pad = "# " + std::string(250, 'x') + "\r\n";
  while (text.size() <= (1u << 20)) text += pad;
  ASSERT_TRUE(kivtest::write_file(Path("big.ucf"), text));
  boxes.ExpectBox("Could not open this file", plat::IDOK);
  const size_t before = JournalMark();
  files.OpenFrom(Path("big.ucf"));
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(confirmations, 0);
  EXPECT_TRUE(WritesSince(before).empty());
}

TEST_F(OpenRefusals, SavedFilesKeepTheModeOfTheFilesTheyReplace) {
  Select("fsi1");
  const mode_t mask = umask(077);
  files.SaveTo(Path("new.ucf"));
  ASSERT_TRUE(kivtest::write_file(Path("kept.ucf"), "old\r\n"));
  ASSERT_TRUE(kivtest::write_file(Path("kept.txt"), "old\r\n"));
  ASSERT_EQ(chmod(Path("kept.ucf").c_str(), 0640), 0);
  ASSERT_EQ(chmod(Path("kept.txt").c_str(), 0600), 0);
  files.SaveTo(Path("kept.ucf"));
  const mode_t after = umask(mask);
  EXPECT_EQ(after, mode_t(077)) << "the process umask is left alone";
  auto mode_of = [&](const char *name) {
    struct stat st{};
    EXPECT_EQ(stat(Path(name).c_str(), &st), 0) << name;
    return st.st_mode & 07777;
  };
  EXPECT_EQ(mode_of("new.ucf"), 0644u);
  EXPECT_EQ(mode_of("new.txt"), 0644u);
  EXPECT_EQ(mode_of("kept.ucf"), 0640u);
  EXPECT_EQ(mode_of("kept.txt"), 0600u);
  EXPECT_NE(Read(Path("kept.ucf")), "old\r\n");
}

} // namespace
} // namespace filestest
