// A plan made in the engine reaches the simulated host's pci0 through the
// real kivserv and reads back the same: the engine's commit through the
// connection's configuration exchange, and a refused lock sends nothing.
#include <memory>

#include "clients/host/config/config_commit.h"
#include "clients/host/config/config_transport.h"
#include "clients/host/wizard/wizard_record.h"
#include "tests/clients/host_config_tests/engine_fixture.h"
#include "tests/clients/host_link_tests/real_server.h"

namespace hostconfig {
namespace {

constexpr uint32_t kPiece = 2097152;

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
  CommitSurroundings s;
};

TEST_F(CommitE2e, AnEnginePlanReadsBackTheSame) {
  ASSERT_EQ(engine->ReadConfiguration(0, kReadKeepOnFailure), 0);
  EXPECT_EQ(engine->read_model.count, 2) << "the scenario's two logical drives";
  ASSERT_EQ(connection.LockController(1), 1);
  ASSERT_EQ(connection.ClearAllGroups(), 0);
  ASSERT_EQ(connection.UnlockController(1), 1);

  // RAID 5, write-back, on 0:2-0:4 from block 0.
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
  ASSERT_EQ(ConfigCommit(s).CommitConfiguration(0), 0) << connection.m_LastFirmwareStatus;

  ASSERT_EQ(engine->ReadConfiguration(0, kReadKeepOnFailure), 0);
  ASSERT_EQ(engine->read_model.count, 1);
  EXPECT_EQ(engine->read_model.drives[0], plan.drives[0]);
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

} // namespace
} // namespace hostconfig
