// The SAN mapping pages in the wizard on the simulated controllers of the
// SAN mapping scenario: what the page reads on its first showing, the
// mapping it edits, Edit Hosts by WWN-table index, the unreadable WWN table
// that ends the wizard, and the pictures of the three windows.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPointer>
#include <chrono>
#include <QPushButton>
#include <QTableWidget>

#include "clients/san/engine/config_engine.h"
#include "clients/san/mapping/edit_hosts_dlg.h"
#include "clients/san/mapping/list_lun_map.h"
#include "clients/san/wizard/wizard_pages.h"
#include "tests/clients/san_wizard_tests/wizard_fixture.h"

namespace wizardtest {
namespace {

using san::WizardPage;

class MappingHost : public linktest::SimulatedHost {
protected:
  void SetUp() override { StartOn(kivtest::source_dir() + "/etc/scenarios/san_mapping.json"); }
};

class MappingPages : public WizardOn<MappingHost> {
protected:
  void SetUp() override {
    WizardOn<MappingHost>::SetUp();
    if (HasFatalFailure()) return;
    san::InstallMappingPages();
    ASSERT_EQ(admin.GetControllerList(), 0);
    const int count = admin.m_Buffer[8];
    for (uint8_t c = 0; c < count; ++c) {
      ASSERT_EQ(admin.GetControllerInfoNew(c), 0);
      const int word = admin.m_Buffer[29] << 8 | admin.m_Buffer[28];
      by_firmware.emplace((word >> 8) * 256 + (word & 0xFF), c); // a pair: its first controller
    }
  }
  void TearDown() override {
    san::SetMappingPageMaker(nullptr);
    WizardOn<MappingHost>::TearDown();
  }
  // The wizard in Edit Configuration on the controller of the firmware
  // number, moved on to its mapping page.
  san::CRaidSheet *ToMapping(int firmware) {
    Open(by_firmware.at(firmware));
    san::CRaidSheet *sheet = RunWizardCommand();
    if (!sheet) return nullptr;
    sheet->show();
    ExpectMethod(1842);
    Click(*sheet->Page(WizardPage::kWelcome), 397);
    sheet->PressNext();
    sheet->PressNext();
    return sheet;
  }
  std::map<int, uint8_t> by_firmware;
};

TEST_F(MappingPages, At1892ThePageMapsDrivesAndEditHostsMovesAccessByIndex) {
  const size_t mark = JournalMark();
  san::CRaidSheet *sheet = ToMapping(1892);
  ASSERT_NE(sheet, nullptr);
  ASSERT_EQ(sheet->Active(), WizardPage::kListLunMap);
  auto &page = *static_cast<san::CSanMappingPage *>(sheet->Page(WizardPage::kListLunMap));
  san::SanMapping *m = page.Model();
  ASSERT_NE(m, nullptr) << testing::PrintToString(BoxTexts());
  // The table and the map were read with the new-interface requests.
  const auto lines = JournalSince(mark);
  auto count = [&](const char *prefix) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string &l) { return l.find(prefix) == 0; });
  };
  EXPECT_EQ(count("cdb 22 00 ab"), 1) << "171 once";
  EXPECT_EQ(count("cdb 22 00 d3"), 32) << "211 for every drive";
  ASSERT_EQ(m->hosts.size(), 3u);
  EXPECT_EQ(m->rows, (std::vector<int>{0, 1}));
  auto *hosts = page.findChild<QTableWidget *>("idc2545");
  ASSERT_NE(hosts, nullptr);
  EXPECT_EQ(hosts->columnCount(), 3);
  EXPECT_EQ(hosts->item(1, 0)->text(), "21 00 00 e0 8b 00 00 02");

  // Drive 0 at LUN 0 seen by host row 1 (entry 2) only.
  page.OnLunRow(0);
  auto *lun = page.findChild<QComboBox *>("idc2555");
  ASSERT_TRUE(lun->isEnabled());
  lun->setCurrentText("0");
  page.OnLunChosen();
  EXPECT_EQ(page.findChild<QTableWidget *>("idc2556")->item(0, 1)->text(), "0");
  page.OnEnableAll(false);
  page.OnHostCell(0, 1);
  boxes.ExpectBox("LUN not accessible on this host", plat::IDOK); // entry 5 is logged in nowhere
  page.OnHostCell(2, 1);
  EXPECT_EQ(hosts->item(1, 1)->text(), "X");
  EXPECT_EQ(hosts->item(0, 1)->text(), "-");
  sheet->resize(sheet->minimumSize().expandedTo(QSize(760, 560)));
  EXPECT_TRUE(clienttest::SaveScreen(page, "san", "CListLunMap"));

  // Edit Hosts: the Not Connected entry 5 is replaced by the Connected
  // entry 2; on OK the table closes up and entry 2's row keeps drive 0.
  boxes.ExpectDialog("CEditHostsDlg", [](QDialog &d) {
    d.show();
    auto *list = d.findChild<QTableWidget *>("idc2610");
    list->selectRow(1);
    list->selectRow(2);
    EXPECT_TRUE(d.findChild<QPushButton *>("idc2609")->isEnabled());
    EXPECT_TRUE(clienttest::SaveScreen(d, "san", "CEditHostsDlg"));
    d.findChild<QPushButton *>("idc2609")->click();
    EXPECT_EQ(list->rowCount(), 2);
    d.findChild<QPushButton *>("idc1")->click();
    return d.result();
  });
  page.OnEditHosts();
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  ASSERT_EQ(m->hosts.size(), 2u);
  EXPECT_EQ(m->hosts[1].wwn_index, 1);
  EXPECT_EQ(m->table[12 + 7], 2) << "entry 1 now holds the former entry 2";
  const san::LunMapImage &image = engine.LunMapState().WorkingLunMap;
  EXPECT_TRUE(san::HostBit(image, san::LunMapEntryOffset(0, 0), 1)) << "entry 5's access handed over";
  EXPECT_FALSE(san::HostBit(image, san::LunMapEntryOffset(0, 0), 0));
  EXPECT_FALSE(san::HostBit(image, san::LunMapEntryOffset(0, 0), 2)) << "no row keeps index 2";
  sheet->close();
}

TEST_F(MappingPages, At1700TheOldReadAndNoEditHosts) {
  const size_t mark = JournalMark();
  san::CRaidSheet *sheet = ToMapping(1700);
  ASSERT_NE(sheet, nullptr);
  auto &page = *static_cast<san::CSanMappingPage *>(sheet->Page(WizardPage::kListLunMap));
  ASSERT_NE(page.Model(), nullptr) << testing::PrintToString(BoxTexts());
  EXPECT_EQ(CountOld(JournalSince(mark), 0xD3), 1u);
  EXPECT_FALSE(page.findChild<QPushButton *>("idc2607")->isEnabled());
  sheet->close();
}

TEST_F(MappingPages, At1500TheOlderPageShowsItsEightPlaces) {
  boxes.ExpectBox("Scanning the network for all servers may take several minutes", plat::IDOK);
  san::CRaidSheet *sheet = ToMapping(1500);
  ASSERT_NE(sheet, nullptr);
  ASSERT_EQ(sheet->Active(), WizardPage::kListLunMapPage);
  auto &page = *static_cast<san::CSanMappingPage *>(sheet->Page(WizardPage::kListLunMapPage));
  ASSERT_NE(page.Model(), nullptr) << testing::PrintToString(BoxTexts());
  EXPECT_FALSE(page.findChild<QPushButton *>("idc2607")->isEnabled());
  EXPECT_EQ(page.findChild<QTableWidget *>("idc2545")->horizontalHeaderItem(0)->text(), "Hosts");
  page.OnLunRow(0);
  EXPECT_EQ(page.findChild<QComboBox *>("idc2555")->count(), 9) << "0-7 and None";
  sheet->resize(sheet->minimumSize().expandedTo(QSize(760, 560)));
  EXPECT_TRUE(clienttest::SaveScreen(page, "san", "CListLunMapPage"));
  sheet->close();
}

TEST_F(MappingPages, AnUnreadableWwnTableEndsTheWizard) {
  Inject("m1892a", "sub-opcode", 171, 0x8104);
  boxes.ExpectBox("Can't read WWNtable.", plat::IDOK);
  san::CRaidSheet *sheet = ToMapping(1892);
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  auto &page = *static_cast<san::CSanMappingPage *>(sheet->Page(WizardPage::kListLunMap));
  EXPECT_FALSE(page.findChild<QPushButton *>("idc483")->isEnabled());
  EXPECT_EQ(page.Model(), nullptr);
  QPointer<san::CRaidSheet> guard(sheet);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (guard && guard->isVisible() && std::chrono::steady_clock::now() < until)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_TRUE(!guard || !guard->isVisible()) << "the posted close ended the wizard";
}

} // namespace
} // namespace wizardtest
