// The commit's decisions and the expansion proposal on engine fixtures:
// when the controller is reset, when write-back is asked, and the new
// logical drive an assisted or automatic expansion proposes.
#include <gtest/gtest.h>

#include <memory>

#include "clients/san/engine/capacity.h"
#include "clients/san/engine/commit_rules.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/engine/proposal.h"
#include "tests/clients/san_engine_tests/fake_port.h"

namespace {

using namespace san;

// Each row changes one input at a time, so a failure points at one rule. A stripe size asks for a
// reset only if it is nonzero, differs from the applied one and the mode is not automatic: 32 over
// 64 resets in an assisted run, while 0 over 64 does not.
TEST(CommitRules, TheResetFollowsTheStripeSizeTheTopologyAndTheFirmware) {
  struct Case {
    int mode;
    uint32_t chosen_kb, applied_kb;
    int topology;
    // Empty means the value was never read. The edit rows depend on it: with 0x30 read, topology 3
    // needs no reset and topology 1 does, but with nothing read topology 1 still resets.
    std::optional<uint8_t> current;
    bool wanted;
  } cases[] = {
      {kWizardAssistedNew, 64, 64, kTopologyUnchanged, 0x30, false},
      {kWizardAssistedNew, 32, 64, kTopologyUnchanged, 0x30, true},
      {kWizardNew, 32, 0, kTopologyUnchanged, std::nullopt, true},      // not learnt yet
      {kWizardAssistedNew, 0, 64, kTopologyUnchanged, std::nullopt, false},
      {kWizardAutoNew, 32, 64, kTopologyUnchanged, std::nullopt, false}, // the automatic stripe is the controller's
      {kWizardEdit, 64, 64, 3, 0x30, false},
      {kWizardEdit, 64, 64, 1, 0x30, true},
      {kWizardEdit, 64, 64, 1, std::nullopt, true}, // unread counts as changed
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.chosen_kb << "/" << c.applied_kb << " " << c.topology);
    EXPECT_EQ(ResetWanted(c.mode, c.chosen_kb, c.applied_kb, c.topology, c.current), c.wanted);
  }
  // 1810 and 1811 sit on either side of the limit when the flag is false; with the flag true, even
  // 1900 resets.
  EXPECT_TRUE(ResetAfterWrite(1810, false));
  EXPECT_FALSE(ResetAfterWrite(1811, false));
  EXPECT_TRUE(ResetAfterWrite(1900, true));
  EXPECT_TRUE(IsExpansionCommit(kWizardExpandDetails));
  EXPECT_FALSE(IsExpansionCommit(kWizardCapacityExpansion)) << "the Disk Arrays page sends that one itself";
}

TEST(CommitRules, WriteBackIsAskedForNewDrivesWithItOrAnySwitchedBox) {
  LogicalDriveTable planned{};
  // Drive 0 has defined at 0 and stands for a kept drive, drive 1 has it at 1 and is new. Only the
  // new one's write back may raise the question, unless the first argument already does.
  planned[0] = {.number = 0, .defined = 0, .physical_size = 10, .logical_size = 10, .write_back = 0x80};
  planned[1] = {.number = 1, .defined = 1, .physical_size = 10, .logical_size = 10};
  EXPECT_FALSE(WriteBackQuestionNeeded(0, planned)) << "a kept drive with write back";
  EXPECT_TRUE(WriteBackQuestionNeeded(1, planned));
  planned[1].write_back = 0x80;
  EXPECT_TRUE(WriteBackQuestionNeeded(0, planned));
  // Only the logical size goes to zero; write back stays set, so the size alone takes the entry
  // out of the check.
  planned[1].logical_size = 0;
  EXPECT_FALSE(WriteBackQuestionNeeded(0, planned)) << "an entry not in use";
}

// Whether a failed commit left the controller as the wizard read it, and
// the box that closes the wizard when it did not.
TEST(CommitRules, AChangedConfigurationIsToldByWhatTheControllerHoldsNow) {
  auto read = std::make_unique<ConfigModel>();
  read->logical_drive_count = 1;
  read->logical_drives[0].raid = kRaid5;
  read->logical_drives[1].raid = kRaid1; // left from an earlier read
  auto again = std::make_unique<ConfigModel>(*read);
  again->logical_drives[1] = {};
  EXPECT_TRUE(SameConfiguration(*read, *again)) << "entries past the count are not compared";
  again->devices[3].state = kDeviceStandby;
  EXPECT_FALSE(SameConfiguration(*read, *again));
  // Puts the device back as it was read, so that the drive count is the only difference left for
  // the last check.
  again->devices[3] = {};
  again->logical_drive_count = 0;
  EXPECT_FALSE(SameConfiguration(*read, *again));

  const std::string closed = "The controller's configuration has changed since Confyra read it, so Confyra has "
                             "been closed.\nThe controller now holds ";
  // The held values are whether the read succeeded, the logical drives and the hot spares. Zero
  // spares drop their clause, zero drives read "no logical drive" if spares remain, and both at
  // zero become "no configuration".
  const struct {
    HeldConfiguration held;
    std::string text;
  } cases[] = {
      {{true, 0, 0}, closed + "no configuration."},
      {{true, 1, 0}, closed + "1 logical drive."},
      {{true, 3, 1}, closed + "3 logical drives and 1 hot spare."},
      {{true, 0, 2}, closed + "no logical drive and 2 hot spares."},
      {{false, 0, 0}, "Confyra has been closed: the configuration the controller holds now could not be read."},
  };
  for (const auto &c : cases) EXPECT_EQ(ChangedConfigurationText("Confyra", c.held), c.text);
}

class Proposal : public testing::Test {
protected:
  // The sizes agree with each other: two new drives of 100000 blocks give the free 200000, and
  // three members plus two make five.
  Proposal() {
    ExpandArrayInfo &x = engine.Wizard().expand;
    x.candidate_count = 1;
    x.chosen_array = 2;
    x.member_size[2] = 100000;
    x.member_count[2] = 3;
    x.new_drive_count = 2;
    x.drive_count_after = 5;
    x.free_size = 200000;
    x.last_logical_drive = 3;
    in.params = {1, 0, 1, 1, 1, 1, 100}; // fully redundant, write back, initialise
    in.logical_drive_count = 1;
    in.stripe_kb = 64;
    in.controller_logical_drives = 3;
    // With 0, 1 and 3 taken the lowest free number is 2, while the new entry goes to index 3, so a
    // mix-up of number and index shows.
    in.used_numbers[0] = in.used_numbers[1] = in.used_numbers[3] = true;
  }
  // Must stay declared before the engine, since members are constructed in declaration order and
  // the engine is given this port.
  enginetest::FakeControllerPort port;
  ConfigEngine engine{port};
  ProposalInputs in;
};

TEST_F(Proposal, AMirroredExpansionBecomesRaid01WithTheLowestFreeNumber) {
  const ProposalSummary s = ProposeExpansion(engine, in);
  const ExpandArrayInfo &x = engine.Wizard().expand;
  EXPECT_EQ(s.raid, 6);
  // RAID code 6 combined with 0x80, the same value the entry carries for write back.
  EXPECT_EQ(x.new_drive_raid, 0x86);
  EXPECT_EQ(x.create_new, 1);
  EXPECT_EQ(x.new_drive_id, 2);
  EXPECT_EQ(x.logical_drive, 3);
  EXPECT_EQ(x.size_table[0], 100000u);
  EXPECT_EQ(s.physical_drives, 2);
  const LogicalDriveEntry &e = engine.LogicalDriveEntries()[3];
  EXPECT_EQ(e.number, 2u);
  EXPECT_EQ(e.raid, 6);
  EXPECT_EQ(e.write_back, 0x80);
  EXPECT_EQ(e.physical_size, 200000u);
  // The capacity is worked out over all five drives of the grown array, not just the two added.
  EXPECT_EQ(e.logical_size, PhysToLogCapacity(200000, 6, 5));
  EXPECT_EQ(s.logical_mb, e.logical_size >> 11);
  EXPECT_EQ(e.initialise, 1u);
  EXPECT_EQ(engine.LogicalDriveEntries()[4].physical_size, 0u);
  EXPECT_TRUE(s.details_enabled);
}

TEST_F(Proposal, ThirtyTwoLogicalDrivesLeaveNoRoomForAnother) {
  in.controller_logical_drives = 32;
  in.used_numbers.fill(true);
  // The 7 is a marker: clearing the entry or writing a proposed size there would both change it.
  engine.LogicalDriveEntries()[32].physical_size = 7; // the table's end entry stays as it is
  const ProposalSummary s = ProposeExpansion(engine, in);
  EXPECT_EQ(engine.Wizard().expand.create_new, 0);
  EXPECT_EQ(s.logical_mb, 0u);
  EXPECT_EQ(engine.LogicalDriveEntries()[32].physical_size, 7u);
}

TEST_F(Proposal, AnExpansionWithoutANewDriveOnlyGrowsTheArray) {
  in.logical_drive_count = 0;
  in.params[4] = 7; // JBOD: no Details
  const ProposalSummary s = ProposeExpansion(engine, in);
  EXPECT_EQ(engine.Wizard().expand.create_new, 0);
  EXPECT_EQ(s.logical_mb, 0u);
  // The added space is still reported without a new logical drive: 2048 blocks make a megabyte, so
  // 200000 gives 97, rounded down.
  EXPECT_EQ(s.physical_mb, 200000u >> 11);
  EXPECT_FALSE(s.details_enabled);
}

} // namespace
