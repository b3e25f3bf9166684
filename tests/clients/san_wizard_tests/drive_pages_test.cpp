// The manual Disk Arrays page in the real sheet on a simulated
// new-interface controller: what it loads from the controller window and
// the server link, the drag between its windows with the mouse at the
// windows' pixels, and the pictures of the page and its windows.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

#include "clients/san/engine/config_engine.h"
#include "clients/san/wizard/drive_windows.h"
#include "clients/san/wizard/drv_group.h"
#include "clients/san/wizard/log_drv_conf.h"
#include "tests/clients/san_wizard_tests/wizard_fixture.h"

namespace wizardtest {
namespace {

using san::WizardPage;

class DrivePages : public WizardTest {
protected:
  // The wizard on controller in the manual method's mode (button id of
  // the method dialog: 385 new, 1842 edit, 570 add).
  san::CRaidSheet *Manual(uint8_t controller, int method) {
    Open(controller);
    san::CRaidSheet *sheet = RunWizardCommand();
    if (!sheet) return nullptr;
    sheet->show();
    ExpectMethod(method);
    Click(*sheet->Page(WizardPage::kWelcome), 397);
    return sheet;
  }
  static san::CDrvGroup &Arrays(san::CRaidSheet &sheet) {
    return *static_cast<san::CDrvGroup *>(sheet.Page(WizardPage::kDrvGroup));
  }
  // The page gets a mouse event at point (page pixels).
  static void Mouse(san::CDrvGroup &page, QEvent::Type type, QPoint point, Qt::KeyboardModifiers keys = {}) {
    const QPointF at(point);
    QMouseEvent event(type, at, page.mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, keys);
    QApplication::sendEvent(&page, &event);
  }
  // A press in from at p and the release in to at q (window pixels).
  static void Drag(san::CDrvGroup &page, QWidget &from, QPoint p, QWidget &to, QPoint q) {
    Mouse(page, QEvent::MouseButtonPress, from.mapTo(&page, p));
    Mouse(page, QEvent::MouseButtonRelease, to.mapTo(&page, q));
  }
};

TEST_F(DrivePages, EditLoadsTheControllerAndTakesDrivesOnlyIntoNewArrays) {
  san::CRaidSheet *sheet = Manual(Of(4), 1842);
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
  const size_t spare = l.unused.items.size() - 1;
  EXPECT_EQ(l.unused.items[spare].display_kind, san::kKindHotSpare);
  EXPECT_FALSE(page.findChild<QPushButton *>("idc452")->isVisible()) << "no Clear All in Edit";

  // The spare back to unconfigured records its device number.
  const QPoint at(5 + 40 * int(spare), 5);
  Drag(page, *page.unusedWnd, at, *page.unusedWnd, at);
  EXPECT_EQ(page.findChild<QPushButton *>("idc454")->text().toStdString(), "Remove &Spare");
  Click(page, 454);
  ASSERT_EQ(engine.Wizard().RemovedSpares.size(), 1u);
  EXPECT_NE(engine.Wizard().RemovedSpares[0], 0x7FFF);
  EXPECT_EQ(engine.Wizard().SparesChanged, 1);
  EXPECT_EQ(l.unused.items[spare].display_kind, san::kKindUnconfigured);

  // Onto the controller's array: refused. Add Array, then onto the new one.
  Drag(page, *page.unusedWnd, at, *page.arrayWnd, {60, 5});
  EXPECT_EQ(l.arrays.arrays[0].member_count, 3u);
  Click(page, 344);
  ASSERT_EQ(l.arrays.Count(), 2);
  Drag(page, *page.unusedWnd, at, *page.arrayWnd, {60, l.arrays.RowHeight() + 5});
  EXPECT_EQ(l.arrays.arrays[1].member_count, 1u);
  EXPECT_EQ(engine.Wizard().NewArrayTargeted, 1);
  EXPECT_EQ(engine.Wizard().LdPageRefresh, 6) << "the controller's logical drives stay";
  EXPECT_EQ(engine.DriveGroups()[1].count, 1);
  EXPECT_TRUE(clienttest::SaveScreen(page, "san", "CDrvGroup"));
  EXPECT_TRUE(clienttest::SaveScreen(*page.unusedWnd, "san", "CUnusedDrvWnd"));
  EXPECT_TRUE(clienttest::SaveScreen(*page.arrayWnd, "san", "CArrayWnd"));
  EXPECT_TRUE(clienttest::SaveScreen(*page.logDrvWnd, "san", "CLogDrvWnd"));

  // Cancel clears the new-array mark.
  Click(page, 2);
  EXPECT_EQ(engine.Wizard().NewArrayTargeted, 0);
}

// Edit on the new-interface controller: the older Logical Drives page adds
// 100 MB of RAID 5 beside logical drive 0, and the commit creates it.
TEST_F(DrivePages, TheOlderPageAddsALogicalDriveInEditAndTheCommitCreatesIt) {
  san::DefaultOpeners().calls.clear();
  san::SetOpeners(&san::DefaultOpeners());
  san::CRaidSheet *sheet = Manual(Of(4), 1842);
  ASSERT_NE(sheet, nullptr);
  PressOnActive(*sheet, 383);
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
  raid->setCurrentIndex(raid5);
  emit raid->activated(raid5);
  EXPECT_EQ(l.raid_code, san::kRaid5);

  // Nonsense first: the box, nothing planned; then 100 MB logical.
  for (const char *bad : {"-100", "x"}) {
    logical->setText(bad);
    boxes.ExpectBox(san::kInvalidCapacityText, plat::IDOK);
    Click(page, 1570);
    EXPECT_EQ(l.count, 1);
  }
  logical->setText("100");
  physical->setText(QString::number(san::PhysicalForLogical(100, l.utilisation)));
  Click(page, 1570);
  ASSERT_EQ(l.count, 2);
  EXPECT_EQ(engine.LogicalDriveEntries()[1].number, 1u);
  EXPECT_EQ(engine.LogicalDriveEntries()[1].logical_size >> 11, 100u);
  EXPECT_EQ(static_cast<san::CDrvGroup *>(sheet->Page(WizardPage::kDrvGroup))->Logic().logical.count, 2);
  EXPECT_TRUE(page.rows[1].number->isVisible());
  sheet->resize(sheet->minimumSize());
  EXPECT_TRUE(clienttest::SaveScreen(page, "san", "CLogDrvConf"));
  EXPECT_TRUE(clienttest::SaveScreen(*page.rows[1].icon, "san", "CLogDrvIconWnd"));

  // The Delete Logical Drives dialog marks the last drive; Cancel keeps it.
  boxes.ExpectDialog("CDeleteLogDrvDlg", [](QDialog &d) {
    d.show();
    EXPECT_EQ(d.findChild<QLineEdit *>("idc1690")->text().toStdString(), "1");
    EXPECT_EQ(d.findChild<QLineEdit *>("idc1731")->text().toStdString(), "100");
    EXPECT_TRUE(clienttest::SaveScreen(d, "san", "CDeleteLogDrvDlg"));
    d.findChild<QPushButton *>("idc2")->click();
    return d.result();
  });
  page.findChild<QPushButton *>("idc1943")->click();
  EXPECT_EQ(l.count, 2);

  const size_t log = ServerLog().size();
  ExpectTyped("YES");
  boxes.ExpectBox("Initiating controller system reset.\nReset will take 30+ seconds.", plat::IDOK);
  auto &arrays = *static_cast<san::CDrvGroup *>(sheet->Page(WizardPage::kDrvGroup));
  arrays.CommitArrays(page, l.count);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  const std::string requests = ServerLog().substr(log);
  EXPECT_EQ(description.ControllerLogicalDriveCount, 2) << requests;
  EXPECT_EQ(san::DefaultOpeners().calls.back(), "RunPhysicalDeviceOptions 1");
}

// Edit on the pair: its hot spare becomes a new array (Make Spare, then
// Insert) and takes a logical drive of 100 MB, which the commit creates.
TEST_F(DrivePages, ASpareBecomesANewArrayWithALogicalDriveOnThePair) {
  san::CRaidSheet *sheet = Manual(Of(4), 1842);
  ASSERT_NE(sheet, nullptr);
  auto &arrays = Arrays(*sheet);
  san::DiskArraysLogic &l = arrays.Logic();
  for (san::CDiskItem &item : l.unused.items) item.selected = item.display_kind == san::kKindHotSpare;
  Click(arrays, 454);
  for (san::CDiskItem &item : l.unused.items) item.selected = 1;
  l.OnKeyDown(san::PageKey::kInsert, san::PageWindow::kUnused);
  ASSERT_EQ(l.arrays.Count(), 2);
  PressOnActive(*sheet, 383);
  auto &page = *static_cast<san::CLogDrvConf *>(sheet->Page(WizardPage::kLogDrvConf));
  page.findChild<QLineEdit *>("idc85")->setText("100");
  page.findChild<QLineEdit *>("idc87")->setText("100");
  Click(page, 1570);
  ASSERT_EQ(page.Logic().count, 2);
  const size_t mark = JournalMark();
  ExpectTyped("YES");
  boxes.ExpectBox("Initiating controller system reset.\nReset will take 30+ seconds.", plat::IDOK);
  arrays.CommitArrays(page, page.Logic().count);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  std::vector<std::string> sent;
  for (const nlohmann::json &e : Journal())
    if (e["seq"].get<size_t>() > mark && e["kind"] == "cdb") sent.push_back(e["bytes"].get<std::string>().substr(6, 2));
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "c4"), 1) << testing::PrintToString(sent);
  EXPECT_EQ(description.ControllerLogicalDriveCount, 2);
}

} // namespace
} // namespace wizardtest
