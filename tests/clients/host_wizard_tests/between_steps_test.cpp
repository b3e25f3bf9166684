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

// Automatic Add on pci0 of firmware newer than 6.09 (the editor plans) and
// of 6.00 (the engine plans), the host client's controller changed by
// Change.
class AutomaticAddOn : public WizardWindow, public testing::WithParamInterface<std::vector<int>> {
protected:
  virtual void Change(nlohmann::json &controller) = 0;
  std::string Scenario() override {
    nlohmann::json host = nlohmann::json::parse(std::ifstream(hostlink::HostScenario()));
    host["controllers"][0]["firmware"] = GetParam();
    Change(host["controllers"][0]);
    return WriteScenario(host, "automatic-add.json");
  }
  void BeforeView() override { NoAssistantOffer(); }
  // Apply on the Finish page with YES typed; the logical drives it added.
  nlohmann::json ApplyAndReadAdded(CFinishPage &finish) {
    const size_t before = SimLogicalDrives().size();
    ExpectWarning("yes");
    EXPECT_TRUE(clienttest::PressId(finish, kFinishApply));
    EXPECT_TRUE(Pump([&] { return app->m_Wizard == nullptr; })) << testing::PrintToString(BoxTexts());
    const nlohmann::json drives = Pci0()["logical_drives"];
    nlohmann::json added = nlohmann::json::array();
    for (size_t d = before; d < drives.size(); ++d) added.push_back(drives[d]);
    return added;
  }
};
const auto kBothPlanners = testing::Values(std::vector<int>{7, 0, 0, 3}, std::vector<int>{6, 0, 0, 12});
std::string FirmwareName(const testing::TestParamInfo<std::vector<int>> &p) {
  return "F" + std::to_string(p.param[0]) + std::to_string(p.param[1]);
}

// pci0's arrays full, one free drive 1:2 and its global hot spare, a
// smaller drive, moved to 1:3: automatic Add plans on the free drive alone
// and says so, no spare box comes, and the controller keeps its spare.
class SpareBesideFullArrays : public AutomaticAddOn {
protected:
  void Change(nlohmann::json &controller) override {
    AddFreeDrives(controller, {2});
    for (auto &d : controller["devices"])
      if (d["channel"] == 1 && d["target"] == 0) {
        d["target"] = 3;
        d["blocks"] = 71132960 / 2;
      }
    controller["configuration"]["hot_spares"] = nlohmann::json::parse("[[1, 3]]");
  }
};

TEST_P(SpareBesideFullArrays, AutomaticAddLeavesTheHotSpareAlone) {
  const std::string spares = ControllerSpares();
  ASSERT_EQ(spares, "  hot spares 1:3:0\n");
  CFinishPage *finish = AutomaticAddLogicalDrives();
  ASSERT_NE(finish, nullptr);
  const ProposalSummary planned = finish->Summary();
  EXPECT_EQ(planned.physical_drives, 1);
  EXPECT_EQ(planned.hot_spares, 0);
  ASSERT_GE(planned.logical_drives, 1);
  const nlohmann::json added = ApplyAndReadAdded(*finish);
  EXPECT_EQ(ControllerSpares(), spares) << testing::PrintToString(BoxTexts());
  ASSERT_EQ(added.size(), size_t(planned.logical_drives)) << added.dump();
  for (const auto &d : added) EXPECT_EQ(d["members"], nlohmann::json::parse("[[1, 2, 0]]")) << added.dump();
}

INSTANTIATE_TEST_SUITE_P(Firmware, SpareBesideFullArrays, kBothPlanners, FirmwareName);

// Logical drive 0 over half of its array, no free drive: automatic Add
// plans in that free space, and the Finish page says so (the array's three
// drives, no hot spare); Apply lays the new drives on those three.
class FreeSpaceInAnArray : public AutomaticAddOn {
protected:
  void Change(nlohmann::json &controller) override {
    controller["configuration"]["logical_drives"][0]["member_blocks"] = 71132960 / 2;
  }
};

TEST_P(FreeSpaceInAnArray, TheSummaryTellsTheDrivesTheFreeSpaceLiesOn) {
  const std::string spares = ControllerSpares();
  CFinishPage *finish = AutomaticAddLogicalDrives();
  ASSERT_NE(finish, nullptr);
  const ProposalSummary planned = finish->Summary();
  EXPECT_EQ(planned.physical_drives, 3);
  EXPECT_EQ(planned.hot_spares, 0);
  ASSERT_GE(planned.logical_drives, 1);
  const nlohmann::json added = ApplyAndReadAdded(*finish);
  ASSERT_EQ(added.size(), size_t(planned.logical_drives)) << added.dump();
  for (const auto &d : added)
    EXPECT_EQ(d["members"], nlohmann::json::parse("[[0, 0, 0], [0, 1, 0], [0, 2, 0]]")) << added.dump();
  EXPECT_EQ(ControllerSpares(), spares);
}

INSTANTIATE_TEST_SUITE_P(Firmware, FreeSpaceInAnArray, kBothPlanners, FirmwareName);

} // namespace
