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
  // The sheet in mode 16: Manual, Expand Array, then the method dialog's
  // Expand Array.
  san::CRaidSheet *Start() {
    Open(0);
    san::CRaidSheet *sheet = RunWizardCommand();
    if (!sheet) return nullptr;
    ExpectMethod(571);
    boxes.ExpectDialog("CExpansionMethodDlg", [](QDialog &d) {
      clienttest::Press(*static_cast<san::CExpansionMethodDlg &>(d).expand_button);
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

} // namespace
} // namespace wizardtest
