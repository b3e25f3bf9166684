// The assisted pages' rules: which radios a page leaves enabled, what the
// RAID level page fixes, the Logical Drives page's limits and its two
// capacity boxes.
#include <gtest/gtest.h>

#include "clients/san/engine/assist_rules.h"

namespace {

using namespace san;

// Only a new configuration looks at the drive count: fault tolerance needs at least two drives and
// a hot spare at least three, so two drives give true and false. Adding leaves the spare off even
// with five drives, and expanding keeps fault tolerance on even with one.
TEST(AssistRules, FaultTolerancePairsFollowTheModeAndTheDrives) {
  struct Case {
    int mode, drives;
    bool fault, spare;
  } cases[] = {
      {kWizardAssistedNew, 5, true, true},   {kWizardAssistedNew, 3, true, true},
      {kWizardAssistedNew, 2, true, false},  {kWizardAssistedNew, 1, false, false},
      {kWizardAssistedAdd, 5, true, false},  {kWizardAssistedExpand, 1, true, false},
  };
  for (const Case &c : cases) {
    // The rows share the same expectations, so the trace is what tells which mode and drive count
    // failed.
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.drives);
    const FaultTolEnables e = FaultTolOnActivation(c.mode, c.drives);
    EXPECT_EQ(e.fault_tolerance, c.fault);
    EXPECT_EQ(e.hot_spare, c.spare);
  }
}

TEST(AssistRules, TheRaidLevelIsFixedWhereTheDrivesLeaveNoChoice) {
  struct Case {
    int mode, drives, fault, spare, answer;
    // What the page shows, which may differ from the stored answer: in the first row kAnswerFirst
    // goes in and kAnswerSecond is shown with the radios disabled. Where the radios stay enabled,
    // the stored answer comes back unchanged.
    int shown;
    bool enabled;
    const char *first_choice;
  } cases[] = {
      // A spare leaves two of three drives; two drives can only mirror.
      {kWizardAssistedNew, 3, kAnswerFirst, kAnswerFirst, kAnswerFirst, kAnswerSecond, false, "Parity"},
      {kWizardAssistedNew, 2, kAnswerFirst, kAnswerSecond, kAnswerFirst, kAnswerSecond, false, "Parity"},
      {kWizardAssistedNew, 4, kAnswerFirst, kAnswerFirst, kAnswerFirst, kAnswerFirst, true, "Parity"},
      // No fault tolerance: JBOD for one drive, RAID 0 when adding or expanding.
      {kWizardAssistedNew, 1, kAnswerSecond, kAnswerSecond, kAnswerFirst, kAnswerSecond, false, "Data striping"},
      {kWizardAssistedNew, 4, kAnswerSecond, kAnswerSecond, kAnswerSecond, kAnswerSecond, true, "Data striping"},
      {kWizardAssistedAdd, 4, kAnswerSecond, kAnswerSecond, kAnswerSecond, kAnswerFirst, false, "Data striping"},
      {kWizardAssistedExpand, 2, kAnswerFirst, kAnswerFirst, kAnswerFirst, kAnswerFirst, true, "Parity"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.drives << " " << c.fault << c.spare);
    AssistAnswers a;
    a.unconfigured = c.drives;
    a.fault_tolerance = c.fault;
    a.hot_spare = c.spare;
    a.raid_choice = c.answer;
    const RaidLevelView v = RaidLevelOnActivation(c.mode, a);
    EXPECT_EQ(v.answer, c.shown);
    EXPECT_EQ(v.enabled, c.enabled);
    // rfind from position 0 can match only at the start, so this is a prefix test; the table need
    // not repeat the RAID numbers that follow in the text.
    EXPECT_EQ(v.texts[2].rfind(c.first_choice, 0), 0u) << v.texts[2];
  }
}

TEST(AssistRules, CountLimitsAndTheCapacityBoxes) {
  // Six of the controller's eight logical drives are taken, which leaves 8 - 6 = 2 to add.
  const CountLimits add = LogicalDriveLimits(kWizardAssistedAdd, 8, 6, 4);
  EXPECT_EQ(add.low, 1);
  EXPECT_EQ(add.high, 2) << "3 is refused";
  EXPECT_EQ(CountRangeMessage(add), "Please enter an integer between 1 and 2.");
  const CountLimits expand = LogicalDriveLimits(kWizardAssistedExpand, 32, 3, 4);
  EXPECT_EQ(expand.low, 0);
  EXPECT_EQ(expand.high, 1);
  // The last argument caps a new configuration: with 1 the limit drops from 32 to 1, while with 5
  // the full 32 stands.
  const CountLimits one = LogicalDriveLimits(kWizardAssistedNew, 32, 0, 1);
  EXPECT_EQ(one.high, 1);
  EXPECT_EQ(LogicalDriveLimits(kWizardAssistedNew, 32, 0, 5).high, 32);

  AssistAnswers a;
  a.available_mb = 1000;
  a.percent = 40;
  a.chosen_mb = 400;
  // Refused text gives back the stored pair, 40 percent and 400 MB. The same answers serve each
  // round, so a refusal that altered them would show up here too.
  for (const char *refused : {"150", "abc", "", "-5", "5x"}) {
    const CapacityBoxes boxes = PercentTyped(a, refused);
    EXPECT_EQ(boxes.percent, "40") << refused;
    EXPECT_EQ(boxes.mb, "400") << refused;
  }
  // Accepted text updates the answers as well as the boxes: 75 percent of 1000 is 750, and that
  // becomes the value the refused 1001 falls back to.
  CapacityBoxes boxes = PercentTyped(a, "75");
  EXPECT_EQ(boxes.mb, "750");
  EXPECT_EQ(a.chosen_mb, 750u);
  boxes = MegabytesTyped(a, "1001");
  EXPECT_EQ(boxes.mb, "750") << "above the available capacity";
  boxes = MegabytesTyped(a, "250");
  EXPECT_EQ(boxes.percent, "25");
  EXPECT_EQ(a.percent, 25);

  // Nothing available: only 0 passes, and the percent shows 0.
  AssistAnswers empty;
  // Starting from 100 shows that the 0 expected below is set by the call and not left over.
  empty.percent = 100;
  boxes = MegabytesTyped(empty, "0");
  EXPECT_EQ(boxes.percent, "0");
  boxes = MegabytesTyped(empty, "5");
  EXPECT_EQ(boxes.mb, "0");
}

} // namespace
