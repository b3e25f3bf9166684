// The older LUN mapping page on the families scenario's controller below
// firmware number 1379 (kivserv, kivdrvd, the simulated host): its first
// showing reads the 32-byte map, the default source sends nothing, a
// failed read falls back to the default, nine planned drives show eight,
// and Apply's LUN 0 check keeps the page; its picture.
#include <gtest/gtest.h>

#include <QComboBox>

#include "clients/san/engine/config_engine.h"
#include "clients/san/wizard/lun_map_page.h"
#include "tests/clients/san_wizard_tests/wizard_fixture.h"

namespace wizardtest {
namespace {

using san::WizardPage;

class LunPage : public WizardTest {
protected:
  san::CLunMapPage &PageAt(int planned) {
    Open(Of(2));
    sheet = RunWizardCommand();
    EXPECT_NE(sheet, nullptr);
    sheet->SetMode(san::kWizardNew);
    san::LogicalDriveTable &entries = engine.LogicalDriveEntries();
    entries = san::LogicalDriveTable{};
    for (int i = 0; i < planned; ++i) {
      entries[size_t(i)].logical_size = 2048u * 100 * (i + 1);
      entries[size_t(i)].raid = i == 1 ? 7 : 5;
    }
    return *static_cast<san::CLunMapPage *>(sheet->Page(WizardPage::kLunMap));
  }
  san::CRaidSheet *sheet = nullptr;
};

TEST_F(LunPage, TheFirstShowingReadsTheOldMapAndApplyChecksLunZero) {
  san::CLunMapPage &page = PageAt(3);
  engine.Wizard().LunMapSource = 0; // from the controller
  const size_t mark = JournalMark();
  page.OnSetActive();
  EXPECT_EQ(CountOld(JournalSince(mark), 89), 1u) << "the first showing restores from the controller";
  EXPECT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
  // The controller's drive 0 is unmapped; the planned drives 1 and 2 get
  // the lowest free LUNs on the one port shown.
  EXPECT_EQ(page.PortMask(), 1);
  EXPECT_EQ(page.Table().Lun(0, 0), san::kNoLun);
  EXPECT_EQ(page.Table().Lun(0, 1), 0);
  EXPECT_EQ(page.Table().Lun(0, 2), 1);
  EXPECT_TRUE(page.Cell(0, 2)->isVisibleTo(&page));
  EXPECT_FALSE(page.Cell(1, 2)->isVisibleTo(&page)) << "a port outside the mask";
  EXPECT_FALSE(page.Cell(0, 3)->isVisibleTo(&page)) << "past the planned drives";
  EXPECT_EQ(page.Cell(0, 2)->itemText(page.Cell(0, 2)->count() - 1).toStdString(), "None");
  sheet->resize(sheet->minimumSize());
  EXPECT_TRUE(clienttest::SaveScreen(page, "san", "CLunMapPage"));

  // Clear All leaves no LUN 0: Apply keeps the page and sends nothing.
  Click(page, 836);
  const size_t before = JournalMark();
  boxes.ExpectBox("At least 1 host port does not have a LUN 0 mapped.\nClick OK to return to LUN Mapping.",
                  plat::IDOK);
  Click(page, 1);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  EXPECT_TRUE(JournalSince(before).empty());
  EXPECT_NE(san::OpenWizard(), nullptr);
  // Set Sequential; leaving the page fills the working map from the table.
  Click(page, 837);
  EXPECT_TRUE(page.OnKillActive());
  san::LunMap32 map32{};
  san::ImageToLunMap32(map32, engine.LunMapState().WorkingLunMap);
  EXPECT_EQ(map32[0], 0x80);
  EXPECT_EQ(map32[4], 0x40);
  EXPECT_EQ(map32[8], 0x20);
  EXPECT_EQ(map32[1], 0) << "C0P1 is not shown";
}

TEST_F(LunPage, TheDefaultSourceSendsNothingAndAFailedReadWarns) {
  san::CLunMapPage &page = PageAt(9);
  engine.Wizard().LunMapSource = 8;
  size_t mark = JournalMark();
  page.OnSetActive();
  EXPECT_EQ(CountOld(JournalSince(mark), 89), 0u);
  for (int d = 0; d < 8; ++d) EXPECT_EQ(page.Table().Lun(0, d), d) << "nine planned drives show eight";
  engine.Wizard().LunMapSource = 0;
  Inject(linktest::SimId(2), "opcode", 89, 0x8104, 3);
  boxes.ExpectBox("LUN Map read failed, code 0x0104, Unknown error", plat::IDOK);
  boxes.ExpectBox("Failed to get current LUN mapping image from controller.\nWill use default mapping.", plat::IDOK);
  mark = JournalMark();
  page.Restore();
  EXPECT_EQ(CountOld(JournalSince(mark), 89), 3u) << "three tries";
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  EXPECT_EQ(page.Table().Lun(0, 7), 7);
}

} // namespace
} // namespace wizardtest
