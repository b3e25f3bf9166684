// The rules file: the defaults written and read back, the rule chosen for
// each number of disks, and what a broken file gives.
#include <sys/stat.h>

#include "clients/platform/profile.h"
#include "tests/clients/san_autoconfig_tests/autoconfig_fixture.h"

namespace {

using autotest::AutoConfigTest;
using namespace san;

// The tests work on the rules file in the test's own folder. No disks are collected: the number of
// usable disks is set by hand.
class RulesFileTest : public AutoConfigTest {
protected:
  std::string File() { return AutoConfigRulesPath(dir.path()); }
  void Write(const std::string &text) { ASSERT_TRUE(kivtest::write_file(File(), text)); }
  // ReadRules for so many usable disks.
  bool Read(CAutoConfigurator &configurator, uint32_t disks) {
    // ReadRules picks the key by this count, so it has to be set first.
    configurator.AvailableDisks() = disks;
    return configurator.ReadRules();
  }
};

// The largest key of the default rules not above disks.
int DefaultKeyFor(uint32_t disks) {
  // The default rules run from key 1 to 65 without these six. No two of them are adjacent, so one
  // step down always finds a rule: 26 gives 25, and 70 is first cut to 65.
  const std::vector<int> missing = {18, 26, 34, 42, 50, 58};
  int key = int(std::min<uint32_t>(disks, 65));
  while (std::find(missing.begin(), missing.end(), key) != missing.end()) --key;
  return key;
}

TEST_F(RulesFileTest, DefaultsAreWrittenAndEachDiskCountFindsItsRule) {
  CAutoConfigurator writer = Make();
  ASSERT_TRUE(writer.WriteDefaultRules()) << writer.GetErrorText();
  const std::vector<std::string> keys = plat::GetProfileKeys(File(), "AutoWizard");
  // Three flags, then 65 - 6 = 59 rules.
  ASSERT_EQ(keys.size(), 3u + 59u);
  EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 3),
            (std::vector<std::string>{"SparesBestFit", "LogDriveChannelBalanced", "LunMappingSequential"}));
  EXPECT_EQ(plat::GetProfileString(File(), "AutoWizard", "17", ""), "7+1 R5 WT 16KB ; *2 ; 1S ;");

  // Goes past 65 to show that larger counts stay with the last rule.
  for (uint32_t disks = 1; disks <= 70; ++disks) {
    SCOPED_TRACE(disks);
    CAutoConfigurator reader = Make();
    ASSERT_TRUE(Read(reader, disks)) << reader.GetErrorText();
    EXPECT_EQ(reader.DiskKey(), DefaultKeyFor(disks));
    EXPECT_EQ(reader.SparesBestFit(), 1);
    EXPECT_EQ(reader.LogDriveChannelBalanced(), 1);
    EXPECT_EQ(reader.LunMappingSequential(), 1);
  }

  // Every default rule holds at its own count on either kind of controller.
  for (int max_drives : {8, 16}) {
    EngineLimits limits = engine->Limits();
    limits.max_array_drives = max_drives;
    engine->SetEngineLimits(limits);
    // The first three keys are the flags, whose names std::stoul would throw on.
    for (const std::string &key : std::vector<std::string>(keys.begin() + 3, keys.end())) {
      SCOPED_TRACE(key);
      CAutoConfigurator reader = Make();
      // With as many disks as the key says, exactly this rule is chosen, and it has to make do
      // with that number.
      ASSERT_TRUE(Read(reader, uint32_t(std::stoul(key))));
      EXPECT_TRUE(reader.ParseRule() && reader.CheckRules()) << reader.GetErrorText();
    }
  }
}

TEST_F(RulesFileTest, EighteenDisksTakeTwoGroupsOfEightAndASpare) {
  CAutoConfigurator configurator = Make();
  ASSERT_TRUE(configurator.WriteDefaultRules());
  ASSERT_TRUE(Read(configurator, 18));
  EXPECT_EQ(configurator.DiskKey(), 17);
  ASSERT_TRUE(configurator.ParseRule());
  // The rule uses 8 + 8 + 1 = 17 disks, so one of the 18 stays outside it.
  EXPECT_EQ(autotest::DescribeGroups(configurator), "8:R5 WT 16 ; 8:R5 WT 16 ; 1S");
}

TEST_F(RulesFileTest, AReadOnlyFileIsNotWritten) {
  // The file has to exist before it can be made read-only.
  Write("[AutoWizard]\n");
  ASSERT_EQ(plat::SetFileReadOnly(File(), true), 0);
  CAutoConfigurator configurator = Make();
  EXPECT_FALSE(configurator.WriteDefaultRules());
  EXPECT_EQ(configurator.ErrorCode(), kAutoNotWriteable);
  // SparesBestFit is the first key written, so the error names it and nothing after it is tried.
  EXPECT_EQ(configurator.GetErrorText(),
            "File not writeable\nSection/Key = <AutoWizard/SparesBestFit>\nError code 4\nFile Name " + File());
  EXPECT_EQ(kivtest::read_file(File()), "[AutoWizard]\n");
}

// A file text, the number of disks and the error expected, with the section and key it is reported
// under.
struct BrokenFile {
  const char *text; // none: no file
  uint32_t disks;
  int error;
  const char *error_key;
};

TEST_F(RulesFileTest, BrokenFilesGiveTheirErrors) {
  const std::string flags = "[AutoWizard]\nSparesBestFit=TRUE\nLogDriveChannelBalanced=False\nLunMappingSequential=0\n";
  // An empty value counts as missing, and a flag has to be a known word or digit. 4294967300 is
  // 2^32 + 4: cut to 32 bits it would become 4 and match the four disks, so it must be dropped.
  // When no key fits, the error names the number of disks as the key.
  const BrokenFile cases[] = {
      {nullptr, 4, kAutoFileNotFound, ""},
      {"[AutoWizard]\nSparesBestFit=1\nLunMappingSequential=1\n4=2 R0 WT 16KB ;\n", 4, kAutoValueMissing,
       "AutoWizard/LogDriveChannelBalanced"},
      {"[AutoWizard]\nSparesBestFit=\nLogDriveChannelBalanced=1\nLunMappingSequential=1\n", 4, kAutoValueMissing,
       "AutoWizard/SparesBestFit"},
      {"[AutoWizard]\nSparesBestFit=1\nLogDriveChannelBalanced=yes\nLunMappingSequential=1\n", 4, kAutoFlagIllegal,
       "AutoWizard/LogDriveChannelBalanced"},
      {"[Other]\nSparesBestFit=1\n", 4, kAutoValueMissing, "AutoWizard/SparesBestFit"},
      // Only a key 0, keys above the disks and one past 32 bits.
      {"0=1 JBOD WT 16KB ;\n5=3+1 R5 WT 16KB ;\n4294967300=1 JBOD WT 16KB ;\n", 4, kAutoDiskKeyMissing,
       "AutoWizard/4"},
      {"3=\n", 4, kAutoValueMissing, "AutoWizard/3"},
  };
  for (const BrokenFile &c : cases) {
    SCOPED_TRACE(c.text ? c.text : "no file");
    // Removes the file of the case before, since the first case needs none at all. That there may
    // be nothing to remove does not matter.
    std::remove(File().c_str());
    // A text that starts with a section stands as it is; the others are bare rules and get the
    // section and valid flags in front.
    if (c.text) Write(std::string(c.text).find("[AutoWizard]") == 0 || std::string(c.text).find("[Other]") == 0
                          ? c.text
                          : flags + c.text);
    CAutoConfigurator configurator = Make();
    EXPECT_FALSE(Read(configurator, c.disks));
    EXPECT_EQ(configurator.ErrorCode(), c.error);
    EXPECT_EQ(configurator.ErrorKey(), c.error_key);
  }

  // Flags in any case; the largest key within the disks, keys that
  // overflow left aside.
  Write(flags + "2=2 R0 WT 16KB ;\n3=2 R1 WT 16KB ; 1S ;\n99999999999=1 JBOD WT 16KB ;\n");
  CAutoConfigurator configurator = Make();
  ASSERT_TRUE(Read(configurator, 4)) << configurator.GetErrorText();
  // Keys 2 and 3 are both within four disks, and the larger wins.
  EXPECT_EQ(configurator.DiskKey(), 3);
  EXPECT_EQ(configurator.RuleText(), "2 R1 WT 16KB ; 1S ;");
  EXPECT_EQ(configurator.SparesBestFit(), 1);
  EXPECT_EQ(configurator.LogDriveChannelBalanced(), 0);
  EXPECT_EQ(configurator.LunMappingSequential(), 0);

  CAutoConfigurator missing = Make();
  // The same file with one disk: its smallest key is 2, so no rule applies.
  missing.AvailableDisks() = 1;
  ASSERT_FALSE(missing.ReadRules());
  EXPECT_EQ(missing.GetErrorText(), "Disk Key missing\nNumber of disks = 1\nError code 6\nFile Name " + File());
}

} // namespace
