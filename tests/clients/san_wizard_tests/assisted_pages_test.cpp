// The assisted pages on the simulated new-interface controller: a walk
// through an assisted new configuration, the done marks, the count that
// keeps the page, the capacity boxes and the stripe boxes; the pictures of
// the four pages.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include "clients/san/engine/config_engine.h"
#include "clients/san/wizard/assisted_pages.h"
#include "clients/san/wizard/welcome_page.h"
#include "tests/clients/san_wizard_tests/wizard_fixture.h"

namespace wizardtest {
namespace {

using san::WizardPage;

// Each test starts with the wizard sheet already open on its welcome page and with known
// preferences, then presses Next (383) from page to page. The sheet pointer is borrowed from the
// wizard command; the fixture never deletes it.
class Assisted : public WizardTest {
protected:
  void SetUp() override {
    WizardTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so it has to be checked
    // here before a controller is opened.
    if (HasFatalFailure()) return;
    Open(Of(4));
    // Set before the wizard runs, since the pages take their defaults from it: the closing 50 is
    // the percentage the walk later finds in the capacity box.
    app->settings.config_preference = {1, 0, 2, 1, 5, 1, 50}; // initialise Yes by default
    sheet = RunWizardCommand();
    // A fatal failure in SetUp keeps the test body from running, so the tests use the sheet
    // without a null check.
    ASSERT_NE(sheet, nullptr);
  }
  // Looks only inside the given page, because ids such as 383 occur on several pages. The result
  // is null when the id is missing or the widget is not a W, and callers dereference it directly.
  template <class W> W *Control(WizardPage page, int id) {
    return sheet->Page(page)->findChild<W *>(QString("idc%1").arg(id));
  }
  san::CRaidSheet *sheet = nullptr;
};

TEST_F(Assisted, AWalkThroughTheFourQuestions) {
  // The answer to the method dialog has to be queued before the click that brings the dialog up.
  ExpectMethod(385);
  Click(*sheet->Page(WizardPage::kWelcome), 386);
  ASSERT_EQ(sheet->Active(), WizardPage::kFaultTol);
  EXPECT_EQ(Engine().Wizard().wizard_mode, san::kWizardAssistedNew);
  EXPECT_EQ(Engine().Wizard().AssistStepMarks, (std::array<int, 4>{}));
  EXPECT_TRUE(Control<QRadioButton>(WizardPage::kFaultTol, 399)->isChecked());
  EXPECT_TRUE(Control<QRadioButton>(WizardPage::kFaultTol, 402)->isChecked());
  EXPECT_TRUE(Control<QRadioButton>(WizardPage::kFaultTol, 401)->isEnabled()) << "six drives";
  EXPECT_TRUE(clienttest::SaveOpened(*sheet, "san", "CFaultTol"));
  // Switches the hot spare from its default, No (402), to Yes, which is read back as kAnswerFirst
  // once Next has been pressed.
  ASSERT_TRUE(clienttest::Press(*Control<QRadioButton>(WizardPage::kFaultTol, 401)));

  Click(*sheet->Page(WizardPage::kFaultTol), 383);
  ASSERT_EQ(sheet->Active(), WizardPage::kOptimize);
  EXPECT_EQ(sheet->Answers().hot_spare, san::kAnswerFirst);
  // Each page's mark is set when Next leaves it, so the marks fill from the left as the walk goes
  // on.
  EXPECT_EQ(Engine().Wizard().AssistStepMarks, (std::array<int, 4>{1, 0, 0, 0}));
  EXPECT_EQ(Control<QRadioButton>(WizardPage::kOptimize, 415)->text().toStdString(),
            "Parity error correction (RAID 5, RAID 3)");
  EXPECT_TRUE(Control<QRadioButton>(WizardPage::kOptimize, 415)->isChecked());
  EXPECT_TRUE(clienttest::SaveOpened(*sheet, "san", "COptimizePage"));
  ASSERT_TRUE(clienttest::Press(*Control<QRadioButton>(WizardPage::kOptimize, 416)));

  Click(*sheet->Page(WizardPage::kOptimize), 383);
  ASSERT_EQ(sheet->Active(), WizardPage::kLogDrv);
  EXPECT_EQ(sheet->Answers().raid_choice, san::kAnswerSecond);
  // The first display asks the initialisation afresh: No.
  EXPECT_TRUE(Control<QRadioButton>(WizardPage::kLogDrv, 1728)->isChecked());
  EXPECT_GT(sheet->Answers().available_mb, 0u);
  auto *percent = Control<QLineEdit>(WizardPage::kLogDrv, 449);
  auto *mb = Control<QLineEdit>(WizardPage::kLogDrv, 1731);
  EXPECT_EQ(percent->text(), "50");
  EXPECT_EQ(mb->text().toUInt(), sheet->Answers().available_mb / 2);
  // The text goes in key by key: 1 and 15 are accepted, then the 0 is dropped. The megabytes
  // therefore follow 15 percent, rounded down by the integer division.
  ASSERT_TRUE(clienttest::TypeInto(*percent, "150"));
  EXPECT_EQ(percent->text(), "15") << "the 0 that makes 150 is not taken";
  EXPECT_EQ(mb->text().toUInt(), sheet->Answers().available_mb * 15 / 100);
  EXPECT_TRUE(clienttest::SaveOpened(*sheet, "san", "CLogDrvPage"));

  // A count above the controller's 32 keeps the page.
  auto *count = Control<QLineEdit>(WizardPage::kLogDrv, 413);
  // One above the limit, so the box must appear and Next must not move on; the valid 3 then passes
  // from the same page.
  ASSERT_TRUE(clienttest::TypeInto(*count, "33"));
  boxes.ExpectBox("Please enter an integer between 1 and 32.", plat::IDOK);
  Click(*sheet->Page(WizardPage::kLogDrv), 383);
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(sheet->Active(), WizardPage::kLogDrv);
  ASSERT_TRUE(clienttest::TypeInto(*count, "3"));
  Click(*sheet->Page(WizardPage::kLogDrv), 383);
  ASSERT_EQ(sheet->Active(), WizardPage::kOptimize1);
  EXPECT_EQ(sheet->Answers().logical_drive_count, 3);
  // The No that the page displayed is what gets stored, although the preference said Yes.
  EXPECT_EQ(sheet->Answers().initialise, san::kAnswerSecond);
  EXPECT_EQ(Engine().Wizard().AssistStepMarks, (std::array<int, 4>{1, 1, 1, 0}));

  // The stripe size may change in a new configuration; the cache line follows it.
  auto *stripe = Control<QComboBox>(WizardPage::kOptimize1, 438);
  auto *line = Control<QComboBox>(WizardPage::kOptimize1, 1729);
  EXPECT_TRUE(stripe->isEnabled());
  EXPECT_FALSE(line->isEnabled());
  EXPECT_EQ(stripe->count(), 4);
  EXPECT_TRUE(Control<QRadioButton>(WizardPage::kOptimize1, 360)->isChecked());
  // Choosing the second entry takes effect at once, before Next: the disabled cache line box shows
  // 16 KB and the controller description already holds 16.
  ASSERT_TRUE(clienttest::ChooseComboItem(*stripe, 1));
  EXPECT_EQ(line->currentText(), "16 KB");
  EXPECT_EQ(san::TheControllerDescription().CurrentStripeSize, 16u);
  EXPECT_TRUE(clienttest::SaveOpened(*sheet, "san", "COptimize1Page"));
  Click(*sheet->Page(WizardPage::kOptimize1), 383);
  EXPECT_EQ(sheet->Answers().stripe_index, 1);
  EXPECT_EQ(Engine().Wizard().AssistStepMarks, (std::array<int, 4>{1, 1, 1, 1}));
  // The collected parameters carry what was entered on the way: the 3 is the accepted count, not
  // the refused 33, and the 15 is the typed percentage, not the preference's 50.
  EXPECT_EQ(san::CollectAssistParams(sheet->Answers()), (san::AssistParams{1, 1, 3, 1, 1, 0, 15}));
}

// Method 570 leads to the add mode, where the pages open with more controls fixed than in a new
// configuration.
TEST_F(Assisted, AddingLogicalDrivesFixesTheSpareAndTheCapacity) {
  ExpectMethod(570);
  Click(*sheet->Page(WizardPage::kWelcome), 386);
  ASSERT_EQ(sheet->Active(), WizardPage::kFaultTol);
  EXPECT_FALSE(Control<QRadioButton>(WizardPage::kFaultTol, 401)->isEnabled());
  // Answers No to fault tolerance, which makes the next page fix its RAID level.
  ASSERT_TRUE(clienttest::Press(*Control<QRadioButton>(WizardPage::kFaultTol, 400)));
  Click(*sheet->Page(WizardPage::kFaultTol), 383);
  // Without fault tolerance an addition stripes: RAID 0, fixed.
  EXPECT_TRUE(Control<QRadioButton>(WizardPage::kOptimize, 415)->isChecked());
  EXPECT_FALSE(Control<QRadioButton>(WizardPage::kOptimize, 415)->isEnabled());
  EXPECT_EQ(Control<QRadioButton>(WizardPage::kOptimize, 415)->text().toStdString(),
            "Data striping, no fault tolerance (RAID 0)");
  Click(*sheet->Page(WizardPage::kOptimize), 383);
  EXPECT_FALSE(Control<QLineEdit>(WizardPage::kLogDrv, 449)->isEnabled());
  EXPECT_FALSE(Control<QLineEdit>(WizardPage::kLogDrv, 1731)->isEnabled());
  // The count is left as the page proposes it, and Next accepts that without a box.
  Click(*sheet->Page(WizardPage::kLogDrv), 383);
  EXPECT_FALSE(Control<QComboBox>(WizardPage::kOptimize1, 438)->isEnabled()) << "the stripe size stays";
}

} // namespace
} // namespace wizardtest
