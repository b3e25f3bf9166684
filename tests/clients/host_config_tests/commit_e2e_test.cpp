// A plan made in the engine reaches the simulated host's pci0 through the
// real kivserv and reads back the same: the engine's commit through the
// connection's configuration exchange, and a refused lock sends nothing.
// Online expansion grows the scenario's RAID 5 on 0:0-0:2 onto the drives
// of its RAID 1 (0:3, 0:4) once that group is released, over simulated
// time; the geometry comes from the controller parameters; the commit is
// followed by the device scan and the initialisation dialog.
#include <algorithm>
#include <memory>

#include "clients/host/engine/config_commit.h"
#include "clients/host/engine/config_topology.h"
#include "clients/host/engine/config_transport.h"
#include "clients/host/engine/wizard_record.h"
#include "clients/host/link/link_texts.h"
#include "tests/clients/host_config_tests/engine_fixture.h"
#include "clients/host/engine/client_messages.h"
#include "clients/platform/window_messages.h"
#include "protocol/bytes.h"
#include "protocol/kivs_passthru.h"
#include "tests/clients/host_link_tests/real_server.h"

// Last: its keywords must not meet the engine's names.
#include <QApplication>
#include <QObject>

namespace hostconfig {
namespace {

constexpr uint32_t kPiece = 2097152;
constexpr uint8_t kZova = 198, kExpandMoveCopy = 199;
constexpr char kExpandQuestion[] = "Expand Array is not a reversible operation.\n\nDo you want to proceed?";

class Prompts : public CommitPrompts {
public:
  bool RunWarning(int, std::string &word) override {
    word = typed;
    return true;
  }
  int AskQuestion(const std::string &, const std::string &) override { return kAnswerCancel; }
  void RunInitLogDrv() override { ++init_dialogs; }
  std::string typed = "yes";
  int init_dialogs = 0;
};

// A controller window that counts the long-operation requests posted to it.
class ControllerWindow : public QObject {
public:
  ControllerWindow() : live_(this) {}
  bool event(QEvent *e) override {
    if (e->type() != plat::WindowMessageEvent::EventType()) return QObject::event(e);
    if (static_cast<plat::WindowMessageEvent *>(e)->message() == WM_OPEN_LONGOP_STATUS) ++long_op_requests;
    return true;
  }
  int long_op_requests = 0;

private:
  plat::LiveWindow live_;
};

class CommitE2e : public hostlink::RealServer {
protected:
  void SetUp() override {
    RealServer::SetUp();
    if (HasFatalFailure()) return;
    SignOnAsAdministrator(connection);
    DescribeController(connection, 0, 0x700);
    connection.m_TargetsPerChannel = 16;
    view.limits = EngineLimits::ForController(0x700, true, 2, 16);
    engine->SetCurrentController(0x700, kInterfaceNew);
    engine->SetNewConfigTransport(&transport);
    s.connection = &connection;
    s.engine = engine.get();
    s.wizard = &wizard;
    s.app = &app;
    s.prompts = &prompts;
    s.controller_window = &window;
    s.record_activity = [this](int kind) { activities.push_back(kind); };
  }
  void TearDown() override {
    connection.Disconnect();
    RealServer::TearDown();
  }

  CServerConnection connection{app};
  ControllerViewTables view;
  std::unique_ptr<ConfigEngine> engine = std::make_unique<ConfigEngine>(connection, view);
  WizardRecord wizard;
  ConnectionConfigTransport transport{connection, *engine, wizard};
  Prompts prompts;
  ControllerWindow window;
  std::vector<int> activities;
  CommitSurroundings s;

  // Every group cleared, and the engine's plan a RAID 5, write-back, on
  // 0:2-0:4 from block 0 made from scratch.
  void ClearAndPlanARaid5() {
    ASSERT_EQ(engine->ReadConfiguration(0, kReadKeepOnFailure), 0);
    ASSERT_EQ(connection.LockController(1), 1);
    ASSERT_EQ(connection.ClearAllGroups(), 0);
    ASSERT_EQ(connection.UnlockController(1), 1);
    ConfigModel &plan = engine->working_model;
    plan = ConfigModel{};
    plan.count = 1;
    plan.drives[0] = ModelLogicalDrive{0, 0, 0x85, 3, 0, {}};
    for (uint8_t d = 0; d < 3; ++d) {
      plan.drives[0].columns[d].span_count = 1;
      plan.drives[0].columns[d].rows[0] = ModelRow{0, uint8_t(2 + d), {}, 0, kPiece};
    }
    engine->ld_plan[0] = LogicalDriveEntry{};
    engine->ld_plan[0].logical_size = 2 * kPiece;
    engine->ld_plan[0].raw_size = 3 * kPiece;
    engine->ld_plan[0].raid = 5;
    engine->ld_plan[0].write_policy = 1;
    engine->ld_plan[0].stripe_kb = 64;
    engine->ld_plan[0].cache_line_kb = 8;
    wizard.mode = kWizardNewManual;
  }
  // The scenario's RAID 1 group released: 0:3 and 0:4 are free.
  void ReleaseTheMirror() {
    ASSERT_EQ(connection.ReadConfiguration(0), 0);
    ASSERT_EQ(connection.LockController(1), 1);
    ASSERT_EQ(ReleaseGroup(connection, 1), 0) << connection.m_LastFirmwareStatus;
    ASSERT_EQ(connection.UnlockController(1), 1);
    ASSERT_EQ(connection.ReadConfiguration(0), 0);
    ASSERT_EQ(connection.m_LogicalDriveCount, 1u);
  }
  // Logical drive 0 as the simulated controller holds it.
  nlohmann::json Drive0() {
    const nlohmann::json status = Sim({{"cmd", "status"}});
    for (const auto &d : status["units"][0]["logical_drives"])
      if (d["number"] == 0) return d;
    return nullptr;
  }
  // Runs the simulated clock past any expansion.
  void FinishOperations() { ASSERT_TRUE(Sim({{"cmd", "step"}, {"ms", 3600000}}).is_object()); }
  size_t Sent(uint8_t sub, size_t from) {
    const auto ran = Journal();
    return size_t(std::count_if(ran.begin() + ptrdiff_t(std::min(from, ran.size())), ran.end(),
                                [&](const Ran &r) { return r.block[21] == sub && r.status == 0; }));
  }
};

TEST_F(CommitE2e, AnEnginePlanReadsBackTheSame) {
  ASSERT_EQ(engine->ReadConfiguration(0, kReadKeepOnFailure), 0);
  EXPECT_EQ(engine->read_model.count, 2) << "the scenario's two logical drives";
  ClearAndPlanARaid5();
  ASSERT_EQ(ConfigCommit(s).CommitConfiguration(0), 0) << connection.m_LastFirmwareStatus;

  ASSERT_EQ(engine->ReadConfiguration(0, kReadKeepOnFailure), 0);
  ASSERT_EQ(engine->read_model.count, 1);
  EXPECT_EQ(engine->read_model.drives[0], engine->working_model.drives[0]);
  EXPECT_EQ(engine->read_model.devices[3].configured, 1);
}

// Another client holds the lock: the write is refused before anything is
// sent, and the configuration stays.
TEST_F(CommitE2e, ARefusedLockSendsNothing) {
  CServerConnection other{app};
  SignOnAsAdministrator(other);
  DescribeController(other, 0, 0x700);
  ASSERT_EQ(other.LockController(1), 1);
  boxes.ExpectBox("Controller has been locked by another client program.", plat::IDOK);
  engine->working_model = ConfigModel{};
  wizard.mode = kWizardNewManual;
  const size_t before = Journal().size();
  EXPECT_EQ(ConfigCommit(s).CommitConfiguration(0), -1);
  for (size_t i = before; i < Journal().size(); ++i) EXPECT_NE(Journal()[i].block[21], 192);
  ASSERT_EQ(other.UnlockController(1), 1);
  other.Disconnect();
  ASSERT_EQ(engine->ReadConfiguration(0, kReadKeepOnFailure), 0);
  EXPECT_EQ(engine->read_model.count, 2);
}

// No to the question sends nothing; Yes and the typed word send the
// expansion (ZOVA with 0:3 as a new drive), record activity 3 and ask the
// controller window for the long-operation status; the drive grows over
// simulated time.
TEST_F(CommitE2e, ConfirmExpandArrayGrowsTheArray) {
  ReleaseTheMirror();
  const uint32_t before_blocks = Drive0()["blocks"].get<uint32_t>();
  wizard.expand.added_count = 1;
  wizard.expand.added_slots[0] = 3; // 0:3
  wizard.expand.resulting_count = 4;
  wizard.expand.last_logical_drive = 0;
  size_t before = Journal().size();
  boxes.ExpectBox(kExpandQuestion, plat::IDNO);
  EXPECT_EQ(ConfigCommit(s).ConfirmExpandArray(), -1);
  boxes.ExpectBox(kExpandQuestion, plat::IDYES);
  prompts.typed = "no";
  EXPECT_EQ(ConfigCommit(s).ConfirmExpandArray(), -1) << "the word was not typed";
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(Sent(kZova, before), 0u);

  boxes.ExpectBox(kExpandQuestion, plat::IDYES);
  prompts.typed = "YES";
  ASSERT_EQ(ConfigCommit(s).ConfirmExpandArray(), 0) << connection.m_LastFirmwareStatus;
  EXPECT_EQ(Sent(kZova, before), 1u);
  EXPECT_EQ(activities, (std::vector<int>{3}));
  QApplication::processEvents();
  EXPECT_EQ(window.long_op_requests, 1);
  nlohmann::json drive = Drive0();
  EXPECT_EQ(drive["operation"], "expand");
  EXPECT_EQ(drive["members"].size(), 4u);
  EXPECT_EQ(DeviceState(0, 3), "online");

  FinishOperations();
  drive = Drive0();
  EXPECT_EQ(drive["operation"], "none");
  // Its size is kept: spread over three data drives, whole blocks on each.
  EXPECT_GE(drive["blocks"].get<uint32_t>(), before_blocks);
  EXPECT_LT(drive["blocks"].get<uint32_t>(), before_blocks + 3);
  ASSERT_EQ(connection.ReadConfiguration(0), 0);
  EXPECT_EQ(connection.m_LogicalDrives[0].member_count, 4);
  EXPECT_EQ(connection.m_DiskArrays[0].member_count, 4u);

  // The same expansion again: the drive has four members now, which with
  // the added drive do not make the four asked for; nothing is sent.
  before = Journal().size();
  boxes.ExpectBox(kExpandQuestion, plat::IDYES);
  EXPECT_EQ(ConfigCommit(s).ConfirmExpandArray(), -2);
  EXPECT_EQ(Sent(kZova, before), 0u);
  EXPECT_EQ(activities.size(), 1u);
}

// A logical drive made in the added space comes with the expansion: on the
// grown array's drives, after the space the grown drive uses once it lies
// over four members.
TEST_F(CommitE2e, AnExpansionWithANewLogicalDrive) {
  ClearAndPlanARaid5();
  ASSERT_EQ(ConfigCommit(s).CommitConfiguration(0), 0) << connection.m_LastFirmwareStatus;
  ASSERT_EQ(connection.ReadConfiguration(0), 0);
  wizard.expand.added_count = 1;
  wizard.expand.added_slots[0] = 0; // 0:0
  wizard.expand.resulting_count = 4;
  wizard.expand.last_logical_drive = 0;
  wizard.expand.expansion_row_added = 1;
  wizard.expand.raid = 0x85;
  wizard.expand.expansion_capacity = 4 * kPiece;
  boxes.ExpectBox(kExpandQuestion, plat::IDYES);
  ASSERT_EQ(ConfigCommit(s).ConfirmExpandArray(), 0) << connection.m_LastFirmwareStatus;
  FinishOperations();
  ASSERT_EQ(connection.ReadConfiguration(0), 0);
  ASSERT_EQ(connection.m_LogicalDriveCount, 2u);
  const auto &added = connection.m_LogicalDrives[1];
  EXPECT_EQ(added.raid, 0x85);
  EXPECT_EQ(added.member_count, 4);
  EXPECT_EQ(added.members[0].size, kPiece);
  EXPECT_EQ(added.members[0].start, (2 * kPiece + 2) / 3) << "after logical drive 0, two pieces over three drives";
  EXPECT_EQ(connection.m_LogicalDrives[0].member_count, 4);
}

// Two logical drives on 0:2-0:4 and the controller refuses the read of the
// second: the expansion stops before anything is sent (no new drive laid
// over logical drive 1) and both drives read back as they were.
TEST_F(CommitE2e, ARefusedReadOfOneDriveStopsTheExpansion) {
  ClearAndPlanARaid5();
  ConfigModel &plan = engine->working_model;
  plan.count = 2;
  plan.drives[1] = plan.drives[0];
  plan.drives[1].number = 1;
  for (uint8_t d = 0; d < 3; ++d) plan.drives[1].columns[d].rows[0].start = kPiece;
  engine->ld_plan[1] = engine->ld_plan[0];
  engine->ld_plan[1].number = 1;
  ASSERT_EQ(ConfigCommit(s).CommitConfiguration(0), 0) << connection.m_LastFirmwareStatus;
  ASSERT_EQ(connection.ReadConfiguration(0), 0);
  ASSERT_EQ(connection.m_LogicalDriveCount, 2u);
  const auto before_drives = connection.m_LogicalDrives;

  wizard.expand.added_count = 1;
  wizard.expand.added_slots[0] = 0; // 0:0
  wizard.expand.resulting_count = 4;
  wizard.expand.last_logical_drive = 0;
  wizard.expand.expansion_row_added = 1;
  wizard.expand.raid = 0x85;
  wizard.expand.expansion_capacity = 4 * kPiece;
  std::string said;
  ASSERT_EQ(SimCtl({"inject", "pci0", "sub-opcode", "203", "0x8104", "--count", "1", "--skip", "1"}, &said), 0)
      << said;
  const size_t before = Journal().size();
  boxes.ExpectBox(kExpandQuestion, plat::IDYES);
  boxes.ExpectBox("Error returned by firmware. Error code : 0x8104.", plat::IDOK);
  EXPECT_NE(ConfigCommit(s).ConfirmExpandArray(), 0);
  EXPECT_EQ(Sent(kZova, before), 0u);
  EXPECT_TRUE(activities.empty());
  ASSERT_EQ(connection.ReadConfiguration(0), 0);
  ASSERT_EQ(connection.m_LogicalDriveCount, 2u);
  for (size_t n = 0; n < 2; ++n) {
    EXPECT_EQ(connection.m_LogicalDrives[n].member_count, before_drives[n].member_count) << n;
    EXPECT_EQ(connection.m_LogicalDrives[n].members[0].start, before_drives[n].members[0].start) << n;
  }
}

// EXPAND_MOVE_COPY: the two free drives join the array and the controller
// lays logical drive 0 out over five drives at the planned size per drive.
TEST_F(CommitE2e, BuildNewConfigurationGrowsTheArrayByThePlan) {
  ReleaseTheMirror();
  const uint32_t per_drive = Drive0()["blocks"].get<uint32_t>() / 2; // RAID 5 of three
  ConfigWriteContext context = MakeConfigWriteContext(*engine, wizard);
  context.plan[0].number = 0;
  context.plan[0].state = 2;
  context.plan[0].raid = 0x85;
  context.plan[0].raw_size = 5 * per_drive;
  context.plan[0].logical_size = 4 * per_drive;
  context.plan[0].stripe_kb = 64;
  context.plan[0].cache_line_kb = 8;
  const std::array<uint16_t, 2> added{3, 4};
  const size_t before = Journal().size();
  ASSERT_EQ(connection.BuildNewConfiguration(added, 5, 0, 0, context), 0) << connection.m_LastFirmwareStatus;
  EXPECT_EQ(Sent(kExpandMoveCopy, before), 1u);
  EXPECT_EQ(Drive0()["operation"], "expand");
  FinishOperations();
  const nlohmann::json drive = Drive0();
  EXPECT_EQ(drive["operation"], "none");
  EXPECT_EQ(drive["members"].size(), 5u);
  EXPECT_EQ(drive["blocks"].get<uint32_t>(), 4 * per_drive);
  ASSERT_EQ(connection.ReadConfiguration(0), 0);
  EXPECT_EQ(connection.m_LogicalDrives[0].member_count, 5);
  EXPECT_EQ(DeviceState(0, 4), "online");

  // Nothing changed in the plan: nothing to send.
  context.plan[0].state = 0;
  EXPECT_EQ(connection.BuildNewConfiguration(added, 5, 0, 0, context), -2);
  EXPECT_EQ(Sent(kExpandMoveCopy, before), 1u);
}

// Bits 13-14 of the controller parameters' first word at 01 give the new
// logical drives an 8 GB BIOS geometry; 2 GB otherwise.
TEST_F(CommitE2e, TheGeometryComesFromTheControllerParameters) {
  engine->pages.first_new_drive = 0;
  engine->ld_plan[0].logical_size = 1000;
  auto set_geometry_bits = [&](uint32_t bits) {
    ASSERT_EQ(connection.GetControllerParameter(0), 0);
    uint8_t *block = &connection.m_Buffer[proto::kNcmdData];
    proto::put_u32le(block, (proto::get_u32le(block) & ~0x6000u) | bits);
    ASSERT_EQ(connection.LockController(1), 1);
    ASSERT_EQ(connection.SetControllerParameter(), 0) << connection.m_LastFirmwareStatus;
    ASSERT_EQ(connection.UnlockController(1), 1);
  };
  set_geometry_bits(0x2000);
  int answer = kAnswerYes;
  ASSERT_TRUE(ConfigCommit(s).ChooseInitializationMode(1, answer));
  EXPECT_EQ(engine->ld_plan[0].bios_geometry, 8);
  set_geometry_bits(0x6000);
  ASSERT_TRUE(ConfigCommit(s).ChooseInitializationMode(1, answer));
  EXPECT_EQ(engine->ld_plan[0].bios_geometry, 2);
}

// The commit under the wait cursor, then one device scan, then the
// initialisation dialog; the commit's status comes back.
TEST_F(CommitE2e, CommitThenInitialise) {
  ClearAndPlanARaid5();
  const size_t before = Journal().size();
  EXPECT_EQ(ConfigCommit(s).CommitAndShowInitialization(), 0) << connection.m_LastFirmwareStatus;
  EXPECT_EQ(prompts.init_dialogs, 1);
  EXPECT_EQ(boxes.WaitCursorDepth(), 0);
  EXPECT_EQ(Sent(192, before), 1u) << "the commit's create";
  ASSERT_EQ(engine->ReadConfiguration(0, kReadKeepOnFailure), 0);
  EXPECT_EQ(engine->read_model.count, 1);

  // A refused commit offers no initialisation; its status comes back.
  ClearAndPlanARaid5();
  engine->working_model.drives[0].columns[0].rows[0].target = 9; // no drive there
  boxes.ExpectBox("Error returned by firmware. Error code : 0x815f.", plat::IDOK);
  EXPECT_NE(ConfigCommit(s).CommitAndShowInitialization(), 0);
  EXPECT_EQ(prompts.init_dialogs, 1);
}

// A new RAID 5 on 0:3, the hot spare 1:0 and 0:4: the spare belongs to
// another group, so the write stops before its first send and says so; no
// group of drives without a logical drive is left, nothing is initialised,
// and the configuration reads back as before.
TEST_F(CommitE2e, ASpanThatMeetsAHotSpareSendsNothing) {
  ReleaseTheMirror();
  ConfigModel &plan = engine->working_model;
  plan = ConfigModel{};
  plan.count = 1;
  plan.drives[0] = ModelLogicalDrive{0, 0, 0x85, 3, 0, {}};
  const uint8_t drives[3][2] = {{0, 3}, {1, 0}, {0, 4}};
  for (uint8_t d = 0; d < 3; ++d) {
    plan.drives[0].columns[d].span_count = 1;
    plan.drives[0].columns[d].rows[0] = ModelRow{drives[d][0], drives[d][1], {}, 0, kPiece};
  }
  engine->ld_plan[0] = LogicalDriveEntry{};
  engine->ld_plan[0].logical_size = 2 * kPiece;
  engine->ld_plan[0].raw_size = 3 * kPiece;
  engine->ld_plan[0].raid = 5;
  wizard.mode = kWizardNewManual;
  const size_t before = Journal().size();
  // The client's own refusal: nothing else has told the user.
  boxes.ExpectBox(texts::kCreateConfigurationFailed, plat::IDOK);
  EXPECT_EQ(ConfigCommit(s).CommitAndShowInitialization(), kWriteRefused);
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(Sent(192, before), 0u);
  EXPECT_EQ(Sent(196, before), 0u);
  EXPECT_EQ(prompts.init_dialogs, 0);
  ASSERT_EQ(connection.ReadConfiguration(0), 0);
  EXPECT_EQ(connection.m_LogicalDriveCount, 1u);
  EXPECT_EQ(connection.m_DiskArrayCount, 1u) << "no array of drives without a logical drive";
  EXPECT_EQ(connection.m_HotSpareCount, 1u);
}

} // namespace
} // namespace hostconfig
