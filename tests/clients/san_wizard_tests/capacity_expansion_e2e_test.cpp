// Expand Array through the manual Disk Arrays page (the capacity kind) on
// the manual scenario's controller at 2068: a hot spare dragged onto the
// array of logical drive 0, Apply, the two questions, and the one ZOVA
// request that reaches the controller; an array that holds two logical
// drives takes no drive.
#include <gtest/gtest.h>


#include "clients/san/card/dialog_openers.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/wizard/drive_windows.h"
#include "clients/san/wizard/drv_group.h"
#include "clients/san/wizard/log_drv_conf.h"
#include "clients/san/wizard/expansion_method_dlg.h"
#include "tests/clients/san_wizard_tests/wizard_fixture.h"
#include "tests/clients/support/user_path.h"

namespace wizardtest {
namespace {

using san::WizardPage;

struct ManualScenario {
  static std::string Scenario() { return kivtest::source_dir() + "/etc/scenarios/manual.json"; }
};

class CapacityExpansion : public WizardOn<ManualScenario> {
protected:
  // The sheet in mode 16 (add false) or 15: Manual, Expand Array, then the
  // method dialog's Expand Logical Drive or Add Logical Drive.
  san::CRaidSheet *Start(bool add = false) {
    Open(0);
    san::CRaidSheet *sheet = RunWizardCommand();
    if (!sheet) return nullptr;
    ExpectMethod(571);
    boxes.ExpectDialog("CExpansionMethodDlg", [add](QDialog &d) {
      auto &method = static_cast<san::CExpansionMethodDlg &>(d);
      clienttest::Press(*(add ? method.add_button : method.expand_button));
      return d.result();
    });
    Click(*sheet->Page(WizardPage::kWelcome), 397);
    return sheet;
  }
  // Drags the unused drive channel:target onto the array at row.
  static void DragSpare(san::CDrvGroup &arrays, int channel, int target, int row) {
    san::DiskArraysLogic &l = arrays.Logic();
    int index = -1;
    for (size_t i = 0; i < l.unused.items.size(); ++i)
      if (l.unused.items[i].channel == channel && l.unused.items[i].target == target) index = int(i);
    ASSERT_GE(index, 0);
    int x = 0, y = 0;
    ASSERT_TRUE(l.unused.ItemOrigin(index, x, y));
    const QPoint from = arrays.unusedWnd->mapTo(&arrays, QPoint(x + 5, y + 5));
    const QPoint to = arrays.arrayWnd->mapTo(&arrays, QPoint(arrays.arrayWnd->width() - 30, row * l.arrays.RowHeight() + 15));
    clienttest::Drag(arrays, from, to);
  }
};

TEST_F(CapacityExpansion, ASpareDraggedOntoTheArraySendsOneZova) {
  san::CRaidSheet *sheet = Start();
  ASSERT_NE(sheet, nullptr);
  ASSERT_EQ(Engine().Wizard().wizard_mode, san::kWizardCapacityExpansion);
  ASSERT_EQ(sheet->Active(), WizardPage::kDrvGroup);
  auto &arrays = *static_cast<san::CDrvGroup *>(sheet->Page(WizardPage::kDrvGroup));
  san::DiskArraysLogic &l = arrays.Logic();
  // Only the hot spares may join an array here; array 0 (logical drive 0,
  // RAID 5 on 1:0-1:2) is the one candidate.
  ASSERT_EQ(l.unused.items.size(), 2u);
  EXPECT_EQ(Engine().Wizard().expand.candidate_count, 1);
  DragSpare(arrays, 0, 4, 1);
  EXPECT_EQ(Engine().Wizard().expand.new_drive_count, 0) << "array 1 is no candidate";
  DragSpare(arrays, 0, 4, 0);
  const san::ExpandArrayInfo &x = Engine().Wizard().expand;
  ASSERT_EQ(x.new_drive_count, 1);
  EXPECT_EQ(x.chosen_array, 0);
  EXPECT_EQ(x.drive_count_after, 4);
  EXPECT_EQ(x.size_table[x.size_index], 4194304u) << "the members' whole size";
  EXPECT_EQ(l.arrays.arrays[0].member_count, 4u);

  const size_t mark = JournalMark();
  boxes.ExpectBox("Expand Array is not a reversible operation.\n\nDo you want to proceed?", plat::IDYES);
  ExpectTyped("YES");
  boxes.ExpectDialog("CLongOpStatusDlg", [](QDialog &d) { return d.result(); });
  Click(arrays, 483);
  EXPECT_TRUE(Pump([&] { return boxes.AllExpectedShown(); })) << testing::PrintToString(BoxTexts());
  // One expansion request (ZOVA, sub-opcode 198) for logical drive 0.
  std::vector<std::string> zova;
  for (const std::string &line : JournalSince(mark))
    if (line.rfind("cdb 22 00 c6", 0) == 0) zova.push_back(line.substr(4, 14));
  EXPECT_EQ(zova, std::vector<std::string>{"22 00 c6 00 00"});
  // The controller grows logical drive 0 onto the four drives.
  ASSERT_EQ(Link().ReadConfiguration(0), 0);
  EXPECT_EQ(Link().m_LogicalDrives[0].member_count, 4u);
}

// Add Logical Drive (mode 15): the hot spare dragged onto the array of
// logical drive 0, a RAID 5 drive added on the Logical Drives page in the
// space it brings, Apply and the two questions: the controller grows
// logical drive 0 onto the four drives and makes the new drive behind it,
// of the size both pages show.
TEST_F(CapacityExpansion, AddLogicalDriveGrowsTheArrayAndMakesTheNewDrive) {
  san::CRaidSheet *sheet = Start(true);
  ASSERT_NE(sheet, nullptr);
  ASSERT_EQ(Engine().Wizard().wizard_mode, san::kWizardAddLogicalDrive);
  auto &arrays = *static_cast<san::CDrvGroup *>(sheet->Page(WizardPage::kDrvGroup));
  DragSpare(arrays, 0, 4, 0);
  ASSERT_EQ(Engine().Wizard().expand.new_drive_count, 1);
  Click(arrays, 383); // Next >
  ASSERT_EQ(sheet->Active(), WizardPage::kLogDrvConf);
  auto &drives = *static_cast<san::CLogDrvConf *>(sheet->Page(WizardPage::kLogDrvConf));
  Click(drives, 1570); // Add Drive
  const san::ExpandArrayInfo &x = Engine().Wizard().expand;
  ASSERT_EQ(x.create_new, 1);
  const uint32_t number = x.new_drive_id;
  const uint32_t planned_mb = Engine().LogicalDriveEntries()[size_t(drives.Logic().count - 1)].logical_size >> 11;
  Click(drives, 392); // < Back: the Disk Arrays page lists the new drive
  ASSERT_EQ(sheet->Active(), WizardPage::kDrvGroup);
  const san::LogicalDriveList &listed = arrays.Logic().logical;
  ASSERT_GT(listed.count, 0);
  EXPECT_EQ(listed.items[size_t(listed.count - 1)].logical_size, planned_mb) << "both pages show one size";

  boxes.ExpectBox("Expand Array is not a reversible operation.\n\nDo you want to proceed?", plat::IDYES);
  ExpectTyped("YES");
  boxes.ExpectDialog("CLongOpStatusDlg", [](QDialog &d) { return d.result(); });
  Click(arrays, 383); // Next >, twice: the mapping page applies
  Click(*sheet->currentPage(), 383);
  Click(*sheet->currentPage(), 2551); // Set Sequential: LUN 0 on every port
  Click(*sheet->currentPage(), 1);    // Apply
  EXPECT_TRUE(Pump([&] { return boxes.AllExpectedShown(); })) << testing::PrintToString(BoxTexts());
  EXPECT_TRUE(BoxTexts().size() == 1) << testing::PrintToString(BoxTexts());
  const std::string held = UnitDrives("m2068");
  EXPECT_NE(held.find("  logical drive 0: RAID 5, online, members 1:0:0 1:1:0 1:2:0 0:4:0"), std::string::npos)
      << held;
  EXPECT_NE(held.find("  logical drive " + std::to_string(number) + ": RAID 5"), std::string::npos) << held;
  ASSERT_EQ(Link().ReadConfiguration(0), 0);
  EXPECT_EQ(Link().m_LogicalDrives[number].member_count, 4u);
}

} // namespace
} // namespace wizardtest
