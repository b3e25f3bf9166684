// RAID migration (mode 12) through the online expansion pages, in the
// started frame over the real kivserv and kivdrvd on the simulated host:
// five logical drives share one RAID 5 array, a RAID 1 lies on another,
// and two drives are free. kivdrvd takes no old-interface command for an
// internal controller, so on the real stack Finish stops where a drive
// cannot start, or where the migration itself is refused; the accepted
// migration and its request bytes are shown over a scripted peer.
#include <QComboBox>

#include "clients/host/wizard/zova_migration_page.h"
#include "tests/clients/host_config_tests/scripted_controller.h"
#include "tests/clients/host_wizard_tests/wizard_fixture.h"

// Failure messages show the texts.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using namespace host;
using namespace hostwizard;

constexpr uint32_t kMemberBlocks = 10485760; // 5120 MB on each drive
constexpr uint32_t kDriveMb = 71132960 >> 11;

class Migration : public WizardWindow {
protected:
  std::string Scenario() override {
    std::ifstream in(hostlink::HostScenario());
    nlohmann::json host = nlohmann::json::parse(in);
    nlohmann::json &pci0 = host["controllers"][0];
    nlohmann::json lds = nlohmann::json::array();
    for (int n = 0; n < 5; ++n)
      lds.push_back({{"number", n}, {"raid", 5}, {"members", {{0, 0}, {0, 1}, {0, 2}}}, {"member_start", n * kMemberBlocks}, {"member_blocks", kMemberBlocks}});
    lds.push_back({{"number", 5}, {"raid", 1}, {"members", {{0, 3}, {0, 4}}}});
    pci0["configuration"]["logical_drives"] = lds;
    AddFreeDrives(pci0, {1, 2});
    return WriteScenario(host, "migration.json");
  }
  void BeforeView() override {
    NoAssistantOffer();
    app->m_WindowMakers.long_op_status = [this](QWidget *) {
      ++long_op_windows;
      return nullptr;
    };
  }

  // The sheet in mode 12 with logical drive 2 added (its array's five
  // come with it) and the drives of channel 1 targets chosen: its RAID
  // and size page.
  CZOVA2SelectRAIDAndSize *ToRaidAndSize(std::vector<int> targets) {
    if (!OpenWizard()) return nullptr;
    CRaidSheet *sheet = Sheet();
    boxes.ExpectDialog("COnlineExpansionDlg", [this](QDialog &d) {
      EXPECT_TRUE(clienttest::PressId(d, 2161));
      return d.result();
    });
    if (!PressOnPage("Online RAID Expansion...")) return nullptr;
    if (sheet->Mode() != kWizardMigration) return nullptr;
    EXPECT_EQ(sheet->windowTitle().toStdString(),
              "Online RAID Expansion  (" + app->m_ControllerLabel + ")   RAID Migration");
    auto *lds = static_cast<CZOVA2SelectLD *>(sheet->currentPage());
    if (!ClickRow(*lds->Configured(), "Logical Drive 2") || !clienttest::PressId(*lds, 350)) return nullptr;
    EXPECT_EQ(lds->Selected()->topLevelItemCount(), 5) << "the drives of the same array";
    EXPECT_EQ(lds->Configured()->topLevelItemCount(), 1);
    EXPECT_EQ(sheet->Online().required_drives, 3);
    if (!PressOnPage("Next >")) return nullptr;
    auto *phys = dynamic_cast<CZOVA2SelectPhys *>(sheet->currentPage());
    if (!phys) return nullptr;
    EXPECT_TRUE(Find<QPushButton>(phys, 383)->isVisibleTo(phys));
    EXPECT_FALSE(Find<QPushButton>(phys, 2182)->isVisibleTo(phys));
    // Each drive picked and added in turn.
    for (int t : targets)
      if (!ClickRow(*phys->Usable(), QString("Channel 1 - Target %1").arg(t)) || !clienttest::PressId(*phys, 350))
        return nullptr;
    EXPECT_EQ(phys->Selected()->topLevelItemCount(), int(targets.size()));
    // A stale code from an earlier migration must not reach the request.
    sheet->Online().new_raid[4] = 9;
    if (!PressOnPage("Next >")) return nullptr;
    return dynamic_cast<CZOVA2SelectRAIDAndSize *>(sheet->currentPage());
  }
  uint8_t Activity() {
    if (!app->m_GlobalStatus) return 0;
    return app->m_GlobalStatus->GetControllerActivity(app->m_CurrentServer, app->m_CurrentController).longOperation;
  }
  // Old opcode 42 reached pci0 (its journal entries start with the opcode).
  bool MigrationReachedTheController() {
    const nlohmann::json journal = Sim({{"cmd", "journal"}, {"last", 512}});
    for (const auto &e : journal["entries"])
      if (e["bytes"].get<std::string>().substr(0, 2) == "2a") return true;
    return false;
  }
  void Choose(QComboBox *combo, const char *level) {
    EXPECT_TRUE(clienttest::ChooseComboItem(*combo, combo->findText(level))) << level;
  }

  int long_op_windows = 0;
};

// The page shows the first four logical drives with their sizes over the
// grown array, the old and new drives; a new level changes the new
// physical size. On the real stack the drive does not start (kivdrvd takes
// no old opcode 16 for an internal controller), and without new drives
// the migration itself is refused: the wizard stays open, nothing runs.
TEST_F(Migration, ThePageAndTheRealStackRefusingIt) {
  CZOVA2SelectRAIDAndSize *page = ToRaidAndSize({1});
  ASSERT_NE(page, nullptr);
  CRaidSheet *sheet = Sheet();
  const QString logical = QString::number(2 * kMemberBlocks >> 11);
  for (int row = 0; row < 4; ++row) {
    EXPECT_EQ(page->RowText(row, 0), QString::number(row));
    EXPECT_EQ(page->RowText(row, 1), "RAID 5");
    EXPECT_EQ(page->RowText(row, 2), logical);
    EXPECT_EQ(page->RowText(row, 3), logical);
    EXPECT_EQ(page->RowText(row, 4), QString::number(3 * kMemberBlocks >> 11));
    // Over four drives the same data take a third more room.
    EXPECT_EQ(page->RowText(row, 5),
              QString::number(RaidPhysicalCapacity(5, logical.toUInt() << 11, 4) >> 11));
    QComboBox *combo = page->NewRaid(row);
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), "RAID 3");
    EXPECT_EQ(combo->itemText(2), "RAID 0+1");
    EXPECT_EQ(combo->currentText(), "RAID 5");
  }
  const QString drive = QString::number(kDriveMb);
  EXPECT_EQ(page->ResultLines(), (QStringList{"Old drive: Channel 0 Target 0  " + drive + " MB",
                                              "Old drive: Channel 0 Target 1  " + drive + " MB",
                                              "Old drive: Channel 0 Target 2  " + drive + " MB",
                                              "New drive: Channel 1 Target 1  " + drive + " MB"}));
  EXPECT_EQ(Find<QLabel>(page, 2186)->text(), QString("%1 MB").arg(3 * kDriveMb));
  EXPECT_EQ(Find<QLabel>(page, 2187)->text(), QString("%1 MB").arg(4 * kDriveMb));
  Choose(page->NewRaid(1), "RAID 0+1");
  EXPECT_EQ(page->RowText(1, 5), QString::number(logical.toUInt() * 2));
  EXPECT_TRUE(clienttest::SaveOpened(*sheet, "host", "CZOVA2SelectRAIDAndSize"));

  boxes.ExpectBox("Start device failed, can not continue.\n\nChannel: 1, Target: 1", plat::IDOK);
  EXPECT_TRUE(clienttest::PressId(*page, 2182));
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_FALSE(MigrationReachedTheController());

  // Back to the drives (their selection starts afresh), none chosen.
  ASSERT_TRUE(clienttest::PressId(*page, 392));
  ASSERT_EQ(sheet->ActivePage(), WizardPage::kZovaSelectPhys);
  ASSERT_TRUE(PressOnPage("Next >"));
  ASSERT_EQ(sheet->currentPage(), page);
  EXPECT_EQ(page->ResultLines().size(), 3);
  EXPECT_TRUE(Find<QPushButton>(page, 2182)->isEnabled()) << "Finish whatever the drives";
  // kivserv takes no old command for a new-interface controller.
  boxes.ExpectBox("Error returned by Kiv server. Error code : 0xf0b2.", plat::IDOK);
  EXPECT_TRUE(clienttest::PressId(*page, 2182));
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_FALSE(MigrationReachedTheController());
  QApplication::processEvents();
  EXPECT_EQ(Sheet(), sheet) << "the wizard stays open";
  EXPECT_EQ(Activity(), 0);
  EXPECT_EQ(long_op_windows, 0);
}

// Over a peer that takes old commands: the drive starts, the 73-byte
// request names the five logical drives (the fifth, without a row, with
// its own level), activity 3 and the status window follow, the sheet
// closes.
TEST_F(Migration, AnAcceptedMigrationSendsItsRequest) {
  CZOVA2SelectRAIDAndSize *page = ToRaidAndSize({2});
  ASSERT_NE(page, nullptr);
  Choose(page->NewRaid(1), "RAID 0+1");
  Choose(page->NewRaid(3), "RAID 3");

  hostconfig::ScriptedController controller{host::SlotGeometry{2, 16, 32}};
  clienttest::FakeServer fake;
  fake.Respond([&controller](const clienttest::Bytes &request) { return controller(request); });
  // The application's link on the peer for the Finish, then signed on to
  // the real server again.
  const uint16_t port = app->m_DataPort;
  app->m_DataPort = fake.port();
  link.Disconnect();
  ASSERT_EQ(link.Connect(app->GetCurrentServerAddress()), 0);
  app->m_DataPort = port;
  EXPECT_TRUE(clienttest::PressId(*page, 2182));
  ASSERT_EQ(link.Login(kAdmin, password), 0);

  EXPECT_EQ(controller.Log(), (std::vector<std::string>{"op16", "op42"}));
  const clienttest::Bytes &sent = controller.expansion;
  ASSERT_EQ(sent.size(), 8u + 73u);
  EXPECT_EQ(sent[0], 42);
  EXPECT_EQ(sent[3], 3) << "the migration form";
  const uint8_t *r = &sent[8];
  EXPECT_EQ(r[0], 1);
  EXPECT_EQ(r[8], 1);
  EXPECT_EQ(r[9], 2);
  EXPECT_EQ(r[24], 5);
  const std::pair<int, int> entries[] = {{0, 5}, {1, 6}, {2, 5}, {3, 3}, {4, 5}};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(r[25 + 3 * i], entries[i].first) << i;
    EXPECT_EQ(r[26 + 3 * i], entries[i].second) << i;
    EXPECT_EQ(r[27 + 3 * i], 0) << i;
  }
  EXPECT_EQ(Activity(), 3);
  ASSERT_TRUE(Pump([&] { return app->m_Wizard == nullptr; }));
  EXPECT_EQ(long_op_windows, 1);
}

} // namespace
