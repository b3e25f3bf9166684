// The wizard with something between its steps, in the started frame
// against the real kivserv and kivdrvd on the simulated host: a controller
// event that kivevent forwards (and the view's refresh it brings), Scan
// Devices, another client's write, a global hot spare beside free drives.
// Whatever comes between, the controller ends up holding what the last box
// said: the confirmed plan, what it held before, or what the other writer
// made.
#include "clients/common/engine/config_snapshot.h"
#include "tests/clients/host_shell_tests/event_forwarder.h"
#include "tests/clients/host_wizard_tests/wizard_fixture.h"

namespace {

using namespace host;
using namespace hostwizard;

constexpr int kFinishApply = 420;
constexpr int kGroupRead = 204; // the configuration group read of the new interface

class BetweenSteps : public WizardWithFreeDrives {
protected:
  void TearDown() override {
    forwarder.Stop();
    WizardWithFreeDrives::TearDown();
  }
  // kivevent forwarding pci0's events to the program's listener.
  void ForwardEvents() {
    forwarder.Start(ipc_port(), Setting("APPLICATION", "EVENT_PORT_TOLVA"), ShellTest::dir.path(), [&] {
      const auto record = records.Record(0);
      return record && record->last_event_time != 0;
    });
  }
  // An informational event of pci0 raised, and the controller view's
  // refresh it brings (which reads the configuration groups) waited for.
  void RaiseEventAndAwaitRefresh() {
    const uint64_t mark = JournalMark();
    std::string said;
    ASSERT_EQ(SimCtl({"event", "pci0", "419"}, &said), 0) << said;
    ASSERT_TRUE(Pump([&] { return Reads(mark) > 0; }));
  }
  // The configuration group reads pci0 ran after mark.
  size_t Reads(uint64_t mark) {
    size_t n = 0;
    const nlohmann::json journal = Sim({{"cmd", "journal"}, {"last", 100000}});
    for (const auto &e : journal["entries"]) {
      const std::string hex = e["bytes"].get<std::string>();
      n += e["seq"].get<uint64_t>() > mark && hex.size() >= 22 * 3 &&
           std::stoul(hex.substr(21 * 3, 2), nullptr, 16) == kGroupRead;
    }
    return n;
  }
  // Apply on the Finish page with YES typed; true once the sheet closed.
  bool ApplyAndClose(CFinishPage &finish) {
    ExpectWarning("yes");
    if (!clienttest::PressId(finish, kFinishApply)) return false;
    return Pump([&] { return app->m_Wizard == nullptr; });
  }

  hostshell::EventForwarder forwarder;
};

// An informational event while automatic Add shows its Finish page: the
// view's refresh leaves the wizard's plan alone, and Apply writes it.
TEST_F(BetweenSteps, AnEventBeforeApplyLeavesThePlanToBeWritten) {
  ForwardEvents();
  const auto before = SimLogicalDrives();
  const std::string spares = ControllerSpares();
  CFinishPage *finish = AutomaticAddLogicalDrives();
  ASSERT_NE(finish, nullptr);
  const ProposalSummary planned = finish->Summary();
  ASSERT_GT(planned.logical_drives, 0);
  RaiseEventAndAwaitRefresh();
  ASSERT_TRUE(ApplyAndClose(*finish)) << testing::PrintToString(BoxTexts());
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  EXPECT_EQ(SimLogicalDrives().size(), before.size() + size_t(planned.logical_drives))
      << testing::PrintToString(BoxTexts());
  EXPECT_EQ(ControllerSpares(), spares);
}

// Another client deletes logical drive 1 while automatic Add shows its
// Finish page: Apply sends nothing, reads the controller again and closes
// the wizard with a box that says what the controller holds now; the
// other client's change stays.
TEST_F(BetweenSteps, AnotherWritersChangeClosesTheWizardAndIsKept) {
  CFinishPage *finish = AutomaticAddLogicalDrives();
  ASSERT_NE(finish, nullptr);
  ASSERT_GT(finish->Summary().logical_drives, 0);
  {
    CServerConnection other{*app};
    ASSERT_EQ(other.Login(kAdmin, password), 0);
    other.m_NewInterface = 1;
    other.m_ConfigKind = kConfigNew;
    other.m_FirmwareNumber = 0x700;
    other.SetLockState();
    ASSERT_EQ(other.LockController(1), 1);
    EXPECT_EQ(other.DeleteRaidDev(1), 0);
    ASSERT_EQ(other.UnlockController(1), 1);
    other.Disconnect();
  }
  const auto changed = SimLogicalDrives();
  ASSERT_EQ(changed.size(), 1u);
  const std::string spares = ControllerSpares();
  const uint64_t mark = JournalMark();
  boxes.ExpectBox(common::ChangedConfigurationText(GetBrandValues().wizard_name, {true, 1, 1}), plat::IDOK);
  ASSERT_TRUE(ApplyAndClose(*finish)) << testing::PrintToString(BoxTexts());
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  const std::vector<int> ran = ConfigurationCommands(mark);
  EXPECT_EQ(std::count_if(ran.begin(), ran.end(), [](int sub) { return sub == 192 || sub == 193 || sub == 202; }), 0)
      << "nothing written";
  EXPECT_EQ(SimLogicalDrives(), changed);
  EXPECT_EQ(ControllerSpares(), spares);
  EXPECT_EQ(View()->Model().refresh_switch, 1);
  EXPECT_EQ(app->Link().m_LogicalDriveCount, 1u) << "the view shows what the controller holds";
}

// pci0's arrays full, its global hot spare 1:0 and one free drive 1:2, on
// firmware newer than 6.09 (the editor plans) and on 6.00 (the engine
// plans): automatic Add plans on the free drive alone and says so, and
// the controller keeps its spare.
class SpareBesideFullArrays : public WizardWindow, public testing::WithParamInterface<std::vector<int>> {
protected:
  std::string Scenario() override {
    nlohmann::json host = nlohmann::json::parse(std::ifstream(hostlink::HostScenario()));
    host["controllers"][0]["firmware"] = GetParam();
    AddFreeDrives(host["controllers"][0], {2});
    return WriteScenario(host, "spare-beside-full-arrays.json");
  }
  void BeforeView() override { NoAssistantOffer(); }
};

TEST_P(SpareBesideFullArrays, AutomaticAddLeavesTheHotSpareAlone) {
  const std::string spares = ControllerSpares();
  ASSERT_EQ(spares, "  hot spares 1:0:0\n");
  const size_t before = SimLogicalDrives().size();
  CFinishPage *finish = AutomaticAddLogicalDrives();
  ASSERT_NE(finish, nullptr);
  const ProposalSummary planned = finish->Summary();
  EXPECT_EQ(planned.physical_drives, 1);
  EXPECT_EQ(planned.hot_spares, 0);
  ASSERT_GE(planned.logical_drives, 1);
  ExpectWarning("yes");
  ASSERT_TRUE(clienttest::PressId(*finish, kFinishApply));
  ASSERT_TRUE(Pump([&] { return app->m_Wizard == nullptr; })) << testing::PrintToString(BoxTexts());
  EXPECT_EQ(ControllerSpares(), spares) << testing::PrintToString(BoxTexts());
  const nlohmann::json drives = Pci0()["logical_drives"];
  ASSERT_EQ(drives.size(), before + size_t(planned.logical_drives)) << drives.dump();
  for (size_t d = before; d < drives.size(); ++d)
    EXPECT_EQ(drives[d]["members"], nlohmann::json::parse("[[1, 2, 0]]")) << drives.dump();
}

INSTANTIATE_TEST_SUITE_P(Firmware, SpareBesideFullArrays,
                         testing::Values(std::vector<int>{7, 0, 0, 3}, std::vector<int>{6, 0, 0, 12}),
                         [](const testing::TestParamInfo<std::vector<int>> &p) {
                           return "F" + std::to_string(p.param[0]) + std::to_string(p.param[1]);
                         });

} // namespace
