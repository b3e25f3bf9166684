// The manual Disk Arrays page in the real sheet on a simulated
// new-interface controller: what it loads from the controller window and
// the server link, the drag between its windows with the mouse at the
// windows' pixels, and the pictures of the page and its windows.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>

#include "clients/san/wizard/drive_windows.h"
#include "clients/san/wizard/drv_group.h"
#include "clients/san/wizard/log_drv_conf.h"
#include "tests/clients/san_wizard_tests/wizard_program.h"

namespace wizardtest {
namespace {

using san::WizardPage;

class DrivePages : public WizardProgram {
protected:
  void SetUp() override {
    Start(viewtest::ServerStack::FamiliesScenario());
    ASSERT_FALSE(HasFatalFailure());
  }
  // The families scenario's new-interface pair is its fourth controller.
  static constexpr uint8_t kPair = 3;

  static san::CDrvGroup &Arrays(san::CRaidSheet &sheet) {
    return *static_cast<san::CDrvGroup *>(sheet.Page(WizardPage::kDrvGroup));
  }
  // The point of unused drive i in the page.
  static QPoint UnusedDrive(san::CDrvGroup &page, int i) {
    int x = 0, y = 0;
    EXPECT_TRUE(page.Logic().unused.ItemOrigin(i, x, y));
    return page.unusedWnd->mapTo(&page, QPoint(x + 5, y + 5));
  }
  // A drag from unused drive i onto the array window at (x, y).
  static void DragToArrays(san::CDrvGroup &page, int i, QPoint at) {
    clienttest::Drag(page, UnusedDrive(page, i), page.arrayWnd->mapTo(&page, at));
  }
  // The unused drive i clicked (with Ctrl: added to the selection).
  static void ClickUnused(san::CDrvGroup &page, int i, Qt::KeyboardModifiers keys = {}) {
    clienttest::Click(page, UnusedDrive(page, i), keys);
  }
};

TEST_F(DrivePages, EditLoadsTheControllerAndTakesDrivesOnlyIntoNewArrays) {
  san::CRaidSheet *sheet = Manual(kPair, "Edit Configuration");
  ASSERT_NE(sheet, nullptr);
  ASSERT_EQ(sheet->Active(), WizardPage::kDrvGroup);
  san::CDrvGroup &page = Arrays(*sheet);
  san::DiskArraysLogic &l = page.Logic();
  // The controller's array 0:0-0:2 with logical drive 0 and its hot
  // spare 1:0.
  ASSERT_EQ(l.arrays.Count(), 1);
  EXPECT_EQ(l.arrays.arrays[0].member_count, 3u);
  EXPECT_EQ(l.logical.count, 1);
  ASSERT_FALSE(l.unused.items.empty());
  const int spare = int(l.unused.items.size()) - 1;
  EXPECT_EQ(l.unused.items[size_t(spare)].display_kind, san::kKindHotSpare);
  EXPECT_EQ(clienttest::FindButton(page, "Clear All"), nullptr) << "no Clear All in Edit";

  // The spare back to unconfigured records its device number.
  ClickUnused(page, spare);
  ASSERT_TRUE(clienttest::Press(page, "Remove Spare"));
  ASSERT_EQ(Engine().Wizard().RemovedSpares.size(), 1u);
  EXPECT_NE(Engine().Wizard().RemovedSpares[0], 0x7FFF);
  EXPECT_EQ(Engine().Wizard().SparesChanged, 1);
  EXPECT_EQ(l.unused.items[size_t(spare)].display_kind, san::kKindUnconfigured);

  // Onto the controller's array: refused. Add Array, then onto the new one.
  DragToArrays(page, spare, {60, 5});
  EXPECT_EQ(l.arrays.arrays[0].member_count, 3u);
  ASSERT_TRUE(clienttest::Press(page, "Add Array"));
  ASSERT_EQ(l.arrays.Count(), 2);
  DragToArrays(page, spare, {60, l.arrays.RowHeight() + 5});
  EXPECT_EQ(l.arrays.arrays[1].member_count, 1u);
  EXPECT_EQ(Engine().Wizard().NewArrayTargeted, 1);
  EXPECT_EQ(Engine().Wizard().LdPageRefresh, 6) << "the controller's logical drives stay";
  EXPECT_EQ(Engine().DriveGroups()[1].count, 1);
  EXPECT_TRUE(clienttest::SaveOpened(page, "san", "CDrvGroup"));
  EXPECT_TRUE(clienttest::SaveOpened(*page.unusedWnd, "san", "CUnusedDrvWnd"));
  EXPECT_TRUE(clienttest::SaveOpened(*page.arrayWnd, "san", "CArrayWnd"));
  EXPECT_TRUE(clienttest::SaveOpened(*page.logDrvWnd, "san", "CLogDrvWnd"));

  // Cancel clears the new-array mark.
  ASSERT_TRUE(clienttest::Press(page, "Cancel"));
  EXPECT_EQ(Engine().Wizard().NewArrayTargeted, 0);
}

// Edit on the new-interface pair: the older Logical Drives page adds
// 100 MB of RAID 5 beside logical drive 0, and the mapping page's Apply
// commits it once the drives have their LUNs.
TEST_F(DrivePages, TheOlderPageAddsALogicalDriveInEditAndTheCommitCreatesIt) {
  san::CRaidSheet *sheet = Manual(kPair, "Edit Configuration");
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(PressOnPage(*sheet, "Next >"));
  ASSERT_EQ(sheet->Active(), WizardPage::kLogDrvConf);
  auto &page = *static_cast<san::CLogDrvConf *>(sheet->Page(WizardPage::kLogDrvConf));
  san::LogDrvConfLogic &l = page.Logic();
  EXPECT_EQ(l.count, 1);
  EXPECT_TRUE(page.rows[0].number->isVisible());
  EXPECT_EQ(page.rows[0].number->text().toStdString(), "0");
  auto *logical = page.findChild<QLineEdit *>("idc85");
  auto *physical = page.findChild<QLineEdit *>("idc87");
  auto *raid = page.findChild<QComboBox *>("idc520");
  ASSERT_TRUE(logical && physical && raid);
  const uint64_t free_mb = physical->text().toULongLong();
  EXPECT_GT(free_mb, 1000u) << "the array's free space";
  // RAID 5 chosen in the box.
  const int raid5 = raid->findText("RAID 5");
  ASSERT_GE(raid5, 0);
  ASSERT_TRUE(clienttest::ChooseComboItem(*raid, raid5));
  EXPECT_EQ(l.raid_code, san::kRaid5);

  // Nonsense first: the box, nothing planned; then 100 MB logical.
  for (const char *bad : {"-100", "x"}) {
    ASSERT_TRUE(clienttest::TypeInto(*logical, bad));
    boxes.ExpectBox(san::kInvalidCapacityText, plat::IDOK);
    ASSERT_TRUE(clienttest::Press(page, "Add Drive"));
    EXPECT_TRUE(boxes.AllExpectedShown()) << bad;
    EXPECT_EQ(l.count, 1);
  }
  ASSERT_TRUE(clienttest::TypeInto(*logical, "100"));
  ASSERT_TRUE(clienttest::Press(page, "Add Drive"));
  ASSERT_EQ(l.count, 2) << testing::PrintToString(BoxTexts());
  EXPECT_EQ(Engine().LogicalDriveEntries()[1].number, 1u);
  EXPECT_EQ(Engine().LogicalDriveEntries()[1].logical_size >> 11, 100u);
  EXPECT_EQ(Arrays(*sheet).Logic().logical.count, 2);
  EXPECT_TRUE(page.rows[1].number->isVisible());
  EXPECT_TRUE(clienttest::SaveOpened(page, "san", "CLogDrvConf"));
  EXPECT_TRUE(clienttest::SaveOpened(*page.rows[1].icon, "san", "CLogDrvIconWnd"));

  // The Delete Logical Drives dialog marks the last drive; Cancel keeps it.
  // The page never shows its Delete Drives button, so the program has no
  // path to the dialog: it is opened here over the page.
  ASSERT_EQ(clienttest::FindButton(page, "Delete Drives..."), nullptr);
  {
    san::CDeleteLogDrvDlg d(l.count, &page);
    d.show();
    EXPECT_EQ(d.findChild<QLineEdit *>("idc1690")->text().toStdString(), "1");
    EXPECT_EQ(d.findChild<QLineEdit *>("idc1731")->text().toStdString(), "100");
    EXPECT_TRUE(clienttest::SaveOpened(d, "san", "CDeleteLogDrvDlg"));
    ASSERT_TRUE(clienttest::Press(d, "Cancel"));
    EXPECT_EQ(d.result(), QDialog::Rejected);
  }
  EXPECT_EQ(l.count, 2);

  // The mapping page's Apply commits: the typed YES and the reset. (The
  // device options follow a commit only when the Logical Drives page
  // asks, and its Apply is hidden here.)
  ASSERT_TRUE(PressOnPage(*sheet, "Next >"));
  ASSERT_TRUE(PressOnPage(*sheet, "Set Sequential")) << "LUN 0 mapped";
  ExpectTyped("YES");
  boxes.ExpectBox("Initiating controller system reset.\nReset will take 30+ seconds.", plat::IDOK);
  const size_t log = server.ServerLog().size();
  ASSERT_TRUE(PressOnPage(*sheet, "Apply"));
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  EXPECT_EQ(Description().ControllerLogicalDriveCount, 2) << server.ServerLog().substr(log);
}

// Edit on the pair: its hot spare becomes a new array (Remove Spare, the
// drives chosen, Insert) and takes a logical drive of 100 MB, which the
// commit creates.
TEST_F(DrivePages, ASpareBecomesANewArrayWithALogicalDriveOnThePair) {
  san::CRaidSheet *sheet = Manual(kPair, "Edit Configuration");
  ASSERT_NE(sheet, nullptr);
  auto &arrays = Arrays(*sheet);
  san::DiskArraysLogic &l = arrays.Logic();
  for (int i = 0; i < int(l.unused.items.size()); ++i)
    if (l.unused.items[size_t(i)].display_kind == san::kKindHotSpare) ClickUnused(arrays, i);
  ASSERT_TRUE(clienttest::Press(arrays, "Remove Spare"));
  for (int i = 0; i < int(l.unused.items.size()); ++i) ClickUnused(arrays, i, i ? Qt::ControlModifier : Qt::NoModifier);
  clienttest::PressKey(*arrays.unusedWnd, Qt::Key_Insert);
  ASSERT_EQ(l.arrays.Count(), 2);
  ASSERT_TRUE(PressOnPage(*sheet, "Next >"));
  auto &page = *static_cast<san::CLogDrvConf *>(sheet->Page(WizardPage::kLogDrvConf));
  ASSERT_TRUE(clienttest::TypeInto(*page.findChild<QLineEdit *>("idc85"), "100"));
  ASSERT_TRUE(clienttest::Press(page, "Add Drive"));
  ASSERT_EQ(page.Logic().count, 2);
  ASSERT_TRUE(PressOnPage(*sheet, "Next >"));
  ASSERT_TRUE(PressOnPage(*sheet, "Set Sequential")) << "LUN 0 mapped";
  const size_t mark = server.JournalMark();
  ExpectTyped("YES");
  boxes.ExpectBox("Initiating controller system reset.\nReset will take 30+ seconds.", plat::IDOK);
  ASSERT_TRUE(PressOnPage(*sheet, "Apply"));
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  std::vector<std::string> sent;
  for (const nlohmann::json &e : server.Journal())
    if (e["seq"].get<size_t>() > mark && e["kind"] == "cdb") sent.push_back(e["bytes"].get<std::string>().substr(6, 2));
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "c4"), 1) << testing::PrintToString(sent);
  EXPECT_EQ(Description().ControllerLogicalDriveCount, 2);
}

// The keyboard on the page: Alt+U puts the focus on the first unused
// drive, the arrow keys move it, Space selects the drive in focus, and
// Insert puts the selection into the new array (the empty last one is
// taken, none is added); Alt+D moves to the arrays.
TEST_F(DrivePages, KeysMoveTheFocusAndInsertFillsTheEmptyNewArray) {
  san::CRaidSheet *sheet = Manual(kPair, "Edit Configuration");
  ASSERT_NE(sheet, nullptr);
  san::CDrvGroup &page = Arrays(*sheet);
  san::DiskArraysLogic &l = page.Logic();
  ASSERT_GE(l.unused.items.size(), 3u);
  ASSERT_TRUE(clienttest::Press(page, "Add Array"));
  ASSERT_EQ(l.arrays.Count(), 2);
  clienttest::PressKey(page, Qt::Key_U, Qt::AltModifier);
  EXPECT_EQ(l.unused.focus, 0);
  ASSERT_TRUE(page.unusedWnd->hasFocus()) << "the unused drives' window takes the keys";
  clienttest::PressKey(*page.unusedWnd, Qt::Key_Right);
  EXPECT_EQ(l.unused.focus, 1);
  const san::CDiskItem moved = l.unused.items[1];
  clienttest::PressKey(*page.unusedWnd, Qt::Key_Space);
  clienttest::PressKey(*page.unusedWnd, Qt::Key_Insert);
  EXPECT_EQ(l.arrays.Count(), 2) << "the empty array was taken";
  ASSERT_EQ(l.arrays.arrays[1].member_count, 1u);
  EXPECT_EQ(l.arrays.arrays[1].members[0].channel, moved.channel);
  EXPECT_EQ(l.arrays.arrays[1].members[0].target, moved.target);
  // Alt+D: the first array's first member.
  clienttest::PressKey(*page.unusedWnd, Qt::Key_D, Qt::AltModifier);
  EXPECT_TRUE(page.arrayWnd->hasFocus());
  EXPECT_EQ(l.focus_window, san::PageWindow::kArrays);
}

} // namespace
} // namespace wizardtest
