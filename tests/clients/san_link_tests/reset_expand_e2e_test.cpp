// The controller reset and the online expansion through the real kivserv
// and kivdrvd: the reset's outcomes by the dual-controller status it
// polls, and the expansions a new-interface pair takes or refuses.
#include "tests/clients/san_link_tests/families_fixture.h"

namespace linktest {
namespace {

using namespace san;

constexpr char kInitiating[] = "Initiating controller system reset.\nReset will take 30+ seconds.";

class Reset : public Families {};

TEST_F(Reset, APairComesBack) {
  const uint8_t pair = Select(4);
  boxes.ExpectBox(kInitiating, plat::IDOK);
  EXPECT_EQ(admin.ResetController(pair), 0);
  EXPECT_GE(clock->slept_ms, 40000u);
}

TEST_F(Reset, BusyThenNo) {
  const uint8_t pair = Select(4);
  Inject(SimId(4), "sub-opcode", 144, 0x8106, 10);
  boxes.ExpectBox(kInitiating, plat::IDOK);
  boxes.ExpectBox("The controller reset has failed.\nController is busy(0x0106).\nPlease stop I/O and try again.\n"
                  "Would you like to retry the reset now?",
                  plat::IDNO);
  EXPECT_EQ(admin.ResetController(pair), kResetBusyDeclined);
  EXPECT_EQ(clock->slept_ms, 9000u) << "nine waits between ten tries";
}

TEST_F(Reset, AnUnreadableStatusAfterTheReset) {
  const uint8_t pair = Select(4);
  // The status read before the reset passes; every later one fails.
  std::string said;
  ASSERT_EQ(SimCtl({"inject", "fsia", "sub-opcode", "1", "0x8104", "--count", "1000", "--skip", "1"}, &said), 0)
      << said;
  boxes.ExpectBox(kInitiating, plat::IDOK);
  EXPECT_EQ(admin.ResetController(pair), kResetStatusUnreadable);
}

TEST_F(Reset, APartnerStillStartingAtThe21stPoll) {
  const uint8_t pair = Select(4);
  std::string said;
  ASSERT_EQ(SimCtl({"partner", "fsia", "0x300", "--freeze", "--after", "1000"}, &said), 0) << said;
  boxes.ExpectBox(kInitiating, plat::IDOK);
  EXPECT_EQ(admin.ResetController(pair), kResetNoStartup);
  EXPECT_EQ(clock->slept_ms, 40000u + 21 * 2000);
}

TEST_F(Reset, AnOldControllerWithoutPartner) {
  const uint8_t c = Select(2);
  boxes.ExpectBox(kInitiating, plat::IDOK);
  EXPECT_EQ(admin.ResetController(c), 0);
  const size_t before = JournalMark();
  boxes.ExpectBox("Controller reset is recommended, it will take more than 30 seconds.\nContinue to reset controller?",
                  plat::IDYES);
  admin.ResetControllerWithPrompt(c);
  EXPECT_EQ(CountOld(JournalSince(before), 0x57), 1u);
}

TEST_F(Reset, AUsersResetIsRefusedAtOnce) {
  const uint8_t pair = Select(4);
  CServerConnection &user = User();
  user.m_NewInterface = 1;
  boxes.ExpectBox(kInitiating, plat::IDOK);
  boxes.ExpectBox("The controller reset has failed.\nError 0xf080 - Nexus not reached", plat::IDOK);
  EXPECT_EQ(user.ResetController(pair), 0xF080);
  EXPECT_EQ(clock->slept_ms, 0u);
}

class Expansion : public Families {
protected:
  // The pair's drive 0 (RAID 5 on 0:0-0:2) takes its hot spare 1:0.
  WizardState Expand(int mode) {
    WizardState wizard;
    wizard.wizard_mode = mode;
    wizard.expand.logical_drive = 0;
    wizard.expand.new_drive_count = 1;
    wizard.expand.drive_count_after = 4;
    wizard.expand.new_slots[0] = 16;
    wizard.expand.size_table[0] = 1048576;
    return wizard;
  }
};

TEST_F(Expansion, CapacityExpansionOfAPair) {
  const uint8_t pair = Select(4);
  EXPECT_EQ(admin.ExpandArray(Expand(kWizardCapacityExpansion), engine.LogicalDriveEntries(), pair), 0);
  ASSERT_EQ(ReloadController(admin, engine, pair), 0);
  EXPECT_EQ(admin.m_LogicalDrives[0].member_count, 4);
  EXPECT_EQ(admin.m_LogicalDrives[0].members[0].size, 1048576u);
  EXPECT_EQ(admin.m_HotSpareCount, 0u) << "the hot spare joined the drive";
}

TEST_F(Expansion, MigrationOfAPair) {
  const uint8_t pair = Select(4);
  EXPECT_EQ(admin.ExpandArray(Expand(kWizardExpand), engine.LogicalDriveEntries(), pair), 0);
  ASSERT_EQ(ReloadController(admin, engine, pair), 0);
  EXPECT_EQ(admin.m_LogicalDrives[0].member_count, 4);
  // The drive's size spread over three data drives.
  EXPECT_EQ(admin.m_LogicalDrives[0].members[0].size, 2u * 1048576 / 3);
}

TEST_F(Expansion, Refusals) {
  const uint8_t pair = Select(4);
  WizardState wizard = Expand(kWizardCapacityExpansion);
  // Refused unsent: counts beyond the tables, a slot beyond the controller.
  const size_t before = JournalMark();
  wizard.expand.new_drive_count = 17;
  EXPECT_EQ(admin.ExpandArray(wizard, engine.LogicalDriveEntries(), pair), 1);
  wizard = Expand(kWizardCapacityExpansion);
  wizard.expand.drive_count_after = 0;
  EXPECT_EQ(admin.ExpandArray(wizard, engine.LogicalDriveEntries(), pair), 1);
  wizard = Expand(kWizardCapacityExpansion);
  wizard.expand.new_slots[0] = 16 * 300;
  EXPECT_EQ(admin.ExpandArray(wizard, engine.LogicalDriveEntries(), pair), 1);
  EXPECT_EQ(JournalMark(), before);
  // A drive the controller does not know: no disk at 0:9. (A disk in no
  // configuration goes as a new physical record and is taken.)
  wizard = Expand(kWizardCapacityExpansion);
  wizard.expand.new_slots[0] = 9;
  boxes.ExpectBox("Error returned by firmware. Error code : 0x815f.", plat::IDOK);
  EXPECT_EQ(admin.ExpandArray(wizard, engine.LogicalDriveEntries(), pair), 1);
  // The controller refuses the same expansion again: the drive holds the
  // added drive already.
  EXPECT_EQ(admin.ExpandArray(Expand(kWizardCapacityExpansion), engine.LogicalDriveEntries(), pair), 0);
  ASSERT_EQ(ReloadController(admin, engine, pair), 0);
  boxes.ExpectBox("Error returned by firmware. Error code : 0x8155.", plat::IDOK);
  EXPECT_EQ(admin.ExpandArray(Expand(kWizardCapacityExpansion), engine.LogicalDriveEntries(), pair), 1);
}

TEST_F(Expansion, AnOldControllerStopsAtTheFirstDriveItCannotStart) {
  const uint8_t c = Select(2);
  WizardState wizard = Expand(kWizardCapacityExpansion);
  wizard.expand.new_drive_count = 7;
  for (int i = 0; i < 7; ++i) wizard.expand.new_slots[i] = uint16_t(3 + i);
  const size_t before = JournalMark();
  boxes.ExpectBox("Expand Array: Too Many Physical Drives Selected, 6 max.", plat::IDOK);
  boxes.ExpectBox("Expand Array: Physical Drive 0:3 failed to start. Aborting operation.", plat::IDOK);
  EXPECT_EQ(admin.ExpandArray(wizard, engine.LogicalDriveEntries(), c), -2);
  // The daemon refuses the start of a drive on external controllers: nothing
  // reaches the controller, no expansion block either.
  EXPECT_EQ(CountOld(JournalSince(before), 0x2A), 0u);
  EXPECT_EQ(CountOld(JournalSince(before), 0x10), 0u);
}

} // namespace
} // namespace linktest
