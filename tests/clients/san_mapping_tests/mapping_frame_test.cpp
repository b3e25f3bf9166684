// The SAN mapping page in the program as its main() builds it: rukcl on a
// seeded settings file with every room's windows, the administrator signed
// on from the command line, the controller window opened on the SAN
// mapping scenario's server (kivserv through socat, kivdrvd on the
// simulated host), the wizard opened from the Administration menu and
// moved on by the pages' own buttons, the mapping changed by clicks and
// keys on its lists and combo, Apply pressed on the page.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QPointer>
#include <QRadioButton>
#include <QTableWidget>
#include <QTreeWidget>

#include "clients/san/engine/config_engine.h"
#include "clients/san/link/lun_map.h"
#include "clients/san/shell/command_ids.h"
#include "clients/san/wizard/raid_sheet.h"
#include "clients/san/wizard/wizard_page.h"
#include "tests/clients/san_admin_tests/options_fixture.h"
#include "tests/clients/san_views_tests/scenario_frame.h"

namespace {

using namespace std::chrono_literals;
using san::WizardPage;
using viewtest::Control;

using clienttest::ClickCell;
using clienttest::PressKey;

// Every row of a list lies inside its viewport.
bool AllRowsShown(const QTableWidget &list) {
  for (int r = 0; r < list.rowCount(); ++r)
    if (!list.viewport()->rect().contains(list.visualItemRect(list.item(r, 0)))) return false;
  return true;
}

class MappingFrame : public viewtest::ScenarioFrame {
protected:
  std::string ScenarioName() const override { return "san_mapping.json"; }

  // Edit Configuration from the Administration menu, moved on to the SAN
  // mapping page by the pages' Next buttons; the journal's mark just
  // before the last Next goes to *entered when given.
  san::CRaidSheet *OpenMapping(size_t *entered = nullptr) {
    if (!clienttest::ChooseMenuItem(Frame(), san::cmd::kConfigurationWizard)) return nullptr;
    EXPECT_TRUE(Pump([&] { return san::OpenWizard() && san::OpenWizard()->isVisible(); }));
    san::CRaidSheet *sheet = san::OpenWizard();
    if (!sheet) return nullptr;
    boxes.ExpectDialog("CConfigMethodDlg", [](QDialog &d) {
      clienttest::PressId(d, 1842); // Edit Configuration
      return d.result();
    });
    EXPECT_TRUE(clienttest::PressId(*sheet->Page(WizardPage::kWelcome), 397));
    // Disk Arrays, then the Logical Drives page the firmware has.
    for (auto pages : {std::vector<WizardPage>{WizardPage::kDrvGroup},
                       std::vector<WizardPage>{WizardPage::kLogDrvConf, WizardPage::kLogDrvConfRnd}}) {
      const WizardPage active = sheet->Active();
      EXPECT_NE(std::find(pages.begin(), pages.end(), active), pages.end()) << int(active);
      if (std::find(pages.begin(), pages.end(), active) == pages.end()) return nullptr;
      if (entered) *entered = server.JournalMark();
      EXPECT_TRUE(clienttest::PressId(*sheet->Page(active), 383)); // Next >
    }
    const bool mapping = sheet->Active() == WizardPage::kListLunMap || sheet->Active() == WizardPage::kListLunMapPage;
    EXPECT_TRUE(mapping) << testing::PrintToString(BoxTexts());
    return mapping ? sheet : nullptr;
  }
};

// The page's Apply in Edit Configuration commits a change of the mapping
// alone: the pair's map read back holds it. The commit on a new-interface
// controller is followed by Physical Device Options for its online drives.
TEST_F(MappingFrame, AMappingOnlyChangeIsAppliedAndReadBack) {
  PickFirmware(1892);
  san::CRaidSheet *sheet = OpenMapping();
  ASSERT_NE(sheet, nullptr);
  QPointer<san::CRaidSheet> guard(sheet);
  QWidget &page = *sheet->Page(WizardPage::kListLunMap);
  auto *luns = Control<QTableWidget>(page, 2556);
  auto *lun = Control<QComboBox>(page, 2555);
  ASSERT_TRUE(luns && lun);
  ASSERT_EQ(luns->rowCount(), 2);
  // The pair's map is empty: each logical drive takes the first LUN its
  // combo offers on the first port (0, then 1), for every host.
  for (int row : {0, 1}) {
    ClickCell(*luns, row, 0);
    ASSERT_TRUE(lun->isEnabled()) << row;
    PressKey(*lun, Qt::Key_Home);
  }
  EXPECT_EQ(luns->item(0, 1)->text(), "0");
  EXPECT_EQ(luns->item(1, 1)->text(), "1");

  auto *apply = Control<QPushButton>(page, 1);
  ASSERT_NE(apply, nullptr);
  EXPECT_TRUE(apply->isEnabled()) << "a mapping-only change can be applied";
  boxes.ExpectDialog("CWarningDlg", [](QDialog &d) {
    EXPECT_TRUE(clienttest::TypeInto(*Control<QLineEdit>(d, 1841), "YES"));
    clienttest::PressId(d, 1);
    return d.result();
  });
  int listed = -1;
  boxes.ExpectDialog("CPhysDevOptionsDlg", [&](QDialog &d) {
    listed = Control<QTreeWidget>(d, 2520)->topLevelItemCount();
    clienttest::PressId(d, 2);
    return d.result();
  });
  ASSERT_TRUE(clienttest::Press(*apply));
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  EXPECT_TRUE(!guard || !guard->isVisible()) << "the commit closed the wizard";
  EXPECT_EQ(listed, 4) << "the pair's four online drives";

  san::LunMapImage map{};
  ASSERT_TRUE(san::TransferLunMap(app->Connection(), san::kLunMapRead, map, san::kWizardEdit));
  for (size_t drive : {0u, 1u}) {
    const size_t at = san::LunMapEntryOffset(drive, 0);
    EXPECT_EQ(map[at] & 0xD0, 0x90) << "mapped for every host: " << drive;
    EXPECT_EQ(map[at + san::kLunEntryLun], drive);
  }
}

// A map write the controller refuses: the pass-through's and the
// transfer's boxes with the controller's status, the commit's box, the
// wizard kept open, and the controller's map and configuration as they were.
TEST_F(MappingFrame, ARefusedMapWriteChangesNothing) {
  PickFirmware(1892);
  san::LunMapImage before{};
  ASSERT_TRUE(san::TransferLunMap(app->Connection(), san::kLunMapRead, before, san::kWizardEdit));
  san::CRaidSheet *sheet = OpenMapping();
  ASSERT_NE(sheet, nullptr);
  QWidget &page = *sheet->Page(WizardPage::kListLunMap);
  auto *luns = Control<QTableWidget>(page, 2556);
  for (int row : {0, 1}) {
    ClickCell(*luns, row, 0);
    PressKey(*Control<QComboBox>(page, 2555), Qt::Key_Home);
  }
  ASSERT_EQ(server.SimCtl({"inject", "m1892a", "sub-opcode", "212", "0x8109"}), 0);
  boxes.ExpectDialog("CWarningDlg", [](QDialog &d) {
    EXPECT_TRUE(clienttest::TypeInto(*Control<QLineEdit>(d, 1841), "YES"));
    clienttest::PressId(d, 1);
    return d.result();
  });
  boxes.ExpectBox("Error returned by firmware. Error code : 0x8109.", plat::IDOK);
  boxes.ExpectBox("LUN Map write failed, code 0x8109, Invalid LUN map", plat::IDOK);
  boxes.ExpectBox("LUN Map write failure.\nConfiguration save cannot be completed.", plat::IDOK);
  ASSERT_TRUE(clienttest::PressId(page, 1));
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  EXPECT_TRUE(sheet->isVisible()) << "the wizard stays open";
  san::LunMapImage after{};
  ASSERT_TRUE(san::TransferLunMap(app->Connection(), san::kLunMapRead, after, san::kWizardEdit));
  EXPECT_EQ(after, before);
  EXPECT_EQ(app->Connection().ReadConfiguration(app->m_nController.load()), 0);
  EXPECT_EQ(app->Connection().m_LogicalDrives[0].member_count, 3u) << "the configuration as read";
  sheet->close();
}

// On its first showing the page offers the ports of the topology its combo
// shows: on the pair's two-port link "Multi-Port" opens all four.
TEST_F(MappingFrame, TheFirstShowingOffersThePortsOfTheShownTopology) {
  PickFirmware(1892);
  san::CRaidSheet *sheet = OpenMapping();
  ASSERT_NE(sheet, nullptr);
  QWidget &page = *sheet->Page(WizardPage::kListLunMap);
  EXPECT_EQ(Control<QComboBox>(page, 2557)->currentText().toStdString(), "Multi-Port");
  for (int p = 0; p < 4; ++p) EXPECT_TRUE(Control<QRadioButton>(page, 2546 + p)->isEnabled()) << p;
  EXPECT_EQ(app->Engine().Wizard().SelectedTopology, 1) << "the commit writes what the combo shows";
  // Both lists show their rows whole at the size the sheet opens.
  auto *hosts = Control<QTableWidget>(page, 2545);
  ASSERT_EQ(hosts->rowCount(), 3);
  EXPECT_TRUE(AllRowsShown(*hosts)) << "the three hosts";
  // The selection controls have their room at the size the sheet opens.
  ClickCell(*Control<QTableWidget>(page, 2556), 0, 0);
  for (int id : {2555, 607}) {
    QWidget *control = page.findChild<QWidget *>(QString("idc%1").arg(id));
    EXPECT_GE(control->height(), control->minimumSizeHint().height()) << id;
  }
  EXPECT_TRUE(clienttest::SaveOpened(*sheet, "san", "CListLunMap"));
  sheet->close();
}

// The page for firmware numbers 1379 to 1634 shows each host's mark and
// WWN whole, and offers no "Change Host Tag" (a right click on a found
// host is its own tag change there).
TEST_F(MappingFrame, TheOlderPageShowsWholeHostsAndNoHostTagButton) {
  PickFirmware(1500);
  boxes.ExpectBox("Scanning the network for all servers may take several minutes", plat::IDOK);
  san::CRaidSheet *sheet = OpenMapping();
  ASSERT_NE(sheet, nullptr);
  ASSERT_EQ(sheet->Active(), WizardPage::kListLunMapPage);
  QWidget &page = *sheet->Page(WizardPage::kListLunMapPage);
  EXPECT_FALSE(Control<QPushButton>(page, 2542)->isEnabled());
  auto *hosts = Control<QTableWidget>(page, 2545);
  ASSERT_EQ(hosts->rowCount(), 3);
  EXPECT_EQ(hosts->item(0, 0)->text().toStdString(), "21 00 00 e0 8b 00 00 01");
  EXPECT_GE(hosts->columnWidth(0), static_cast<QAbstractItemView *>(hosts)->sizeHintForColumn(0)) << "the mark and the WWN whole";
  EXPECT_TRUE(clienttest::SaveOpened(*sheet, "san", "CListLunMapPage"));
  sheet->close();
}

} // namespace

namespace {

// The manual pages' scenario: controllers at firmware numbers 2068, 2067,
// 1634 and 1635 of type 100, each with logical drives 0, 2 and 5 and no
// host in its WWN table.
class ManualMapping : public MappingFrame {
protected:
  std::string ScenarioName() const override { return "manual.json"; }
};

// The controller at firmware number 2068 is of a type without a host-port
// topology: the page asks the controller for none, its grey combo shows
// none, the commit writes none, and the three drives' rows are all shown.
TEST_F(ManualMapping, ATypeWithoutTopologyShowsNone) {
  PickFirmware(2068);
  size_t entered = 0;
  san::CRaidSheet *sheet = OpenMapping(&entered);
  ASSERT_NE(sheet, nullptr);
  QWidget &page = *sheet->Page(WizardPage::kListLunMap);
  auto *combo = Control<QComboBox>(page, 2557);
  EXPECT_FALSE(combo->isEnabled());
  EXPECT_EQ(combo->count(), 0) << combo->currentText().toStdString();
  EXPECT_EQ(app->Engine().Wizard().SelectedTopology, -1) << "the commit writes no topology";
  const std::vector<std::string> sent = optionstest::CommandsOf(server.Journal(), entered);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "sub 208"), 0) << "no parameter block read for a topology";
  auto *luns = Control<QTableWidget>(page, 2556);
  ASSERT_EQ(luns->rowCount(), 3);
  EXPECT_TRUE(AllRowsShown(*luns)) << "the LUN list at the sheet's opening size";
  // Drive 0 takes LUN 0 for every host on C0P0; drive 2 is then not
  // offered LUN 0 there, though the page knows no host.
  ClickCell(*luns, 0, 0);
  PressKey(*Control<QComboBox>(page, 2555), Qt::Key_Home);
  EXPECT_EQ(luns->item(0, 1)->text(), "0");
  ClickCell(*luns, 1, 0);
  PressKey(*Control<QComboBox>(page, 2555), Qt::Key_Home);
  EXPECT_EQ(luns->item(1, 1)->text(), "1");
  sheet->close();
}

// The page for firmware numbers 1379 to 1634 names the controller's drives
// 0, 2 and 5 by their numbers, and its Set Sequential maps those drives'
// records of the map Apply writes.
TEST_F(ManualMapping, TheOlderPageMapsTheDrivesByTheirNumbers) {
  PickFirmware(1634);
  boxes.ExpectBox("Scanning the network for all servers may take several minutes", plat::IDOK);
  san::CRaidSheet *sheet = OpenMapping();
  ASSERT_NE(sheet, nullptr);
  ASSERT_EQ(sheet->Active(), WizardPage::kListLunMapPage);
  QWidget &page = *sheet->Page(WizardPage::kListLunMapPage);
  auto *luns = Control<QTableWidget>(page, 2556);
  ASSERT_EQ(luns->rowCount(), 3);
  std::vector<std::string> numbers, columns;
  for (int r = 0; r < 3; ++r) numbers.push_back(luns->item(r, 0)->text().left(3).toStdString());
  EXPECT_EQ(numbers, (std::vector<std::string>{" 0.", " 2.", " 5."}));
  auto *hosts = Control<QTableWidget>(page, 2545);
  for (int c = 1; c < hosts->columnCount(); ++c) columns.push_back(hosts->horizontalHeaderItem(c)->text().toStdString());
  EXPECT_EQ(columns, (std::vector<std::string>{"0", "2", "5"}));
  ASSERT_TRUE(clienttest::PressId(page, 2551)); // Set Sequential
  EXPECT_EQ(luns->item(2, 1)->text(), "2") << "drive 5, the third";
  // The map Apply would write: each drive's own record.
  const san::LunMapImage &map = app->Engine().LunMapState().WorkingLunMap;
  const std::pair<size_t, int> expected[] = {{0, 0}, {2, 1}, {5, 2}};
  for (const auto &[drive, lun] : expected) {
    const size_t at = san::LunMapEntryOffset(drive, 0);
    EXPECT_EQ(map[at] & 0x80, 0x80) << drive;
    EXPECT_EQ(map[at + san::kLunEntryLun], lun) << drive;
  }
  EXPECT_EQ(map[san::LunMapEntryOffset(1, 0)] & 0x80, 0) << "no drive 1";
  sheet->close();
}

} // namespace
