// The editor loaded from the simulated host's pci0 through kivserv: its
// groups, arrays, spares and logical-drive items, a failed logical-drive
// read, and the initialisation request after a commit.
#include <gtest/gtest.h>

#include "tests/clients/host_config_tests/sim_editor_fixture.h"

namespace hostconfig {
namespace {

using EditorE2e = SimEditor;

// Loads the editor from a simulated controller and compares the resulting items with that
// controller's two arrays and two logical drives. The later tests change one thing before the call
// they check: a fault armed in the simulator, or a flag in the group's plan. Message boxes are
// queued as expectations before the call that raises them, and the last test asks the simulator
// itself whether the work was started.
TEST_F(EditorE2e, ReloadAllBuildsTheControllersGroups) {
  Reload();
  ASSERT_EQ(editor.GetConfigCount(), int(connection.m_ConfigGroupCount));
  EXPECT_EQ(editor.loaded, 1u);
  ASSERT_EQ(editor.GetDriveGroupCount(), 2);
  EXPECT_EQ(editor.GetDriveGroup(0)->MemberCount(), 3);
  EXPECT_EQ(editor.GetDriveGroup(1)->MemberCount(), 2);
  EXPECT_EQ(editor.GetDriveGroup(0)->exists, 1);
  EXPECT_GE(editor.GetDriveGroup(0)->members[0]->device, 0xC000) << "the topology's device number";
  ASSERT_EQ(editor.GetLogicalDriveCount(0), 2);
  const CLogDrvItem *ld0 = editor.FindLogicalDriveItem(0);
  const CLogDrvItem *ld1 = editor.FindLogicalDriveItem(1);
  ASSERT_TRUE(ld0 && ld1);
  EXPECT_EQ(ld0->raid, 5);
  EXPECT_EQ(ld0->write_policy, kItemWriteBack);
  EXPECT_EQ(ld1->write_policy, 0);
  EXPECT_EQ(ld1->raid, 1);
  EXPECT_EQ(ld0->state, kLogDrvOnline);
  EXPECT_EQ(ld0->exists, 1);
  EXPECT_GT(ld0->size, 0u);
  EXPECT_GT(ld0->stripe_kb, 0);
  // The global hot spare waits among the available drives.
  const CDiskItem *spare = editor.FindAvailableDrive(editor.SlotOf(1, 0));
  ASSERT_NE(spare, nullptr);
  EXPECT_EQ(spare->state, kDriveHotSpare);
  EXPECT_NE(editor.GetCurrentConfig(), nullptr);
  // Each group's plan holds its own logical drives.
  for (int i = 0; i < editor.GetConfigCount(); ++i) {
    const CControllerConfig &g = *editor.GetConfigAt(i);
    EXPECT_EQ(g.snapshot.tables.pages.logical_drive_count, g.logical_drives.size());
  }
}

TEST_F(EditorE2e, AFailedLogicalDriveReadGivesNoItem) {
  // Reading first means that the fault armed next, which fires once, can only meet the reads made
  // by ReloadAll.
  ASSERT_EQ(connection.ReadConfiguration(0), 0);
  std::string said;
  ASSERT_EQ(SimCtl({"inject", "pci0", "sub-opcode", "3", "0x8104", "--count", "1"}, &said), 0) << said;
  boxes.ExpectBox("Error returned by firmware. Error code : 0x8104.", plat::IDOK);
  editor.ReloadAll();
  // One logical-drive read failed and was reported, yet the other drive still has its item: a
  // failed read drops that drive alone and the reload goes on.
  EXPECT_EQ(editor.GetLogicalDriveCount(0), 1);
  EXPECT_EQ(editor.GetDriveGroupCount(), 2) << "the arrays come from the topology";
}

TEST_F(EditorE2e, PlannedDrivesAskedToInitialiseAreStarted) {
  Reload();
  CControllerConfig &g = *editor.GetConfigAt(0);
  // Drive 0 is marked for initialisation in the group's own plan, so the notice below leaves it
  // out and names drive 1 alone.
  g.snapshot.tables.ld_plan[0].initialise = 1;
  wizard.mode = kWizardNewManual;
  boxes.ExpectBox(std::string("Logical drive 1 ") + kOneDriveAvailable, plat::IDOK);
  editor.ReportNewLogicalDrives();
  EXPECT_TRUE(boxes.AllExpectedShown());
  // Left empty when the status lists no drive 0, so a missing drive fails the comparison below.
  std::string operation;
  const nlohmann::json status = Sim({{"cmd", "status"}});
  for (const auto &d : status["units"][0]["logical_drives"])
    if (d["number"] == 0) operation = d["operation"].get<std::string>();
  EXPECT_EQ(operation, "init") << "request 37 started logical drive 0's initialisation";
}

} // namespace
} // namespace hostconfig
