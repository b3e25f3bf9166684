// The migration pages on the families scenario's older controller through
// kivserv and kivdrvd: a clone chosen on Select Logical Drive and finished
// on Select Physical Drive sends old command 42 with its 44-byte record and
// opens the long-operation display; a spanned drive is refused; a refused
// request opens nothing. The pictures of the pages and dialogs.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "clients/san/engine/config_engine.h"
#include "clients/san/engine/zova_pages.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/wizard/online_expansion_pages.h"
#include "clients/san/wizard/zova_raid_page.h"
#include "tests/clients/san_wizard_tests/wizard_fixture.h"
#include "tests/clients/support/text_fit_check.h"

namespace wizardtest {
namespace {

using san::WizardPage;

// Drives the migration pages with real clicks and button presses. Start opens the wizard in a
// given mode, AddFirst moves the first listed logical drive across, and each test then goes on
// through the pages to Finish. What reached the controller is judged from the journal, by taking a
// mark just before the step and reading only the entries after it. Boxes and dialogs are scripted
// before the press that raises them.
class OnlineExpansion : public WizardTest {
protected:
  void SetUp() override {
    WizardTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it is checked here
    // before a controller is opened on a half-built fixture.
    if (HasFatalFailure()) return;
    Open(Of(2));
  }
  // The sheet in mode, at Select Logical Drive (no control of the program
  // offers the migration methods' dialog: the mode is set as its choice
  // sets it).
  san::CZOVA2SelectLD &Start(int mode) {
    // Kept in the fixture because the tests go on to press buttons on the sheet and fetch its
    // later pages; it stays null until Start has run.
    sheet = RunWizardCommand();
    EXPECT_NE(sheet, nullptr);
    sheet->SetMode(mode);
    EXPECT_EQ(sheet->Active(), WizardPage::kZovaSelectLd);
    // The cast is unchecked, so the page id and the class named here must belong together.
    return *static_cast<san::CZOVA2SelectLD *>(sheet->Page(WizardPage::kZovaSelectLd));
  }
  // A click on row of list (with keys held).
  static void ClickRow(QTreeWidget &list, int row, Qt::KeyboardModifiers keys = {}) {
    // visualItemRect gives viewport coordinates, which is why the click goes to the viewport and
    // not to the list itself. The point lies 4 pixels inside the left edge, at half the row's
    // height.
    const QRect cell = list.visualItemRect(list.topLevelItem(row));
    clienttest::Click(*list.viewport(), QPoint(cell.left() + 4, cell.center().y()), keys);
  }
  void AddFirst(san::CZOVA2SelectLD &page) {
    ASSERT_GT(page.upper->topLevelItemCount(), 0);
    ClickRow(*page.upper, 0);
    Click(page, 350);
  }
  size_t Count42(size_t mark) { return CountOld(JournalSince(mark), 42); }
  san::CRaidSheet *sheet = nullptr;
};

TEST_F(OnlineExpansion, ACloneSendsItsRecordAndOpensTheDisplay) {
  san::CZOVA2SelectLD &ld = Start(san::kWizardClone);
  EXPECT_EQ(ld.lower->topLevelItemCount(), 0);
  EXPECT_FALSE(sheet->findChild<QPushButton *>("idc383") && ld.findChild<QPushButton *>("idc383")->isEnabled());
  AddFirst(ld);
  // Fatal, because the next lines dereference the row and a null item would end the whole test
  // program.
  ASSERT_EQ(ld.lower->topLevelItemCount(), 1);
  EXPECT_EQ(ld.lower->topLevelItem(0)->text(0).toStdString(), "Logical Drive 0");
  EXPECT_EQ(ld.lower->topLevelItem(0)->text(1).toStdString(), "A0");
  EXPECT_EQ(san::TheZovaSelection().drives_needed, 0) << "a clone needs no drive";
  EXPECT_TRUE(clienttest::SaveOpened(ld, "san", "CZOVA2SelectLD"));
  PressOnActive(*sheet, 383);
  ASSERT_EQ(sheet->Active(), WizardPage::kZovaSelectPhys);
  auto &phys = *static_cast<san::CZOVA2SelectPhys *>(sheet->Page(WizardPage::kZovaSelectPhys));
  EXPECT_TRUE(phys.finish->isEnabled()) << "mode 13 finishes with no drive";
  EXPECT_GT(phys.upper->topLevelItemCount(), 0) << "the unused disks";
  EXPECT_TRUE(clienttest::SaveOpened(phys, "san", "CZOVA2SelectPhys"));
  EXPECT_EQ(clienttest::CutCells(*phys.upper), std::vector<std::string>{}) << "the drives whole at the opening size";
  // Taken after the pages have loaded, so commands they sent on the way are not counted with those
  // of Finish.
  const size_t mark = JournalMark();
  boxes.ExpectDialog("CMoveArrayDlg", [](QDialog &d) {
    EXPECT_EQ(static_cast<san::CMoveArrayDlg &>(d).logical_drives->text().toStdString(), "0");
    EXPECT_TRUE(clienttest::SaveOpened(d, "san", "CMoveArrayDlg"));
    clienttest::PressId(d, 1);
    return d.result();
  });
  ASSERT_TRUE(clienttest::Press(*phys.finish));
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  const std::vector<std::string> sent = JournalSince(mark);
  ASSERT_EQ(CountOld(sent, 42), 1u);
  // rfind with position 0 can match only at the start of the entry, so this is a prefix test; 2a
  // is 42 in hexadecimal.
  const auto line =
      std::find_if(sent.begin(), sent.end(), [](const std::string &l) { return l.rfind("cdb 20 00 2a", 0) == 0; });
  // 24 characters cover "cdb " and the first seven bytes. The sixth byte is 02 for a clone; the
  // migration test below expects 03 there.
  EXPECT_EQ(line->substr(0, 24), "cdb 20 00 2a 00 00 02 00");
  EXPECT_TRUE(Pump([&] { return app->m_pLongOpStatusDlg != nullptr; })) << "the long-operation display";
}

TEST_F(OnlineExpansion, AMoveTakesTheArraysDrivesAndNeedsItsMemberCount) {
  san::CZOVA2SelectLD &ld = Start(san::kWizardMoveArray);
  AddFirst(ld);
  // Unlike the clone, which needs 0, a move holds Finish back until as many drives are chosen as
  // the array has members, here 3.
  EXPECT_EQ(san::TheZovaSelection().drives_needed, 3);
  PressOnActive(*sheet, 383);
  auto &phys = *static_cast<san::CZOVA2SelectPhys *>(sheet->Page(WizardPage::kZovaSelectPhys));
  EXPECT_FALSE(phys.finish->isEnabled());
  // Three drives chosen: Finish is offered.
  for (int i = 0; i < 3; ++i) ClickRow(*phys.upper, i, i ? Qt::ControlModifier : Qt::NoModifier);
  // Adds all three selected rows in one press: the first click selects row 0 alone, and the clicks
  // on rows 1 and 2 hold Ctrl, so they extend the selection instead of replacing it.
  Click(phys, 350);
  EXPECT_EQ(phys.lower->topLevelItemCount(), 3);
  EXPECT_TRUE(phys.finish->isEnabled());
}

TEST_F(OnlineExpansion, ASpannedDriveIsRefusedAndARefusedRequestOpensNothing) {
  san::CServerConnection &link = app->Connection();
  // Changes only the program's own table in the connection, not the simulated controller.
  link.m_LogicalDrives[0].span_count = 2;
  san::CZOVA2SelectLD &ld = Start(san::kWizardClone);
  boxes.ExpectBox("Online RAID Expansion can not be performed on a spanned array!", plat::IDOK);
  AddFirst(ld);
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(ld.lower->topLevelItemCount(), 0);
  // The page stays open while the count is put back, and the same drive is then accepted: the span
  // is checked at each add, not once when the page loads.
  link.m_LogicalDrives[0].span_count = 1;
  AddFirst(ld);
  PressOnActive(*sheet, 383);
  auto &phys = *static_cast<san::CZOVA2SelectPhys *>(sheet->Page(WizardPage::kZovaSelectPhys));
  // The box scripted below shows 0x109, which is 0x8109 without its top bit.
  Inject(linktest::SimId(2), "opcode", 42, 0x8109);
  boxes.ExpectDialog("CMoveArrayDlg", [](QDialog &d) {
    clienttest::PressId(d, 1);
    return d.result();
  });
  boxes.ExpectBox("Error returned by the server. Error code : 0x109.", plat::IDOK);
  ASSERT_TRUE(clienttest::Press(*phys.finish));
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  // Lets pending events run first; a display opened by a posted event would otherwise be missed
  // and the null check would pass too early.
  Pump();
  EXPECT_EQ(app->m_pLongOpStatusDlg, nullptr);
}

TEST_F(OnlineExpansion, AMigrationOffersTheLevelsAndSendsItsRecord) {
  san::CZOVA2SelectLD &ld = Start(san::kWizardMigration);
  AddFirst(ld);
  PressOnActive(*sheet, 383);
  ASSERT_EQ(sheet->Active(), WizardPage::kZovaSelectPhys);
  // No drive is chosen here: a migration may change the RAID level on the array's present drives
  // alone.
  PressOnActive(*sheet, 383);
  ASSERT_EQ(sheet->Active(), WizardPage::kZovaSelectRaidAndSize);
  auto &page = *static_cast<san::CZOVA2SelectRAIDAndSize *>(sheet->Page(WizardPage::kZovaSelectRaidAndSize));
  san::CZOVA2SelectRAIDAndSize::Row &row = page.rows[0];
  ASSERT_EQ(row.drive, 0);
  EXPECT_EQ(row.old_raid->text().toStdString(), "RAID 5");
  std::vector<std::string> offered;
  for (int i = 0; i < row.new_raid->count(); ++i) offered.push_back(row.new_raid->itemText(i).toStdString());
  // The order matters, since the level is chosen by index further down: item 2 is RAID 0+1.
  EXPECT_EQ(offered, (std::vector<std::string>{"RAID 3", "RAID 5", "RAID 0+1"}));
  EXPECT_EQ(row.new_raid->currentText().toStdString(), "RAID 5");
  // Only one logical drive was added, so the second row stays hidden.
  EXPECT_FALSE(page.rows[1].number->isVisibleTo(&page));
  EXPECT_TRUE(page.results[2]->text().startsWith("Old drive: Channel"));
  EXPECT_TRUE(clienttest::SaveOpened(page, "san", "CZOVA2SelectRAIDAndSize"));
  // RAID 0+1 doubles the logical size.
  ASSERT_TRUE(clienttest::ChooseComboItem(*row.new_raid, 2));
  // The expected text is worked out from the engine's own entry. A logical size of 8388608 would
  // give 8388608 * 2 / 2048 = 8192; the 2ull makes the product 64-bit, so a large size cannot
  // wrap.
  const uint32_t logical = Engine().LogicalDriveEntries()[0].logical_size;
  EXPECT_EQ(row.new_physical->text().toStdString(), std::to_string(logical * 2ull / 2048));
  const size_t mark = JournalMark();
  ASSERT_TRUE(clienttest::Press(*page.finish));
  const std::vector<std::string> sent = JournalSince(mark);
  ASSERT_EQ(CountOld(sent, 42), 1u) << testing::PrintToString(BoxTexts());
  const auto line =
      std::find_if(sent.begin(), sent.end(), [](const std::string &l) { return l.rfind("cdb 20 00 2a", 0) == 0; });
  EXPECT_EQ(line->substr(0, 24), "cdb 20 00 2a 00 00 03 00");
  std::string want;
  const san::ZovaMigration migrated[] = {{0, 6}};
  // Two lower-case digits for each byte, with the leading zero kept (5 becomes "05"), to match the
  // text in which the simulated host reports the request it received.
  for (uint8_t b : san::MigrationRequest(migrated, {})) want += QString::asprintf("%02x", b).toStdString();
  const nlohmann::json status = Control({{"cmd", "status"}});
  for (const nlohmann::json &u : status["units"])
    if (u["id"] == linktest::SimId(2)) {
      EXPECT_EQ(u["expansion_request"], want);
    }
}

TEST_F(OnlineExpansion, AMigrationWithADriveStopsAtItsStart) {
  san::CZOVA2SelectLD &ld = Start(san::kWizardMigration);
  AddFirst(ld);
  PressOnActive(*sheet, 383);
  auto &phys = *static_cast<san::CZOVA2SelectPhys *>(sheet->Page(WizardPage::kZovaSelectPhys));
  ClickRow(*phys.upper, 0);
  Click(phys, 350);
  PressOnActive(*sheet, 383);
  auto &page = *static_cast<san::CZOVA2SelectRAIDAndSize *>(sheet->Page(WizardPage::kZovaSelectRaidAndSize));
  // Marked before Finish, so the zero count below shows that the failed drive start kept command
  // 42 from being sent at all.
  const size_t mark = JournalMark();
  boxes.ExpectBox("Start device failed, can not continue.\n\nChannel: 0, Target: 3", plat::IDOK);
  ASSERT_TRUE(clienttest::Press(*page.finish));
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  EXPECT_EQ(Count42(mark), 0u);
  // The failure leaves the wizard open instead of ending the session.
  EXPECT_NE(san::OpenWizard(), nullptr);
}

} // namespace
} // namespace wizardtest
