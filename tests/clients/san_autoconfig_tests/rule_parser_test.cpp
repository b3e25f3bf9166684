// The rule language: rule texts to group records or to the error, with
// where parsing stopped; the checks against the controller's limits; and
// the error texts.
#include "tests/clients/san_autoconfig_tests/autoconfig_fixture.h"

namespace {

using autotest::AutoConfigTest;
using autotest::DescribeGroups;
using namespace san;

// One rule text with its outcome. A null groups text on a rule that parses means that the groups
// are not compared.
struct ParseCase {
  const char *rule;
  bool span;
  int error;          // 0: parses
  const char *groups; // the groups parsed (error 0), or the value offset
};

class RuleParserTest : public AutoConfigTest {};

// A "*" before the ";" repeats the logical drive on the same disks, one after it repeats the whole
// group or block on further disks, and one joined to the drive count gives the spans.
TEST_F(RuleParserTest, RuleTextsGiveTheirGroupsOrTheirError) {
  // The offset shows how far parsing got. An unknown RAID level or a bad size stops at the white
  // space before the item, a bad cache policy or stripe size at the item itself. In "3+1 R6 WT
  // 16KB ;" that is 3, in "3+1 R5 WX 16KB ;" it is 7. A multiplier without a usable number stops
  // right behind the "*", one out of range behind its digits: "*x" gives 16 where "*1" gives 17.
  const ParseCase cases[] = {
      {"7+1 R5 WT 16KB ; *2 ; 1S ;", false, 0, "8:R5 WT 16 ; 8:R5 WT 16 ; 1S"},
      {"1 JBOD WB 64KB ;", false, 0, "1:JBOD WB 64"},
      {"\t3 100MB R0+1 WB 8KB ; 200MB R1 WT 32KB ;", false, 0, "3:100MB R0+1 WB 8,200MB R1 WT 32"},
      // Without its ";" a logical drive is defined again by the next.
      {"3 R0 WB 8KB R5 WT 32KB ;", false, 0, "3:R5 WT 32"},
      {"2+1 R5 WT 16KB *3 ;", false, 0, "3:R5 WT 16,R5 WT 16,R5 WT 16"},
      {"4 R0 WT 16KB ; 2 R1 WB 16KB ; 2S ;", false, 0, "4:R0 WT 16 ; 2:R1 WB 16 ; 2S"},
      // A span multiplier needs spanning; a group multiplier does not.
      {"2+1*2 R5 WT 16KB ;", true, 0, "3*2:R5 WT 16"},
      {"2+1*2 R5 WT 16KB ;", false, kAutoSpanningDisabled, "5"},
      {"2+1*5 R5 WT 16KB ;", true, kAutoMultiplierRange, "5"},
      {"2+1* R5 WT 16KB ;", true, kAutoMultiplierSyntax, "4"},
      // A block, and a block repeated: every copy opens a block of its own.
      {"G( 3 R5 WT 16KB ; 2 R1 WT 16KB ; ); G( 1S ; );", false, 0, "G3:R5 WT 16 ; 2:R1 WT 16 ; G1S"},
      {"G( 3 R5 WT 16KB ; 2 R1 WT 16KB ; ); *2 ; 1S ;", false, kAutoMissingGroupStart, "40"},
      {"G( 3 R5 WT 16KB ; 2 R1 WT 16KB ; ); *2 ; G( 1S ; );", false, 0,
       "G3:R5 WT 16 ; 2:R1 WT 16 ; G3:R5 WT 16 ; 2:R1 WT 16 ; G1S"},
      {"3 R5 WT 16KB ; G( 2 R1 WT 16KB ; );", false, kAutoMixedGrouping, "17"},
      {"G( 3 R5 WT 16KB ;", false, 0, "G3:R5 WT 16"},
      {"G( 3 R5 WT 16KB ; ;", false, kAutoMissingGroupEnd, "17"},
      {"G( 3 R5 WT 16KB ; ) 1S ;", false, kAutoMissingTerminator, "19"},
      // Where a rule breaks.
      {"3+1 R5 WT 16KB ", false, kAutoMissingTerminator, "15"},
      {"3+1 R5 WT 16KB", false, kAutoMissingWhiteSpace, "14"},
      {"3+1 R5 WT16KB ;", false, kAutoMissingWhiteSpace, "9"},
      {"3+1 R5; WT 16KB ;", false, kAutoMissingWhiteSpace, "6"},
      {"3+1 R6 WT 16KB ;", false, kAutoUnknownRaidLevel, "3"},
      {"3+1 R5 WX 16KB ;", false, kAutoUnknownCachePolicy, "7"},
      {"3+1 R5 WT 16 KB ;", false, kAutoStripeSyntax, "10"},
      {"3+1 100 R5 WT 16KB ;", false, kAutoSizeSyntax, "3"},
      {"R5 WT 16KB ;", false, kAutoMissingDriveCount, "0"},
      {"2 R1 WT 16KB ; *1 ;", false, kAutoMultiplierRange, "17"},
      {"2 R1 WT 16KB ; *x ;", false, kAutoMultiplierSyntax, "16"},
      {"2 R1 WT 16KB ; *2 1S ;", false, kAutoMissingTerminator, "17"},
      {"1S", false, kAutoMissingTerminator, "2"},
      // Eight logical drives per group, whichever way the ninth comes.
      {"3 R5 WT 16KB *8 ;", false, 0, "3:R5 WT 16,R5 WT 16,R5 WT 16,R5 WT 16,R5 WT 16,R5 WT 16,R5 WT 16,R5 WT 16"},
      {"3 R5 WT 16KB *9 ;", false, kAutoTooManyLogicalDrives, "15"},
      {"3 R5 WT 16KB *4 ; R0 WT 16KB *4 ; R0 WT 16KB ;", false, kAutoTooManyLogicalDrives, "33"},
      {"3 R5 WT 16KB ; R5 WT 16KB ; R5 WT 16KB ; R5 WT 16KB ; R5 WT 16KB ; R5 WT 16KB ; R5 WT 16KB ; "
       "R5 WT 16KB ; R5 WT 16KB ;",
       false, kAutoTooManyLogicalDrives, "105"},
      // Numbers past 32 bits are the syntax error of their item.
      {"4294967301 R0 WT 16KB ;", false, kAutoMissingDriveCount, "0"},
      {"2+4294967295 R0 WT 16KB ;", false, kAutoMissingDriveCount, "12"},
      {"2 R0 WT 4294967312KB ;", false, kAutoStripeSyntax, "8"},
      {"2 4294967396MB R0 WT 16KB ;", false, kAutoSizeSyntax, "1"},
      {"2 R0 WT 16KB *4294967298 ;", false, kAutoMultiplierSyntax, "14"},
      // 64 groups at most, however they come.
      {"1 JBOD WT 16KB ; *64 ;", false, 0, nullptr},
      {"1 JBOD WT 16KB ; *65 ;", false, kAutoTooManyGroupsDefined, "20"},
      {"1 JBOD WT 16KB ; *64 ; 1S ;", false, kAutoTooManyGroups, "22"},
      {"G( 1 JBOD WT 16KB ; 1 JBOD WT 16KB ; ); *32 ;", false, 0, nullptr},
      {"G( 1 JBOD WT 16KB ; 1 JBOD WT 16KB ; ); *33 ;", false, kAutoTooManyGroupsDefined, "43"},
  };
  for (const ParseCase &c : cases) {
    SCOPED_TRACE(c.rule);
    // A new configurator for each case, so that no groups, error or offset carry over from the one
    // before.
    CAutoConfigurator configurator = Make(64, c.span);
    configurator.RuleText() = c.rule;
    EXPECT_EQ(configurator.ParseRule(), c.error == 0);
    EXPECT_EQ(configurator.ErrorCode(), c.error);
    if (c.error != 0) {
      // For a failing rule the groups field holds the offset as text.
      EXPECT_EQ(std::to_string(configurator.ValueOffset()), c.groups);
    } else if (c.groups) {
      EXPECT_EQ(DescribeGroups(configurator), c.groups);
    }
  }
}

// The table above leaves the contents of the 64-group rules unchecked; here every slot is looked
// at, the last one included.
TEST_F(RuleParserTest, MultipliersFillEveryGroupUpToTheLast) {
  CAutoConfigurator groups = Make();
  groups.RuleText() = "1 JBOD WT 16KB ; *64 ;";
  ASSERT_TRUE(groups.ParseRule());
  for (const AutoGroupRule &group : groups.Groups()) EXPECT_EQ(group.kind, kAutoArrayGroup);

  CAutoConfigurator blocks = Make();
  blocks.RuleText() = "G( 1 JBOD WT 16KB ; 2 R1 WB 8KB ; ); *32 ;";
  ASSERT_TRUE(blocks.ParseRule());
  for (size_t g = 0; g < kAutoGroupCount; ++g) {
    // The block holds two groups, so 32 copies fill the 64 slots in pairs: even slots have the
    // one-disk group, odd slots the two-disk group.
    EXPECT_EQ(blocks.Groups()[g].drive_count, g % 2 ? 2u : 1u);
    // Each copy marks its own first group as the start of a block, not just the first copy.
    EXPECT_EQ(blocks.Groups()[g].group_start, g % 2 ? 0 : 1);
  }
}

// A rule that parses, the limits it is held to and the outcome of the check.
struct CheckCase {
  const char *rule;
  // The most drives one disk array may have, set in the engine's limits before the check.
  int max_array_drives;
  // The number of usable disks the configurator is told it has.
  uint32_t available;
  int error;
  uint64_t argument1, argument2; // as the error text shows them
};

TEST_F(RuleParserTest, ChecksHoldTheRuleToTheController) {
  // The first rule uses 3 + 2 + 1 + 2 = 8 disks, exactly what is there. Among the sizes, 7 MB is
  // too small and 2097151 MB is the largest tested that passes; one more would be 2097152 * 2048 =
  // 2^32 blocks. With 15 disks the text says 16 and not 17, since counting stops at the group that
  // goes over, before the spare is added. Nine one-disk groups have enough disks but make too many
  // logical drives.
  const CheckCase cases[] = {
      {"2+1 R5 WT 16KB ; 2 R1 WB 8KB ; 1 JBOD WT 64KB ; 2 R0+1 WT 32KB ;", 8, 8, 0, 0, 0},
      {"2+1 R1 WT 16KB ;", 8, 8, kAutoIllegalRaidLevel, 3, 0},
      {"2 R5 WT 16KB ;", 8, 8, kAutoIllegalRaidLevel, 2, 0},
      {"2 JBOD WT 16KB ;", 8, 8, kAutoIllegalRaidLevel, 2, 0},
      {"1 R0 WT 16KB ;", 8, 8, kAutoIllegalRaidLevel, 1, 0},
      {"2 R0 WT 16KB ; 3 R3 WT 16KB ; 2 R0 WT 12KB ;", 8, 8, kAutoIllegalStripeSize, 12, 2},
      {"2 7MB R0 WT 16KB ;", 8, 8, kAutoIllegalSize, 7, 0},
      {"2 2097152MB R0 WT 16KB ;", 8, 8, kAutoIllegalSize, 2097152, 0},
      {"2 2097151MB R0 WT 16KB ;", 8, 8, 0, 0, 0},
      // The drives of one disk array stay within the controller's limit.
      {"16 R5 WT 16KB ;", 16, 16, 0, 0, 0},
      {"17 R5 WT 16KB ;", 16, 17, kAutoIllegalRaidLevel, 17, 0},
      {"8 R5 WT 16KB ;", 8, 8, 0, 0, 0},
      {"9 R5 WT 16KB ;", 8, 9, kAutoIllegalRaidLevel, 9, 0},
      {"4294967295 R5 WT 16KB ;", 8, 64, kAutoIllegalRaidLevel, 4294967295u, 0},
      {"7+1 R5 WT 16KB ; *2 ; 1S ;", 8, 15, kAutoTooManyDisks, 16, 0},
      {"1 JBOD WT 16KB ; *9 ;", 8, 9, kAutoTooManyLogicalDisks, 9, 0},
  };
  for (const CheckCase &c : cases) {
    SCOPED_TRACE(c.rule);
    // Only the array limit changes, the other limits keep their values. The engine is shared by
    // the cases, so each one sets the limit again.
    EngineLimits limits = engine->Limits();
    limits.max_array_drives = c.max_array_drives;
    engine->SetEngineLimits(limits);
    CAutoConfigurator configurator = Make(c.available);
    configurator.RuleText() = c.rule;
    // The parser has to accept all of these, so a refusal comes from the check alone. 4294967295
    // drives still fit 32 bits and pass the parser.
    ASSERT_TRUE(configurator.ParseRule());
    EXPECT_EQ(configurator.CheckRules(), c.error == 0);
    EXPECT_EQ(configurator.ErrorCode(), c.error);
    // A rule that passes has no error text to look into.
    if (c.error == 0) continue;
    const std::string text = configurator.GetErrorText();
    EXPECT_NE(text.find(std::to_string(c.argument1)), std::string::npos) << text;
  }
}

TEST_F(RuleParserTest, ChecksNumberTheLogicalDrivesInRuleOrder) {
  // The repeated drive shares its three disks with the first, so the rule needs 3 + 2 + 2 = 7
  // disks and not 10.
  CAutoConfigurator configurator = Make(7);
  configurator.RuleText() = "2+1 R5 WT 16KB *2 ; 2 R1 WT 16KB ; 2 R0 WT 16KB ;";
  ASSERT_TRUE(configurator.ParseRule());
  ASSERT_TRUE(configurator.CheckRules());
  const auto &groups = configurator.Groups();
  // Numbers run on across the groups. The first group has drives 0 and 1, so the second group
  // starts at 2.
  EXPECT_EQ(groups[0].drives[0].number, 0);
  EXPECT_EQ(groups[0].drives[1].number, 1);
  EXPECT_EQ(groups[1].drives[0].number, 2);
  EXPECT_EQ(groups[2].drives[0].number, 3);
  EXPECT_EQ(groups[0].logical_drive_count, 2u);
}

TEST_F(RuleParserTest, ErrorTextsNameTheirDetailsAndTheFile) {
  // The file name ends each text, even though these configurators get their rule directly and read
  // no file.
  const std::string file = "\nFile Name " + dir.file("autoconfig.dat");
  CAutoConfigurator parse = Make();
  parse.RuleText() = "3+1 R5 WT16KB ;";
  ASSERT_FALSE(parse.ParseRule());
  // The order is message, details, error code, file. The disk key is 0 because no rule was chosen
  // by disk count, and offset 9 is the "1" that follows WT without a space.
  EXPECT_EQ(parse.GetErrorText(), "Missing white space\nDisk Key 0\nValue Offset 9\nError code 15" + file);

  CAutoConfigurator span = Make();
  span.RuleText() = "2+1*2 R5 WT 16KB ;";
  ASSERT_FALSE(span.ParseRule());
  EXPECT_EQ(span.GetErrorText(), "Spanning is disabled.\nSee 'ENABLE_SYSTEM_DRIVE_SPAN' in .ini file\nDisk Key 0\n"
                                 "Value Offset 5\nError code 27" + file);

  CAutoConfigurator check = Make(9);
  check.RuleText() = "2 R0 WT 16KB ; 2+1 R1 WT 16KB ;";
  ASSERT_TRUE(check.ParseRule());
  ASSERT_FALSE(check.CheckRules());
  // The logical drive is counted from 0, so 1 is the second one, whose 2+1 drives do not suit RAID
  // 1.
  EXPECT_EQ(check.GetErrorText(), "Illegal RAID level for number of physical drives in Logical Drive.\n"
                                  "Number of physical drives 3\nLogical Drive 1\nError code 24" + file);

  CAutoConfigurator disks = Make(15);
  disks.RuleText() = "7+1 R5 WT 16KB ; *2 ;";
  ASSERT_TRUE(disks.ParseRule());
  ASSERT_FALSE(disks.CheckRules());
  EXPECT_EQ(disks.GetErrorText(), "Too many disks requested\nAvailable 15\nRequested 16\nError code 21" + file);

  CAutoConfigurator none = Make();
  // Without an error there are no detail lines, only the fallback message and code 0.
  EXPECT_EQ(none.GetErrorText(), "unknown error\nError code 0" + file);
}

} // namespace
