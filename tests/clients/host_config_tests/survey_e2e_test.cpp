// The engine against the real kivserv and kivdrvd on the host client's
// simulated host, whose internal controllers take only new-interface
// commands: the controller list is read, the old enquiries and the SCSI
// probes are refused (kivserv answers 0xF0B2, kivdrvd 0xF215) and the
// survey goes on; an old-interface write or read is refused and changes no
// table.
#include <memory>

#include "clients/host/engine/config_engine.h"
#include "protocol/bytes.h"
#include "tests/clients/host_config_tests/engine_fixture.h"
#include "tests/clients/host_link_tests/real_server.h"

namespace hostconfig {
namespace {

class SimulatedHost : public hostlink::RealServer {
protected:
  void SetUp() override {
    RealServer::SetUp();
    if (HasFatalFailure()) return;
    SignOnAsAdministrator(connection);
    DescribeController(connection, 0, 0x700);
    view.limits = EngineLimits::ForController(0x700, true, 2, 16);
    engine->SetCurrentController(0x700, kInterfaceNew);
    engine->SetNewConfigTransport(&transport);
    // The controller view's table of pci0: five disks of the two logical
    // drives, the hot spare and the enclosure processor.
    const uint32_t blocks = 71132960;
    for (int t = 0; t < 5; ++t) view.devices[size_t(t)] = PhysicalDeviceEntry{1, 0, 3, {}, {}, {}, blocks, 0};
    view.devices[16] = PhysicalDeviceEntry{1, 0, 16, {}, {}, {}, blocks, 0};
    view.devices[6] = PhysicalDeviceEntry{1, 3, 3, {}, {}, {}, 0, 0};
    ConfigModel &c = *transport.model;
    c.count = 1;
    c.drives[0] = ModelLogicalDrive{0, 1, 0x85, 3, 0, {}};
    for (int d = 0; d < 3; ++d) {
      c.drives[0].columns[size_t(d)].span_count = 1;
      c.drives[0].columns[size_t(d)].rows[0] = ModelRow{0, uint8_t(d), {}, 0, 71122950};
      c.devices[size_t(d)] = ModelDevice{1, 0, 3, 3, {}, blocks};
    }
  }
  void TearDown() override {
    connection.Disconnect();
    RealServer::TearDown();
  }
  uint16_t LastStatus() const { return proto::get_u16le(&connection.m_Buffer[12]); }
  std::unique_ptr<EngineSnapshot> Snap() const {
    auto s = std::make_unique<EngineSnapshot>();
    engine->SaveEngineState(*s);
    return s;
  }

  CServerConnection connection{app};
  ControllerViewTables view;
  ModelTransport transport;
  std::unique_ptr<ConfigEngine> engine = std::make_unique<ConfigEngine>(connection, view);
};

TEST_F(SimulatedHost, TheSurveyGoesOnPastRefusedEnquiries) {
  ASSERT_EQ(engine->InitConfigurationEngine(0), 0);
  EXPECT_EQ(LastStatus(), 0xF0B2) << "command 28 was refused by kivserv";
  EXPECT_EQ(transport.fills, 1);
  ASSERT_EQ(engine->read_arrays.count, 1);
  EXPECT_EQ(engine->read_marks[1], kMarkMember);
  for (int slot : {0, 1, 2, 3, 4, 16}) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(engine->SurveyMarks()[size_t(slot)], kMarkReady);
    EXPECT_TRUE(engine->IsDiskPresent(slot));
  }
  EXPECT_EQ(engine->UsableSizes()[0], 71122950u) << "what the configuration uses, above the 16,384 multiple";
  EXPECT_EQ(engine->UsableSizes()[3], 71122944u);
  EXPECT_EQ(engine->SurveyMarks()[6], kMarkNoDevice) << "not a disk, tape or CD-ROM";
  EXPECT_EQ(engine->CountUnusedDrives(), 6);
}

TEST_F(SimulatedHost, ProbesBeforeConfiguringAreRefusedAndDropEverySlot) {
  engine->SetSettings(EngineSettings{0, 1, 0, "vexildrv.siz"});
  ASSERT_EQ(engine->InitConfigurationEngine(0), 0);
  EXPECT_EQ(LastStatus(), 0xF215) << "the SCSI probes were refused";
  for (int slot = 0; slot < engine->SlotCount(); ++slot) {
    EXPECT_EQ(engine->Devices()[size_t(slot)].present, 0) << slot;
    EXPECT_EQ(engine->SurveyMarks()[size_t(slot)], kMarkNoDevice) << slot;
  }
  EXPECT_EQ(engine->CountUnusedDrives(), 0);
}

TEST_F(SimulatedHost, OldInterfaceWriteAndReadAreRefused) {
  ASSERT_EQ(engine->InitConfigurationEngine(0), 0);
  engine->SetCurrentController(0x700, kInterfaceOld);
  engine->working_model = *transport.model;
  const auto before = Snap();
  EXPECT_LT(engine->WriteConfiguration(0), 0);
  EXPECT_EQ(LastStatus(), 0xF0B2) << "the stamp never reached the controller";
  EXPECT_LT(engine->ReadConfiguration(0, kReadKeepOnFailure), 0);
  EXPECT_EQ(LastStatus(), 0xF0B2);
  EXPECT_EQ(*Snap(), *before);
}

} // namespace
} // namespace hostconfig
