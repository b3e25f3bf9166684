// The wizard sheet as a user meets it: opened by the Administration menu
// over the controller window of rukcl as its main() builds it, and moved
// through the manual pages with its own buttons. At the size the program
// opens it, every page of the way shows whole: no text cut, no control off
// the sheet. The manual scenario's controllers bring each Logical Drives
// page and the LUN pages of firmware 1379-1634 and from 1635; the offline
// sources' older controller brings the LUN page below 1379.
#include <gtest/gtest.h>

#include "tests/clients/san_wizard_tests/wizard_program.h"

namespace {

using san::WizardPage;

class SheetSize : public wizardtest::WizardProgram {
protected:
  // Each manual page in turn, whole in the sheet as it opened, reached by
  // "Next >" until a page has none; the pages met.
  std::vector<WizardPage> WalkManualPages(san::CRaidSheet &sheet) {
    const QSize opened = sheet.size();
    std::vector<WizardPage> met;
    while (met.size() < sheet.Shown().size()) {
      met.push_back(sheet.Active());
      EXPECT_EQ(sheet.size(), opened) << "a page change keeps the sheet's size";
      clienttest::ExpectWhole(sheet, sheet.currentPage()->objectName().toStdString());
      if (!clienttest::FindButton(*sheet.currentPage(), "Next >") || !PressOnPage(sheet, "Next >")) break;
      QCoreApplication::processEvents();
    }
    return met;
  }
  void CloseSheet(san::CRaidSheet &sheet) {
    ASSERT_TRUE(PressOnPage(sheet, "Cancel"));
    ASSERT_TRUE(PumpGone([&] { return app->m_pWizard == nullptr; }));
  }
};

TEST_F(SheetSize, EveryManualPageOfEachFirmwareIsWholeAtTheOpeningSize) {
  Start(kivtest::source_dir() + "/etc/scenarios/manual.json");
  ASSERT_FALSE(HasFatalFailure());
  // The manual scenario: m2068, m2067, m1634, m1635.
  const struct {
    uint8_t controller;
    std::vector<WizardPage> pages;
  } cases[] = {
      {0, {WizardPage::kDrvGroup, WizardPage::kLogDrvConfRnd, WizardPage::kListLunMap}},
      {2, {WizardPage::kDrvGroup, WizardPage::kLogDrvConf, WizardPage::kListLunMapPage}},
      {3, {WizardPage::kDrvGroup, WizardPage::kLogDrvConf, WizardPage::kListLunMap}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE("controller " + std::to_string(c.controller));
    san::CRaidSheet *sheet = OpenWizard(c.controller);
    ASSERT_NE(sheet, nullptr);
    clienttest::ExpectWhole(*sheet, "CWelcomePage");
    Method(*sheet, "Manual Configuration...", "Edit Configuration");
    // The older mapping page tells of its network scan first.
    if (c.pages.back() == WizardPage::kListLunMapPage)
      boxes.ExpectBox("Scanning the network for all servers may take several minutes", plat::IDOK);
    EXPECT_EQ(WalkManualPages(*sheet), c.pages);
    CloseSheet(*sheet);
  }
}

TEST_F(SheetSize, TheLunPageBelow1379IsWholeWithItsCancelOnTheSheet) {
  Start(kivtest::source_dir() + "/etc/scenarios/offline-config.json");
  ASSERT_FALSE(HasFatalFailure());
  san::CRaidSheet *sheet = Manual(0, "Edit Configuration");
  ASSERT_NE(sheet, nullptr);
  WalkManualPages(*sheet);
  ASSERT_EQ(sheet->Active(), WizardPage::kLunMap);
  clienttest::ExpectWhole(*sheet, "CLunMapPage");
  CloseSheet(*sheet);
}

} // namespace
