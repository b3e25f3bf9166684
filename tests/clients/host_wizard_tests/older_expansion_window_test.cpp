// Expand Array on firmware 6.00 (the default scenario's pci0, two free
// drives added on channel 1), in the started frame over the real kivserv
// and kivdrvd: automatic Expand Array picks the array and its drives, the
// Finish page's Apply asks, and the controller grows the array; declining
// still closes the wizard and sends nothing.
#include "tests/clients/host_wizard_tests/wizard_fixture.h"

namespace {

using namespace host;
using namespace hostwizard;

constexpr const char *kExpandQuestion = "Expand Array is not a reversible operation.\n\nDo you want to proceed?";
constexpr int kZova = 198;

class OlderFirmwareExpansion : public WizardOnOlderFirmware {
protected:
  std::string Scenario() override {
    std::ifstream in(WizardOnOlderFirmware::Scenario());
    nlohmann::json host = nlohmann::json::parse(in);
    for (auto &c : host["controllers"])
      if (c["id"] == "pci0")
        for (int target : {1, 2})
          c["devices"].push_back({{"channel", 1}, {"target", target}, {"vendor", "KIVSYS"}, {"product", "SIMDISK 36G"},
                                  {"blocks", 71132960}});
    const std::string path = ShellTest::dir.file("older-expansion.json");
    std::ofstream(path) << host.dump(2);
    return path;
  }
  void BeforeView() override {
    AlertSettings alerts = app->Alerts();
    alerts.auto_config_on = 0;
    app->SetAlerts(alerts);
    app->m_WindowMakers.long_op_status = [this](QWidget *) {
      ++long_op_windows;
      return nullptr;
    };
  }
  // The sheet opened, automatic Expand Array chosen: its Finish page.
  CFinishPage *AutomaticExpandArray() {
    if (!app->m_Commands.Run(kWizardCommand) || !Sheet()) return nullptr;
    ExpectMethod(kIdExpandArray);
    Find<QPushButton>(Sheet()->currentPage(), 387)->click();
    return dynamic_cast<CFinishPage *>(Sheet()->currentPage());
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
  int long_op_windows = 0;
};

TEST_F(OlderFirmwareExpansion, AutomaticExpandArrayGrowsTheArray) {
  ASSERT_EQ(View()->IsFirmwareNewerThan609(), 0);
  CFinishPage *finish = AutomaticExpandArray();
  ASSERT_NE(finish, nullptr);
  ASSERT_EQ(Sheet()->Mode(), kWizardAutomaticExpand);
  const ExpandArrayInfo x = View()->Workspace().wizard->expand;
  ASSERT_NE(x.target_array, kNoTargetArray);
  ASSERT_GT(x.added_count, 0u);
  const nlohmann::json before = Pci0()["logical_drives"];
  EXPECT_TRUE(clienttest::SaveScreen(*Sheet(), "host", "CFinishPage-expand", Sheet()->width(), Sheet()->height()));
  boxes.ExpectBox(kExpandQuestion, plat::IDYES);
  ExpectWarning("yes");
  Find<QPushButton>(finish, 420)->click();
  ASSERT_TRUE(Pump([&] { return app->m_Wizard == nullptr; })) << ::testing::PrintToString(boxes.Dialogs());
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(Expansions(), 1);
  EXPECT_EQ(Activity(), 3);
  EXPECT_EQ(long_op_windows, 1);
  EXPECT_EQ(View()->Model().refresh_switch, 1);
  // The drives of the chosen array grow by the added drives.
  // Array 1 is the RAID 1 of two members: it takes both free drives.
  EXPECT_EQ(x.target_array, 1);
  EXPECT_EQ(x.resulting_count, 4u);
  const nlohmann::json unit = Pci0();
  bool grown = false;
  for (const auto &d : unit["logical_drives"])
    if (d["number"] == 1) grown = d["operation"] == "expand" && d["members"].size() == size_t(x.resulting_count);
  EXPECT_TRUE(grown) << unit["logical_drives"].dump() << "\nbefore: " << before.dump();
}

// No to the question: nothing is sent, the wizard closes all the same.
TEST_F(OlderFirmwareExpansion, DecliningStillCloses) {
  CFinishPage *finish = AutomaticExpandArray();
  ASSERT_NE(finish, nullptr);
  boxes.ExpectBox(kExpandQuestion, plat::IDNO);
  Find<QPushButton>(finish, 420)->click();
  ASSERT_TRUE(Pump([&] { return app->m_Wizard == nullptr; }));
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(Expansions(), 0);
  EXPECT_EQ(Activity(), 0);
  EXPECT_EQ(long_op_windows, 0);
  EXPECT_EQ(View()->Model().refresh_switch, 1);
}

} // namespace
