// The ".kcf" reader on the simulated host's pci0 in shared mode: what it
// accepts beyond the writer's form, each way a file is invalid (the
// grammar, the limits, undefined members, sizes), and a mutation run.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "clients/host/files/kcf_file.h"
#include "tests/clients/host_config_tests/sim_editor_fixture.h"

namespace hostconfig {
namespace {

// Swaps only the first occurrence. If the search text is missing, it records a failure and returns
// the text unchanged, so a changed golden file shows up here and not just as an odd read result.
std::string Replaced(std::string text, const std::string &from, const std::string &to) {
  const size_t at = text.find(from);
  // EXPECT and not ASSERT, since gtest's ASSERT macros need a function that returns void.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// n more physical-device entries of 0:0 numbered from first, in one group.
std::string ManyDevices(int first, int n) {
  // Each line gets its own number but the same address: ManyDevices(100, 251) gives numbers 100 to
  // 350, clear of the golden file's own, and with its 6 devices makes 257.
  std::string lines;
  for (int i = 0; i < n; ++i)
    lines += "\tPhysicalDevice" + std::to_string(first + i) +
             " = Channel=0, Target=0, Size=1MB, State=Online, TransferSpeed=ASYNC, TransferWidth=8Bit, MaxTag=0;\n";
  return lines;
}

// Each test damages or extends a copy of the golden text, passes it to Read, and then looks at the
// return value and at what file.Tables() holds.
class KcfReader : public SimEditor {
protected:
  int Read(const std::string &text) { return file.ReadConfigurationFile(text); }

  CConfigEditor displayed{surroundings};
  KcfFile file{KcfSurroundings{surroundings, &displayed, &editor}};
  const std::string golden = Golden("pci0-shared.kcf");
  // Anchor for adding lines inside the last group: text put before it still comes ahead of that
  // group's EndGroup. The odd line end, CR LF CR, is the golden file's own and must match exactly.
  const std::string group_end = " EndGroup\r\n\r BeginControllerParameter";
};

TEST_F(KcfReader, AcceptsWhatTheWriterMayHaveMeant) {
  ASSERT_EQ(Read(golden), 0);
  EXPECT_EQ(file.Tables().physical_count, 6u);
  EXPECT_EQ(connection.m_LogicalDriveCount, 2u);
  EXPECT_EQ(file.Tables().parameters[6], 5) << "CacheLineSize = 8KB";
  EXPECT_EQ(file.Tables().parameters[73], 5) << "DlyBtwnIterations = 20";

  // Dropping every CR turns the golden file's CR LF CR ends into a single LF.
  std::string bare;
  for (char c : golden)
    if (c != '\r') bare += c;
  EXPECT_EQ(Read(bare), 0) << "bare LF line ends";

  // Every state word the writer writes, read as the state a restore gives
  // the drive: a member, or no device of the configuration.
  const struct {
    const char *word;
    uint32_t state;
  } kWords[] = {{"Online", 1},  {"Offline", 8},        {"Critical", 1},    {"Rebuilding", 1},
                {"Unknown", 1}, {"Rebuild Failed", 1}, {"Unconfigured", 0}};
  for (const auto &[word, state] : kWords) {
    SCOPED_TRACE(word);
    // The searched text holds no channel. It works because its first occurrence is the entry at
    // 0:1, the one looked up below.
    ASSERT_EQ(Read(Replaced(golden, "Target=1, Size=34732MB, State=Online",
                            std::string("Target=1, Size=34732MB, State=") + word)),
              0);
    const KcfTables &t = file.Tables();
    // Only the first physical_count entries are searched; the table behind them is larger than
    // what the file filled.
    const auto entry = std::find_if(t.physical.begin(), t.physical.begin() + t.physical_count,
                                    [](const KcfPhysicalEntry &e) { return e.channel == 0 && e.target == 1; });
    // Must be fatal, because the next line dereferences the entry.
    ASSERT_NE(entry, t.physical.begin() + t.physical_count);
    EXPECT_EQ(entry->state, state);
  }
  // "Rebuild" is the start of two accepted words, so this shows that a state word has to match in
  // full.
  EXPECT_NE(Read(Replaced(golden, "Target=1, Size=34732MB, State=Online", "Target=1, Size=34732MB, State=Rebuild")),
            0);

  // Puts a second EndGroup after the group is already closed, then a comment line, an empty group
  // in mixed case, and two parameters ahead of the golden ones.
  const std::string extra = Replaced(golden, " BeginControllerParameter\r\n\r",
                                     " EndGroup\r\n# a comment\r\n beginGROUP\r\n endgroup\r\n"
                                     " BeginControllerParameter\r\n\tDiskStartupMode = PowerupSpin;\r\n"
                                     "\tInitialDelay = 9S;\r\n\tSomething else\r\n");
  EXPECT_EQ(Read(Replaced(extra, "\tSomething else\r\n", "")), 0);
  EXPECT_EQ(file.Tables().parameters[8], 2) << "DiskStartupMode stores 2 whatever the word";
  EXPECT_EQ(file.Tables().parameters[11], 5) << "InitialDelay stores 5 whatever the number";
}

TEST_F(KcfReader, RejectsWhatItCannotTrust) {
  struct Case {
    const char *why;
    std::string text;
  };
  // Cuts from the last bare End line on. EndGroup does not match, as the line end must follow End
  // directly.
  std::string no_end = golden.substr(0, golden.rfind("End\r\n\r"));
  std::string hex_bytes;
  // 40 values to a line keep each full line at 79 characters, so the line length limit plays no
  // part in this case.
  for (int i = 0; i < 3785; ++i) hex_bytes += (i % 40 == 39) ? "1\n" : "1 ";
  std::string spans;
  for (int i = 0; i < 17; ++i)
    spans += "\tIntermediateDevice" + std::to_string(i) +
             " = StripeSize=64KB, Raid=0, WriteThrough=1, Size=1MB, (PhysicalDevice1, StartAddress=0MB, Size=1MB);\n";
  std::string members;
  // Each member brings its own leading comma, so the string can follow the Size field directly.
  for (int i = 0; i < 17; ++i) members += ", (PhysicalDevice1, StartAddress=0MB, Size=1MB)";
  // Each case starts from the accepted golden text. A search text ending in " =" hits the line
  // that defines a device, one starting with "(" a member reference. 2097152 MB x 2048 blocks is
  // 2^32, one more than 32 bits hold. The RAID 5 case also shrinks the drive to 1 MB, so that its
  // size still fits the one member left.
  const Case cases[] = {
      {"no End", no_end},
      {"a line of 256 characters", Replaced(golden, "Begin\r", "Begin\r#" + std::string(260, 'x') + "\r")},
      {"an unknown state", Replaced(golden, "State=HotSpare", "State=Sleeping")},
      {"a number used twice", Replaced(golden, "PhysicalDevice2 =", "PhysicalDevice1 =")},
      {"no device at the address", Replaced(golden, "Channel=0, Target=4", "Channel=0, Target=9")},
      {"a channel outside the geometry", Replaced(golden, "Channel=0, Target=4", "Channel=7, Target=4")},
      {"a target outside the geometry", Replaced(golden, "Channel=0, Target=4", "Channel=0, Target=200")},
      {"a rate of the file without version", Replaced(golden, "AutomaticRebuildRate", "BackgroundTaskRate")},
      {"an unknown key", Replaced(golden, "OEMCode", "OEMCodes")},
      {"a logical number of 32", Replaced(golden, "LogicalDevice1 =", "LogicalDevice32 =")},
      {"a logical number used twice", Replaced(golden, "LogicalDevice1 =", "LogicalDevice0 =")},
      {"an undefined member", Replaced(golden, "(PhysicalDevice5,", "(PhysicalDevice9,")},
      {"a size past 32 bits of blocks", Replaced(golden, "Size=34732MB, BIOSGeometry=2GB", "Size=2097152MB, BIOSGeometry=2GB")},
      {"RAID 5 on one member",
       Replaced(Replaced(golden, "Size=34732MB/71132960Blocks),\r\n\r\t\t(PhysicalDevice2, StartAddress=0MB/0Blocks, "
                                 "Size=34732MB/71132960Blocks),\r\n\r\t\t(PhysicalDevice3, StartAddress=0MB/0Blocks, "
                                 "Size=34732MB/71132960Blocks);",
                         "Size=34732MB/71132960Blocks);"),
                "Size=69465MB", "Size=1MB")},
      {"mixed member kinds",
       Replaced(golden, "(PhysicalDevice5, StartAddress=0MB/0Blocks, Size=34732MB/71132960Blocks);",
                "(IntermediateDevice0, StartAddress=0MB, Size=1MB);")},
      {"257 physical devices", Replaced(golden, group_end, ManyDevices(100, 251) + group_end)},
      {"17 intermediate devices", Replaced(golden, group_end, spans + group_end)},
      {"17 members of one intermediate device",
       Replaced(golden, group_end,
                "\tIntermediateDevice0 = StripeSize=64KB, Raid=1, WriteThrough=1, Size=1MB" + members + ";\n" +
                    group_end)},
      {"hexadecimal bytes past the image", Replaced(golden, "End\r\n\r", " BeginHexConfig\n" + hex_bytes + " EndHexConfig\nEnd\n")},
      {"a KCFVERSION below 2.00", Replaced(golden, "KCFVERSION=2.00;", "KCFVERSION=1.99;")},
  };
  // EXPECT lets the remaining cases run after one fails, and the reason text tells which it was.
  for (const Case &c : cases) EXPECT_EQ(Read(c.text), -1) << c.why;
  // A drive has one entry: a second at its slot, under another number, is
  // refused (so the table of 256 entries holds at most the present drives).
  EXPECT_EQ(Read(ManyDevices(0, 1).insert(0, "KCFVERSION=2.00;\nBegin\n BeginGroup\n") + " EndGroup\nEnd\n"), 0);
  // Differs from the text just accepted only by the second entry, so the refusal comes from that
  // entry.
  EXPECT_EQ(Read(ManyDevices(0, 2).insert(0, "KCFVERSION=2.00;\nBegin\n BeginGroup\n") + " EndGroup\nEnd\n"), -1)
      << "two entries at 0:0";
}

TEST_F(KcfReader, LimitsOfGroupsLogicalDrivesAndSpares) {
  std::string groups = "KCFVERSION=2.00;\nBegin\n";
  // The groups are empty, so nothing but their number can be refused.
  for (int g = 0; g < 65; ++g) groups += " BeginGroup\n EndGroup\n";
  EXPECT_EQ(Read(groups + "End\n"), -1) << "65 groups";

  std::string spares = "KCFVERSION=2.00;\nBegin\n BeginGroup\n";
  for (int i = 0; i < 65; ++i)
    spares += "\tPhysicalDevice" + std::to_string(i) +
              " = Channel=1, Target=0, Size=1MB, State=HotSpare, TransferSpeed=ASYNC, TransferWidth=8Bit, MaxTag=0;\n";
  EXPECT_EQ(Read(spares + " EndGroup\nEnd\n"), -1) << "65 spares in a group, at one slot";

  std::string drives = "KCFVERSION=2.00;\nBegin\n BeginGroup\n" + ManyDevices(0, 1);
  // Numbers stay within 0 to 31, as 32 is refused by itself; the 33rd drive wraps to 0. Each takes
  // its own 1 MB, drive n starting at n MB, so no areas overlap.
  for (int n = 0; n < 33; ++n)
    drives += "\tLogicalDevice" + std::to_string(n % 32) +
              " = StripeSize=64KB, Raid=0, WriteThrough=1, Size=1MB, (PhysicalDevice0, StartAddress=" +
              std::to_string(n) + "MB, Size=1MB);\n";
  EXPECT_EQ(Read(drives + " EndGroup\nEnd\n"), -1) << "33 logical devices";
}

// Random damage to a valid file: every result is 0 or -1, and nothing
// reads outside its buffers (the sanitizer build runs this too).
TEST_F(KcfReader, DamagedFilesNeverBreakTheReader) {
  // The fixed seed repeats the same damage on each run of a build, so a failing round can be
  // reproduced.
  std::mt19937 random(37);
  for (int round = 0; round < 300; ++round) {
    std::string text = golden;
    // One to four edits. A cut at position 0 empties the text, and the check then stops the loop
    // before the modulo by size would divide by zero.
    for (int edits = 1 + int(random() % 4); edits > 0 && !text.empty(); --edits) {
      const size_t at = random() % text.size();
      switch (random() % 4) {
      case 0: text[at] = char(random() % 256); break;
      case 1: text.erase(at, 1 + random() % 8); break;
      // substr returns a copy, so inserting a piece of the text into itself is well defined.
      // Repeated pieces can produce duplicate entries and broken nesting.
      case 2: text.insert(at, text.substr(random() % text.size(), 1 + random() % 40)); break;
      default: text.resize(at); break;
      }
    }
    const int result = Read(text);
    // Both results are allowed, since damage inside a comment or a number may leave a valid file.
    ASSERT_TRUE(result == 0 || result == -1) << result;
  }
}

} // namespace
} // namespace hostconfig
