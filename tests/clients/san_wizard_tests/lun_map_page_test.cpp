// The older LUN mapping page as a user reaches it: the wizard on the
// families scenario's controller below firmware number 1379 (kivserv,
// kivdrvd, the simulated host), Manual Configuration with Edit
// Configuration, logical drives added on the Logical Drives page, then
// "Next >". Its first showing reads the 32-byte map, a failed read falls
// back to the default, the eight planned drives a controller of this
// family takes show eight rows, and Apply's LUN 0 check keeps the page;
// its picture at the sheet's opening size.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>

#include "clients/san/engine/lun_table.h"
#include "clients/san/wizard/lun_map_page.h"
#include "tests/clients/san_wizard_tests/wizard_program.h"
#include "tests/clients/support/help_browser.h"

namespace wizardtest {
namespace {

using san::WizardPage;

class LunPage : public WizardProgram {
protected:
  void SetUp() override {
    Start(viewtest::ServerStack::FamiliesScenario());
    ASSERT_FALSE(HasFatalFailure());
  }
  // The controller of family 2 is the scenario's second: firmware 5.0.
  static constexpr uint8_t kFamily2 = 1;

  // Logical drives of mb each added on the Logical Drives page until the
  // plan holds planned drives.
  void AddLogicalDrives(san::CRaidSheet &sheet, int planned, int mb) {
    ASSERT_EQ(sheet.Active(), WizardPage::kLogDrvConf);
    QWidget &page = *sheet.currentPage();
    auto *logical = page.findChild<QLineEdit *>("idc85");
    ASSERT_NE(logical, nullptr);
    while (PlannedDrives() < planned) {
      const int before = PlannedDrives();
      ASSERT_TRUE(clienttest::TypeInto(*logical, QString::number(mb)));
      ASSERT_TRUE(clienttest::Press(page, "Add Drive"));
      ASSERT_EQ(PlannedDrives(), before + 1) << testing::PrintToString(BoxTexts());
    }
  }
  int PlannedDrives() {
    const san::LogicalDriveTable &entries = Engine().LogicalDriveEntries();
    int n = 0;
    while (n < int(entries.size()) && entries[size_t(n)].logical_size != 0) ++n;
    return n;
  }
  // From the Disk Arrays page to the LUN page with planned drives.
  san::CLunMapPage &ToLunPage(san::CRaidSheet &sheet, int planned) {
    EXPECT_TRUE(PressOnPage(sheet, "Next >"));
    AddLogicalDrives(sheet, planned, 100);
    EXPECT_TRUE(PressOnPage(sheet, "Next >"));
    EXPECT_EQ(sheet.Active(), WizardPage::kLunMap);
    return *static_cast<san::CLunMapPage *>(sheet.Page(WizardPage::kLunMap));
  }
};

TEST_F(LunPage, TheFirstShowingReadsTheOldMapAndApplyChecksLunZero) {
  san::CRaidSheet *sheet = Manual(kFamily2, "Edit Configuration");
  ASSERT_NE(sheet, nullptr);
  ASSERT_EQ(sheet->Active(), WizardPage::kDrvGroup);
  // Manual Configuration starts the LUN pages from the controller's map.
  EXPECT_NE(Engine().Wizard().LunMapSource, 8);
  const size_t mark = server.JournalMark();
  san::CLunMapPage &page = ToLunPage(*sheet, 3);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(server.CountOld(server.JournalSince(mark), 89), 1u) << "the first showing restores from the controller";
  EXPECT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
  // The controller's drive 0 is unmapped; the planned drives 1 and 2 get
  // the lowest free LUNs on the one port shown.
  EXPECT_EQ(page.PortMask(), 1);
  EXPECT_EQ(page.Table().Lun(0, 0), san::kNoLun);
  EXPECT_EQ(page.Table().Lun(0, 1), 0);
  EXPECT_EQ(page.Table().Lun(0, 2), 1);
  EXPECT_TRUE(page.Cell(0, 2)->isVisible());
  EXPECT_FALSE(page.Cell(1, 2)->isVisible()) << "a port outside the mask";
  EXPECT_FALSE(page.Cell(0, 3)->isVisible()) << "past the planned drives";
  EXPECT_EQ(page.Cell(0, 2)->itemText(page.Cell(0, 2)->count() - 1).toStdString(), "None");
  EXPECT_TRUE(clienttest::SaveOpened(page, "san", "CLunMapPage"));

  // Clear All leaves no LUN 0: Apply keeps the page and sends nothing.
  ASSERT_TRUE(clienttest::Press(page, "Clear All"));
  const size_t before = server.JournalMark();
  boxes.ExpectBox("At least 1 host port does not have a LUN 0 mapped.\nClick OK to return to LUN Mapping.",
                  plat::IDOK);
  ASSERT_TRUE(clienttest::Press(page, "Apply"));
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  EXPECT_TRUE(server.JournalSince(before).empty());
  EXPECT_NE(san::OpenWizard(), nullptr);
  // Set Sequential; leaving the page fills the working map from the table.
  ASSERT_TRUE(clienttest::Press(page, "Set Sequential"));
  ASSERT_TRUE(clienttest::Press(page, "< Back"));
  EXPECT_EQ(sheet->Active(), WizardPage::kLogDrvConf);
  san::LunMap32 map32{};
  san::ImageToLunMap32(map32, Engine().LunMapState().WorkingLunMap);
  EXPECT_EQ(map32[0], 0x80);
  EXPECT_EQ(map32[4], 0x40);
  EXPECT_EQ(map32[8], 0x20);
  EXPECT_EQ(map32[1], 0) << "C0P1 is not shown";
}

TEST_F(LunPage, AFailedReadWarnsAndFallsBackToTheDefaultMap) {
  san::CRaidSheet *sheet = Manual(kFamily2, "Edit Configuration");
  ASSERT_NE(sheet, nullptr);
  san::CLunMapPage &page = ToLunPage(*sheet, 8);
  ASSERT_FALSE(HasFatalFailure());
  // Restore reads the controller's map: three failed tries, then the
  // default, one LUN per planned drive in order.
  std::string said;
  ASSERT_EQ(server.SimCtl({"inject", "fam2", "opcode", "89", std::to_string(0x8104), "--count", "3"}, &said), 0)
      << said;
  boxes.ExpectBox("LUN Map read failed, code 0x0104, Unknown error", plat::IDOK);
  boxes.ExpectBox("Failed to get current LUN mapping image from controller.\nWill use default mapping.", plat::IDOK);
  const size_t restore = server.JournalMark();
  ASSERT_TRUE(clienttest::Press(page, "Restore"));
  EXPECT_EQ(server.CountOld(server.JournalSince(restore), 89), 3u) << "three tries";
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  for (int d = 0; d < 8; ++d) EXPECT_EQ(page.Table().Lun(0, d), d) << "eight planned drives, eight rows";
}

// F1 on the older pages opens their help: on the Logical Drives page a
// row's RAID list, which the page's table does not list, opens the page's
// own topic; on the LUN page a LUN list opens its section; in the WARNING
// that Apply shows, the word's box opens its section.
TEST_F(LunPage, F1OnTheOlderPagesAndTheWarningOpensTheirHelp) {
  clienttest::HelpBrowser browser(data, dir.path());
  auto shown = [&](size_t n) { return Pump([&] { return browser.Pages().size() == n; }); };
  san::CRaidSheet *sheet = Manual(kFamily2, "Edit Configuration");
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(PressOnPage(*sheet, "Next >"));
  AddLogicalDrives(*sheet, 1, 100);
  ASSERT_FALSE(HasFatalFailure());
  auto *raid = sheet->currentPage()->findChild<QComboBox *>("idc1479"); // the first row's RAID level
  ASSERT_NE(raid, nullptr);
  ASSERT_TRUE(raid->isVisible());
  raid->setFocus();
  clienttest::PressKey(*raid, Qt::Key_F1);
  ASSERT_TRUE(shown(1)) << testing::PrintToString(browser.Pages());
  std::vector<std::string> expected = {data + "/html/hidd_logical_drives.htm"};
  EXPECT_EQ(browser.Pages(), expected);

  ASSERT_TRUE(PressOnPage(*sheet, "Next >"));
  ASSERT_EQ(sheet->Active(), WizardPage::kLunMap);
  auto &page = *static_cast<san::CLunMapPage *>(sheet->Page(WizardPage::kLunMap));
  QComboBox *cell = page.Cell(0, 0);
  ASSERT_TRUE(cell->isVisible());
  cell->setFocus();
  clienttest::PressKey(*cell, Qt::Key_F1);
  ASSERT_TRUE(shown(2)) << testing::PrintToString(browser.Pages());
  expected.push_back(browser.PageOf(0x206C5));
  EXPECT_EQ(browser.Pages(), expected);
  EXPECT_EQ(expected.back(), "file://" + data + "/html/hidd_lun_mapping.htm#hidc_lun_list");

  ASSERT_TRUE(clienttest::Press(page, "Set Sequential"));
  boxes.ExpectDialog("CWarningDlg", [](QDialog &d) {
    auto *word = d.findChild<QLineEdit *>("idc1841");
    EXPECT_NE(word, nullptr);
    if (word) {
      word->setFocus();
      clienttest::PressKey(*word, Qt::Key_F1);
    }
    clienttest::PressId(d, 2);
    return d.result();
  });
  ASSERT_TRUE(clienttest::Press(page, "Apply"));
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  ASSERT_TRUE(shown(3)) << testing::PrintToString(browser.Pages());
  expected.push_back(browser.PageOf(0x22001));
  EXPECT_EQ(browser.Pages(), expected);
  EXPECT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
}

} // namespace
} // namespace wizardtest
