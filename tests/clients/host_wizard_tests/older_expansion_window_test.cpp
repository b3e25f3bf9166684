// Expand Array on firmware 6.00 (the default scenario's pci0, two free
// drives added on channel 1), in the started frame over the real kivserv
// and kivdrvd: automatic and assisted Expand Array pick the array and its
// drives, the Finish page plans the logical drive of the added space, and
// Apply leaves the grown array and that drive on the controller with the
// existing drives keeping their size; Details lays the expansion out
// first; declining or a refusal changes nothing.
#include "clients/host/shell/main_menu.h"
#include "tests/clients/host_wizard_tests/wizard_fixture.h"

namespace {

using namespace host;
using namespace hostwizard;

constexpr const char *kExpandQuestion = "Expand Array is not a reversible operation.\n\nDo you want to proceed?";
constexpr int kZova = 198;
constexpr int kAutomaticButton = 387, kAssistedButton = 386;
constexpr int kForegroundQuestion = 62205;

class OlderFirmwareExpansion : public OlderFirmwareWithFreeDrives {
protected:
  // The sheet opened from the Administration menu, Expand Array chosen by
  // button: its Finish page after the step pages' Next (the assisted
  // "4. Logical Drives" asks for logical_drives, answered in the box that
  // follows: initialised in the background).
  CFinishPage *ExpandArray(int button, int logical_drives = 0) {
    if (!OpenWizard()) return nullptr;
    ExpectMethod(kIdExpandArray);
    if (!clienttest::PressId(*Sheet()->currentPage(), button)) return nullptr;
    for (int step = 0; step < 8 && Sheet() && !dynamic_cast<CFinishPage *>(Sheet()->currentPage()); ++step) {
      if (auto *count = Find<QLineEdit>(Sheet()->currentPage(), 413); count && logical_drives > 0) {
        if (!clienttest::TypeInto(*count, QString::number(logical_drives))) return nullptr;
        boxes.ExpectBox(LoadHostString(kForegroundQuestion), plat::IDNO);
      }
      if (!PressOnPage("Next >")) return nullptr;
    }
    return Sheet() ? dynamic_cast<CFinishPage *>(Sheet()->currentPage()) : nullptr;
  }
  // The new-interface expansion commands pci0 took.
  int Expansions() {
    int n = 0;
    const nlohmann::json journal = Sim({{"cmd", "journal"}, {"last", 512}});
    for (const auto &e : journal["entries"]) {
      const std::string hex = e["bytes"].get<std::string>();
      if (hex.size() >= 22 * 3 && std::stoul(hex.substr(21 * 3, 2), nullptr, 16) == kZova) ++n;
    }
    return n;
  }
  uint8_t Activity() {
    if (!app->m_GlobalStatus) return 0;
    return app->m_GlobalStatus->GetControllerActivity(app->m_CurrentServer, app->m_CurrentController).longOperation;
  }
  // Apply on the Finish page, both questions answered Yes.
  void ApplyWithYes(CFinishPage *finish) {
    boxes.ExpectBox(kExpandQuestion, plat::IDYES);
    ExpectWarning("yes");
    ASSERT_TRUE(clienttest::PressId(*finish, 420));
    ASSERT_TRUE(Pump([&] { return app->m_Wizard == nullptr; })) << ::testing::PrintToString(boxes.Dialogs());
    EXPECT_TRUE(boxes.AllExpectedShown());
  }
};

TEST_F(OlderFirmwareExpansion, AutomaticExpandArrayGrowsTheArrayAndAddsItsDrive) {
  ASSERT_EQ(View()->IsFirmwareNewerThan609(), 0);
  const nlohmann::json before = Pci0()["logical_drives"];
  CFinishPage *finish = ExpandArray(kAutomaticButton);
  ASSERT_NE(finish, nullptr);
  ASSERT_EQ(Sheet()->Mode(), kWizardAutomaticExpand);
  const ExpandArrayInfo x = View()->Workspace().wizard->expand;
  // Array 1 is the RAID 1 of two members: it takes both free drives.
  EXPECT_EQ(x.target_array, 1);
  EXPECT_EQ(x.resulting_count, 4u);
  EXPECT_EQ(x.expansion_row_added, 1u) << "the remembered answers plan one logical drive";
  EXPECT_EQ(Find<QLabel>(finish, 398)->text(), "2");
  EXPECT_EQ(Find<QLabel>(finish, 393)->text(), "1");
  EXPECT_EQ(Find<QLabel>(finish, 440)->text(), "RAID 5");
  EXPECT_TRUE(clienttest::SaveOpened(*Sheet(), "host", "CFinishPage-expand"));
  ApplyWithYes(finish);
  EXPECT_EQ(Expansions(), 1);
  EXPECT_TRUE(app->m_LongOpStatusDlg) << "the long operation's status window";
  EXPECT_NE(Activity(), 0);
  EXPECT_EQ(View()->Model().refresh_switch, 1);
  ExpectGrownWithNewDrive(before, 5);
}

// Automatic, Details looked at first: the look changes no answer, so
// Apply still adds the planned logical drive and the remembered answers
// keep planning one for later expansions.
TEST_F(OlderFirmwareExpansion, AutomaticExpandArrayWithDetailsFirstKeepsItsDrive) {
  const nlohmann::json before = Pci0()["logical_drives"];
  CFinishPage *finish = ExpandArray(kAutomaticButton);
  ASSERT_NE(finish, nullptr);
  ASSERT_EQ(Sheet()->Mode(), kWizardAutomaticExpand);
  boxes.ExpectDialog("CConfyraDetails", [](QDialog &d) {
    EXPECT_TRUE(clienttest::PressId(d, 1));
    return d.result();
  });
  ASSERT_TRUE(clienttest::PressId(*finish, 422));
  EXPECT_EQ(Find<QLabel>(finish, 393)->text(), "1") << "the summary after the look";
  ApplyWithYes(finish);
  EXPECT_EQ(Expansions(), 1);
  ExpectGrownWithNewDrive(before, 5);
  EXPECT_NE(ControllerDrives().find("  logical drive 2: RAID 5, "), std::string::npos) << ControllerDrives();
  EXPECT_EQ(View()->Workspace().wizard->auto_settings.drive_count, 1u) << "the remembered count";
}

// Assisted: the Details sheet lays the grown array out first (mode 11)
// and gives the mode back; Apply then sends what the Finish page planned.
TEST_F(OlderFirmwareExpansion, AssistedExpandArrayWithDetailsFirst) {
  const nlohmann::json before = Pci0()["logical_drives"];
  CFinishPage *finish = ExpandArray(kAssistedButton, 1);
  ASSERT_NE(finish, nullptr);
  ASSERT_EQ(Sheet()->Mode(), kWizardAssistedExpand);
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(Find<QLabel>(finish, 393)->text(), "1");
  int members = 0;
  boxes.ExpectDialog("CConfyraDetails", [&](QDialog &d) {
    EXPECT_EQ(Sheet()->Mode(), kWizardDetailsExpansion);
    const ExpandArrayInfo &x = View()->Workspace().wizard->expand;
    if (const CArrayItem *array = View()->Workspace().working->GetDriveGroup(1)) members = array->MemberCount();
    EXPECT_EQ(x.added_count, 2u);
    EXPECT_EQ(x.expansion_row_added, 1u);
    EXPECT_TRUE(clienttest::SaveOpened(d, "host", "CConfyraDetails-expand"));
    EXPECT_TRUE(clienttest::PressId(d, 1));
    return d.result();
  });
  ASSERT_TRUE(clienttest::PressId(*finish, 422));
  EXPECT_EQ(members, 4) << "the grown array on the Details page";
  ASSERT_EQ(Sheet()->Mode(), kWizardAssistedExpand) << "the mode comes back";
  ApplyWithYes(finish);
  EXPECT_EQ(Expansions(), 1);
  ExpectGrownWithNewDrive(before, 5);
}

// The status window closed while the expansion runs (as after a restart
// of the client, when no window follows it): once the controller has
// finished, the controller view's next load finds it over and Confyra and
// Clear Configuration come back.
TEST_F(OlderFirmwareExpansion, TheCommandsComeBackWhenTheViewFindsTheExpansionOver) {
  CFinishPage *finish = ExpandArray(kAutomaticButton);
  ASSERT_NE(finish, nullptr);
  ApplyWithYes(finish);
  ASSERT_TRUE(Pump([&] { return app->m_LongOpStatusDlg != nullptr; }));
  ASSERT_TRUE(clienttest::PressId(*app->m_LongOpStatusDlg.data(), 2));
  ASSERT_TRUE(Pump([&] { return !app->m_LongOpStatusDlg; }));
  EXPECT_EQ(Activity(), 3);
  EXPECT_FALSE(Enabled("&Administration", kWizardCommand)) << "grey while the expansion runs";
  ASSERT_EQ(SimCtl({"step", "3600000"}), 0);
  ASSERT_EQ(LogicalDrive(1)["operation"], "none") << "the controller has finished";
  // The view closed and opened again from the View menu: its load.
  ASSERT_TRUE(Pick("&View", cmd::kControllerView));
  ASSERT_TRUE(Pump([&] { return !app->m_ControllerViewWnd || !app->m_ControllerViewWnd->isVisible(); }));
  ASSERT_TRUE(Pump([&] { return !app->m_ControllerViewWnd; }));
  ASSERT_TRUE(Pick("&View", cmd::kControllerView));
  ASSERT_TRUE(Pump([&] { return app->m_ControllerViewWnd != nullptr; }));
  EXPECT_EQ(Activity(), 0);
  EXPECT_TRUE(Enabled("&Administration", kWizardCommand));
  EXPECT_TRUE(Enabled("&File", cmd::kClearConfiguration));
}

// No to the question: nothing is sent, the wizard closes all the same.
TEST_F(OlderFirmwareExpansion, DecliningStillCloses) {
  const nlohmann::json before = Pci0()["logical_drives"];
  CFinishPage *finish = ExpandArray(kAutomaticButton);
  ASSERT_NE(finish, nullptr);
  boxes.ExpectBox(kExpandQuestion, plat::IDNO);
  ASSERT_TRUE(clienttest::PressId(*finish, 420));
  ASSERT_TRUE(Pump([&] { return app->m_Wizard == nullptr; }));
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(Expansions(), 0);
  EXPECT_EQ(Activity(), 0);
  EXPECT_EQ(View()->Model().refresh_switch, 1);
  EXPECT_EQ(Pci0()["logical_drives"], before);
}

// The controller refuses the expansion: its status in the firmware box,
// no long operation, the configuration as it was.
TEST_F(OlderFirmwareExpansion, ARefusalShowsTheStatusAndChangesNothing) {
  const nlohmann::json before = Pci0()["logical_drives"];
  CFinishPage *finish = ExpandArray(kAutomaticButton);
  ASSERT_NE(finish, nullptr);
  std::string said;
  ASSERT_EQ(SimCtl({"inject", "pci0", "sub-opcode", std::to_string(kZova), "0x8104", "--count", "1"}, &said), 0)
      << said;
  boxes.ExpectBox(kExpandQuestion, plat::IDYES);
  ExpectWarning("yes");
  boxes.ExpectBox("Error returned by firmware. Error code : 0x8104.", plat::IDOK);
  ASSERT_TRUE(clienttest::PressId(*finish, 420));
  ASSERT_TRUE(Pump([&] { return app->m_Wizard == nullptr; }));
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(Activity(), 0);
  EXPECT_EQ(Pci0()["logical_drives"], before);
}

} // namespace
