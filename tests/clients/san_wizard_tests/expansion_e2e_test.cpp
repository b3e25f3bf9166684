// Automatic array expansions. On the families scenario's older-interface
// controller: the proposal grows the array by the free drives large
// enough, Details shows it as mode 11, a No sends nothing, and the
// controller's refusal to start an added drive is told by the link and
// leaves no long operation behind. On its new-interface pair, whose free
// disks report state 0 with the configured flag: they are offered as
// unconfigured drives and the array grows by them.
#include <gtest/gtest.h>

#include "clients/san/engine/config_engine.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/shell/global_status.h"
#include "clients/san/wizard/finish_page.h"
#include "tests/clients/san_wizard_tests/wizard_fixture.h"

namespace wizardtest {
namespace {

using san::WizardPage;

constexpr uint8_t kOpExpand = 42; // the older interface's expansion command

class Expansion : public WizardTest {
protected:
  void SetUp() override {
    WizardTest::SetUp();
  }
};

TEST_F(Expansion, AnAutomaticExpansionAddsTheFreeDrivesAndSendsOneRequest) {
  Open(Of(2));
  ASSERT_EQ(Engine().Wizard().expand.candidate_count, 1);
  app->m_bAssistedExpandAllowed = 1;
  san::CRaidSheet *sheet = RunWizardCommand();
  ASSERT_NE(sheet, nullptr);
  ExpectMethod(571);
  Click(*sheet->Page(WizardPage::kWelcome), 387);
  ASSERT_EQ(sheet->Active(), WizardPage::kFinish);
  const san::ExpandArrayInfo &x = Engine().Wizard().expand;
  EXPECT_EQ(x.chosen_array, 0);
  EXPECT_EQ(x.new_drive_count, 3) << "0:3, 0:4 and the 9 GB 1:2; the 1 GB 1:1 is too small";
  EXPECT_EQ(std::vector<uint16_t>(x.new_slots.begin(), x.new_slots.begin() + 3), (std::vector<uint16_t>{3, 4, 18}));
  EXPECT_EQ(x.drive_count_after, 6);
  EXPECT_EQ(x.create_new, 1);
  EXPECT_EQ(x.new_drive_id, 1) << "the lowest number not used";
  EXPECT_EQ(x.new_drive_raid, 5) << "parity, write cache off";
  auto &finish = *static_cast<san::CFinishPage *>(sheet->Page(WizardPage::kFinish));
  EXPECT_EQ(finish.Summary().physical_drives, 3);
  EXPECT_GT(finish.Summary().logical_mb, 0u);
  EXPECT_EQ(Engine().LogicalDriveEntries()[1].number, 1u);
  EXPECT_EQ(Engine().LogicalDriveEntries()[1].physical_size, x.free_size);

  // Details shows the expansion as mode 11 and gives mode 10 back.
  int shown_mode = -1;
  boxes.ExpectDialog("CConfyraDetails", [&](QDialog &d) {
    shown_mode = Engine().Wizard().wizard_mode;
    EXPECT_TRUE(clienttest::SaveOpened(d, "san", "CConfyraDetails"));
    clienttest::Press(d, "OK");
    return d.result();
  });
  Click(finish, 422);
  EXPECT_EQ(shown_mode, san::kWizardExpandDetails);
  EXPECT_EQ(Engine().Wizard().wizard_mode, san::kWizardAutoExpand);

  // A No to the question sends nothing.
  size_t mark = JournalMark();
  const std::string question = "Expand Array is not a reversible operation.\n\nDo you want to proceed?";
  boxes.ExpectBox(question, plat::IDNO);
  Click(finish, 420);
  EXPECT_TRUE(JournalSince(mark).empty()) << testing::PrintToString(JournalSince(mark));
  ASSERT_NE(san::OpenWizard(), nullptr);

  // Yes and the typed YES: the sheet goes and the request starts the
  // added drives; the controller refuses the first: the link's box, no
  // expansion command and no long operation.
  mark = JournalMark();
  boxes.ExpectBox(question, plat::IDYES);
  ExpectTyped("yes");
  boxes.ExpectBox("Expand Array: Physical Drive 0:3 failed to start. Aborting operation.", plat::IDOK);
  Click(finish, 420);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  EXPECT_EQ(CountOld(JournalSince(mark), 0x60), 0u);
  EXPECT_EQ(CountOld(JournalSince(mark), kOpExpand), 0u);
  EXPECT_TRUE(clienttest::WaitUntil([&] {
    Pump();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return app->m_pWizard == nullptr;
  }));
  Pump();
  EXPECT_EQ(app->m_pLongOpStatusDlg, nullptr);
}

TEST_F(Expansion, ANewInterfaceArrayGrowsByTheDisksInNoConfiguration) {
  const uint8_t controller = Of(4);
  Open(controller);
  if (HasFatalFailure()) return;
  // 0:3 and 0:4 belong to no disk array; the controller reports them
  // configured in state 0, which the controller window draws unconfigured.
  for (int t : {3, 4}) EXPECT_EQ(san::DeviceCell(0, t).display_kind, 1u) << t;
  ASSERT_EQ(Engine().Wizard().expand.candidate_count, 1);
  ASSERT_EQ(app->m_bAssistedExpandAllowed, 1u) << "the hot spare 1:0 reaches the member size";
  san::CRaidSheet *sheet = RunWizardCommand();
  ASSERT_NE(sheet, nullptr);
  ExpectMethod(571);
  Click(*sheet->Page(WizardPage::kWelcome), 387);
  ASSERT_EQ(sheet->Active(), WizardPage::kFinish);
  const san::ExpandArrayInfo &x = Engine().Wizard().expand;
  EXPECT_EQ(x.chosen_array, 0);
  ASSERT_EQ(x.new_drive_count, 2) << "the two disks in no configuration";
  EXPECT_EQ(std::vector<uint16_t>(x.new_slots.begin(), x.new_slots.begin() + 2), (std::vector<uint16_t>{3, 4}));
  EXPECT_EQ(x.drive_count_after, 5);
  auto &finish = *static_cast<san::CFinishPage *>(sheet->Page(WizardPage::kFinish));
  EXPECT_EQ(finish.Summary().physical_drives, 2);

  // Yes and the typed YES: one request with the two disks described as new
  // ones; the array has five members and the new drive lies on them all;
  // the controller window (firmware below 1862) opens the long-operation
  // display.
  boxes.ExpectBox("Expand Array is not a reversible operation.\n\nDo you want to proceed?", plat::IDYES);
  ExpectTyped("YES");
  Click(finish, 420);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  EXPECT_TRUE(clienttest::WaitUntil([&] {
    Pump();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return app->m_pWizard == nullptr;
  }));
  EXPECT_TRUE(Pump([&] { return app->m_pLongOpStatusDlg != nullptr; })) << "the long-operation display";
  ASSERT_EQ(Link().ReadConfiguration(controller), 0) << int(Link().m_FirmwareStatus);
  ASSERT_EQ(Link().m_DiskArrayCount, 1u);
  EXPECT_EQ(Link().m_DiskArrays[0].member_count, 5);
  ASSERT_EQ(Link().m_LogicalDriveCount, 2u);
  EXPECT_EQ(Link().m_LogicalDrives[1].member_count, 5);
}

} // namespace
} // namespace wizardtest
