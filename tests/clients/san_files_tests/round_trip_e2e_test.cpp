// Save and open against the simulated controllers: what a saved
// configuration file holds, and that opening it (with "YES") clears the
// controller and writes the file's configuration, LUN map and parameters
// back, so that the controller answers as it did when it was saved.
#include <gtest/gtest.h>

#include "clients/san/link/lun_map.h"
#include "tests/clients/san_files_tests/files_fixture.h"
#include "tests/support/unix_line.h"

namespace filestest {
namespace {

// Shared by the tests that go through with a restore: the text must match the box exactly, line
// break included.
constexpr char kResetBox[] = "Initiating controller system reset.\nReset will take 30+ seconds.";

// Drive 0's map: LUN 3 to all hosts on C0P0, hosts 0 and 7 on C0P1, a
// restricted entry without a host list on C1P0, a target id on C1P1.
std::array<uint8_t, 144> SampleMapBlock() {
  std::array<uint8_t, 144> block{};
  block[san::LunMapEntryOffset(0, 0)] = 0x90;
  block[san::LunMapEntryOffset(0, 0) + 2] = 3;
  block[san::LunMapEntryOffset(0, 1)] = 0xD0;
  block[san::LunMapEntryOffset(0, 1) + 2] = 1;
  // One bit per host: 0x81 has bits 0 and 7 set, which gives hosts 0 and 7. The entry's 0xD0 is
  // the 0x90 of the open entry with the 0x40 of the restricted one added.
  block[san::LunMapEntryOffset(0, 1) + 4] = 0x81;
  block[san::LunMapEntryOffset(0, 2)] = 0x40;
  block[san::LunMapEntryOffset(0, 3)] = 0x20;
  block[san::LunMapEntryOffset(0, 3) + 3] = 5;
  return block;
}

// The file is saved once from fsi1 and opened on fsi1 and then on fsi2, each cleared first. The
// second pass shows that the file carries the whole state and does not lean on the controller it
// came from.
TEST_F(ConfigFiles, FsiFileRestoresTheControllerAndItsTwin) {
  Select("fsi1");
  std::array<uint8_t, 144> block = SampleMapBlock();
  ASSERT_EQ(admin.TransferSanMap(san::kLunMapWrite, 0, 0, block), 0);
  // Taken after the map write and before the save; these copies are what both the file's sections
  // and the restored controllers are compared with.
  const std::vector<uint8_t> stream = GroupStream(), params = Parameters();
  const san::LunMapImage map = LunMap();

  files.SaveTo(Path("fsi1.ucf"));
  const std::string text = Read(Path("fsi1.ucf"));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::count(text.begin(), text.end(), '\r'))
      << "every line ends with CR LF";
  EXPECT_EQ(text.rfind("ZudaviduManager FSIConfig ", 0), 0u);
  EXPECT_NE(text.find("\r\n BeginNewHexConfig   [ " + std::to_string(stream.size()) + " ValidBytes ]\r\n"),
            std::string::npos);
  size_t lines = 0;
  EXPECT_EQ(SectionBytes(text, "BeginNewHexConfig", &lines), stream);
  // Rounds up to whole rows of 16 bytes: a stream of 56 bytes, for example, takes (56 + 15) / 16 =
  // 4 rows, the last holding 8.
  EXPECT_EQ(lines, (stream.size() + 15) / 16);
  EXPECT_EQ(SectionBytes(text, "BeginNewHexLunmap", &lines), std::vector<uint8_t>(map.begin(), map.end()));
  // 288 rows of 16 bytes are 4608 bytes, that is 32 drives of 144 bytes each, which matches the 32
  // map writes expected below.
  EXPECT_EQ(lines, 288u);
  // The map's last row is all zeros and is still written out; the section has a fixed size and is
  // not cut at the last used entry.
  EXPECT_NE(text.find("\t00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\r\n EndNewHexLunmap\r\n"), std::string::npos);
  EXPECT_EQ(SectionBytes(text, "BeginHexControllerParameters", &lines), params);
  EXPECT_EQ(lines, 8u);

  for (const char *id : {"fsi1", "fsi2"}) {
    SCOPED_TRACE(id);
    Select(id);
    // Cleared before the journal mark, so this clear is not counted with the one that opening the
    // file must send itself.
    ASSERT_EQ(admin.ClearConf(), 0);
    boxes.ExpectBox(kResetBox, plat::IDOK);
    const size_t before = JournalMark();
    files.OpenFrom(Path("fsi1.ucf"));
    EXPECT_EQ(confirmations, 1);
    // Set back so that each pass must ask exactly once; refreshes is left to add up and is checked
    // after the loop.
    confirmations = 0;
    EXPECT_EQ(files.config_file, Path("fsi1.ucf"));
    EXPECT_EQ(engine.Wizard().wizard_mode, san::kWizardOpenConfiguration);

    // Cleared, the map drive by drive (no last-flag), the configuration,
    // the parameters and the reset.
    const std::vector<Command> commands = Commands(before);
    // The whole list is compared in order, 1 + 32 + 3 = 36 writes, so an extra, missing or swapped
    // write fails even when the end state is right.
    std::vector<unsigned> want = {202};
    want.insert(want.end(), 32, 212);
    want.insert(want.end(), {192, 209, 144});
    EXPECT_EQ(Writes(commands), want);
    unsigned drive = 0;
    for (const Command &c : commands)
      if (c.wrapper == 0x22 && c.code == 212) {
        // The drive numbers must run 0, 1, 2 and on without a gap or a repeat, since the counter
        // moves once per map write.
        EXPECT_EQ(c.bytes[1], drive++);
        EXPECT_EQ(c.bytes[2], 0u) << "last-flag";
      }

    EXPECT_EQ(GroupStream(), stream);
    EXPECT_EQ(LunMap(), map);
    EXPECT_EQ(Parameters(), params);
  }
  EXPECT_EQ(refreshes, 2);
}

// The same round trip for two controllers of the old interface, whose files hold a fixed-length
// image instead of a counted stream and whose map goes out with a different opcode for each.
TEST_F(ConfigFiles, OldFilesRestoreTheirImageAndMap) {
  struct Case {
    const char *id;
    // full_lines counts the whole rows of 16 bytes: 279 * 16 = 4464 and 291 * 16 = 4656, so both
    // images leave 4 bytes for one more, shorter row.
    size_t image, full_lines;
    unsigned map_write, map_writes; // the LUN map's old opcode and how often it goes
  } cases[] = {{"fam2", 4468, 279, 0x58, 1}, {"fam3", 4660, 291, 0xD2, 8}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.id);
    Select(k.id);
    // LUN 0 on C0P0 and LUN 7 on C1P1 for drive 0.
    san::LunMapImage written{};
    // The LUN byte of this entry stays zero, which is LUN 0; the 0x90 alone tells the mapping from
    // an empty entry.
    written[san::LunMapEntryOffset(0, 0)] = 0x90;
    written[san::LunMapEntryOffset(0, 3)] = 0x90;
    written[san::LunMapEntryOffset(0, 3) + 2] = 7;
    // Success is 1 here, unlike TransferSanMap and ClearConf above, which give 0.
    ASSERT_EQ(san::TransferLunMap(admin, san::kLunMapWrite, written, san::kWizardNone), 1);
    const std::vector<uint8_t> image = Image(k.image);
    const san::LunMapImage map = LunMap();
    // Makes sure that the controller really holds the two mappings before the save; otherwise the
    // comparison after opening could match one empty map with another.
    EXPECT_EQ(map, written);

    const std::string path = Path(std::string(k.id) + ".ucf");
    files.SaveTo(path);
    const std::string text = Read(path);
    size_t lines = 0;
    EXPECT_EQ(SectionBytes(text, "BeginHexConfig", &lines), image);
    EXPECT_EQ(lines, k.full_lines + 1);
    EXPECT_NE(text.find("\r\n\t" + text.substr(text.find("\t", text.find(" BeginHexConfig")) + 1, 2)),
              std::string::npos);
    // Measured from the tab that starts the last row to its CR LF: one tab, 4 bytes of two digits
    // and 3 spaces between them make 1 + 8 + 3 = 12.
    const size_t last_line = text.rfind("\t", text.find(" EndHexConfig"));
    EXPECT_EQ(text.find("\r\n", last_line) - last_line, 12u) << "4 bytes on the last line";
    EXPECT_EQ(SectionBytes(text, "BeginHexLunmap", &lines), std::vector<uint8_t>(map.begin(), map.end()));
    EXPECT_EQ(SectionBytes(text, "BeginHexEssentialConfigInfo", &lines).size(), 3068u);

    // Cleared, then opened.
    std::string said;
    ASSERT_EQ(SimCtl({"delete-ld", k.id, "0"}, &said), 0) << said;
    boxes.ExpectBox(kResetBox, plat::IDOK);
    const size_t before = JournalMark();
    files.OpenFrom(path);
    std::vector<unsigned> old;
    // Keeps just the three opcodes whose order matters here and passes over the other commands.
    // For fam3 the result must be eight 0xD2, then 0x60 and 0x57.
    for (const Command &c : Commands(before))
      if (c.wrapper == 0x20 && (c.code == k.map_write || c.code == 0x60 || c.code == 0x57)) old.push_back(c.code);
    std::vector<unsigned> want(k.map_writes, k.map_write);
    want.insert(want.end(), {0x60, 0x57});
    EXPECT_EQ(old, want);
    EXPECT_EQ(Image(k.image), image);
    EXPECT_EQ(LunMap(), map);
  }
}

TEST_F(ConfigFiles, AFileForAControllerBelowFirmware787IsNotApplied) {
  Select("fam0");
  files.SaveTo(Path("fam0.ucf"));
  boxes.ExpectBox("This file is incompatible with the current controller hardware. The file can be edited and "
                  "saved, but configuration can not be applied to the selected controller.",
                  plat::IDOK);
  const size_t before = JournalMark();
  files.OpenFrom(Path("fam0.ucf"));
  // The wrapper picks which list of permitted codes applies. A 0x22 command with code 202 or 212,
  // as sent by a real restore, is above 128 and not 129, so it would fail here.
  for (const Command &c : Commands(before))
    EXPECT_TRUE(c.wrapper == 0x22 ? c.code < 128 || c.code == 129 : c.code == 0x05 || c.code == 0x61)
        << "sent " << c.wrapper << " " << c.code;
  // The client refreshes once even though nothing was applied to the controller.
  EXPECT_EQ(refreshes, 1);
}

TEST_F(ConfigFiles, ANoAnswerOrAnotherFileChangesNothing) {
  Select("fsi1");
  files.SaveTo(Path("fsi1.ucf"));
  // Marked before the first open and read at the very end, so the last check covers the declined
  // open and the refused files together.
  const size_t before = JournalMark();
  confirm = false;
  files.OpenFrom(Path("fsi1.ucf"));
  EXPECT_EQ(confirmations, 1);
  // An old controller's file for a new-interface controller, and files the
  // command does not take.
  Select("fam2");
  files.SaveTo(Path("fam2.ucf"));
  Select("fsi1");
  boxes.ExpectBox("Incompatible file error", plat::IDOK);
  files.OpenFrom(Path("fam2.ucf"));
  boxes.ExpectBox("Wrong file extension error", plat::IDOK);
  // The test wrote fam2.ucf, not this name. Getting the extension box instead of the open error
  // shows that the extension is compared with its case and judged first.
  files.OpenFrom(Path("fam2.UCF"));
  boxes.ExpectBox("Could not open this file", plat::IDOK);
  files.OpenFrom(Path("missing.ucf"));
  std::FILE *old = std::fopen(Path("old.ucf").c_str(), "w");
  std::fputs("An older configuration file\n", old);
  std::fclose(old);
  // An older file goes to its own reader, which refuses this one without
  // a refresh.
  boxes.ExpectBox("Could not open this file", plat::IDOK);
  files.OpenFrom(Path("old.ucf"));
  // Five opens have been made by now and two of them refreshed; the older file's open is not one
  // of those.
  EXPECT_EQ(refreshes, 2);
  context.busy = 1;
  boxes.ExpectBox("Wrong file extension error", plat::IDOK);
  files.SaveTo(Path("fsi1.txt"));
  EXPECT_TRUE(context.busy) << "only a file read clears the busy flag";
  for (const Command &c : Commands(before)) EXPECT_FALSE(c.wrapper == 0x22 && (c.code == 202 || c.code == 212));
}

TEST_F(ConfigFiles, ADamagedLunMapIsRefusedAndTheControllerKeepsItsConfiguration) {
  Select("fsi1");
  // A map with entries in it is needed, or a controller whose map had been wiped would look the
  // same as one left alone.
  std::array<uint8_t, 144> block = SampleMapBlock();
  ASSERT_EQ(admin.TransferSanMap(san::kLunMapWrite, 0, 0, block), 0);
  const std::vector<uint8_t> stream = GroupStream();
  const san::LunMapImage map = LunMap();
  files.SaveTo(Path("good.ucf"));
  const std::string text = Read(Path("good.ucf"));
  // The 2 skips the CR LF, so both positions stand on the tab that starts a row, and the span
  // between them is one full row with its line end.
  const size_t first_line = text.find("\r\n", text.find("BeginNewHexLunmap")) + 2;
  const size_t second_line = text.find("\r\n", first_line) + 2;
  ASSERT_LT(second_line, text.size());

  // A deleted line would shift every later host's LUNs; a token of more
  // than two digits would be taken modulo 256.
  std::string shorter = text;
  shorter.erase(first_line, second_line - first_line);
  std::string wide = text;
  // Searching from the row's start passes the tab and lands on the first byte's two digits. The
  // replacement 1e308 consists of hex digits throughout, so its length is what must get it
  // refused.
  const size_t token = wide.find_first_of("0123456789ABCDEFabcdef", first_line);
  wide.replace(token, 2, "1e308");
  std::string longer = text;
  // Repeats the first row, which makes 4608 + 16 = 4624 bytes; shorter has 4592. A wrong total
  // must be refused in both directions.
  longer.insert(first_line, text.substr(first_line, second_line - first_line));
  // The first element spells out std::pair because the list takes its type from it; the braced
  // elements after it are then converted to that type.
  for (const auto &[name, damaged] : {std::pair{"shorter.ucf", shorter}, {"wide.ucf", wide}, {"longer.ucf", longer}}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(kivtest::write_file(Path(name), damaged));
    boxes.ExpectBox("Incompatible file error", plat::IDOK);
    const size_t before = JournalMark();
    files.OpenFrom(Path(name));
    EXPECT_TRUE(boxes.AllExpectedShown());
    for (const Command &c : Commands(before))
      EXPECT_TRUE(c.wrapper == 0x22 ? c.code < 128 || c.code == 129 : c.code == 0x05 || c.code == 0x61)
          << "sent " << c.wrapper << " " << c.code;
    EXPECT_EQ(GroupStream(), stream);
    EXPECT_EQ(LunMap(), map);
  }
}

// An older controller whose two logical drives share their disks, each at
// extents of its own: saved, emptied and opened again, it holds the same
// two drives at the same extents.
class SharedDisks : public ConfigFiles {
protected:
  std::string ScenarioPath() override {
    nlohmann::json scenario = nlohmann::json::parse(ReadFile(ConfigFilesScenario()));
    // Drive 1 starts at 1048576, which equals drive 0's member_blocks, so its extents follow drive
    // 0's on the same three disks. In these braces nlohmann makes an object of pairs that begin
    // with a string, while member pairs such as {0, 1} stay arrays.
    for (auto &c : scenario["controllers"])
      if (c["id"] == "fam2")
        c["configuration"]["logical_drives"] = nlohmann::json::array(
            {{{"number", 0}, {"raid", 5}, {"members", {{0, 0}, {0, 1}, {0, 2}}}, {"member_blocks", 1048576}},
             {{"number", 1}, {"raid", 5}, {"members", {{0, 0}, {0, 1}, {0, 2}}}, {"member_start", 1048576},
              {"member_blocks", 524288}}});
    const std::string path = Path("shared-disks.json");
    // The temporary stream is destroyed at the end of this statement, so the file is flushed and
    // closed before its path is handed back.
    std::ofstream(path) << scenario.dump(2);
    return path;
  }
  // The simulated controller's logical drives: number, members, blocks.
  nlohmann::json Drives() {
    // Asks the simulator directly instead of going through the client, so a mistake the client
    // made alike in saving and in reading back could not hide itself.
    const auto line = kivtest::unix_request_line(dir.file("sim.sock"), R"({"cmd": "status"})");
    const nlohmann::json status = nlohmann::json::parse(line.value_or(""), nullptr, false);
    nlohmann::json drives = nlohmann::json::array();
    for (const auto &unit : status.value("units", nlohmann::json::array()))
      if (unit["id"] == "fam2")
        for (const auto &d : unit["logical_drives"])
          drives.push_back({d["number"], d["raid"], d["members"], d["blocks"]});
    return drives;
  }
};

TEST_F(SharedDisks, AnOlderControllersFileBringsBothDrivesBack) {
  Select("fam2");
  const std::vector<uint8_t> image = Image(4468);
  const nlohmann::json drives = Drives();
  // Fails early if the changed scenario did not take effect, since with a single drive the test
  // would say nothing about shared disks.
  ASSERT_EQ(drives.size(), 2u) << drives.dump();
  const std::string path = Path("shared.ucf");
  files.SaveTo(path);
  std::string said;
  for (const char *number : {"0", "1"}) ASSERT_EQ(SimCtl({"delete-ld", "fam2", number}, &said), 0) << said;
  ASSERT_EQ(Drives().size(), 0u) << "emptied";
  boxes.ExpectBox(kResetBox, plat::IDOK);
  files.OpenFrom(path);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  // The simulator's own list is compared as well as the image, so both views must agree with what
  // was there before the drives were deleted.
  EXPECT_EQ(Drives(), drives);
  EXPECT_EQ(Image(4468), image);
}

} // namespace
} // namespace filestest
