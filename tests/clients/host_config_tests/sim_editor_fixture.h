// A configuration editor of the simulated host's pci0 (firmware 7.00, two
// channels of 16 targets) through the real kivserv: the connection's
// tables read, the view's drive items as the controller view fills them.
#pragma once

#include <memory>
#include <string>

#include "clients/host/engine/config_editor.h"
#include "clients/host/engine/config_transport.h"
#include "clients/host/engine/wizard_record.h"
#include "tests/clients/host_link_tests/real_server.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace hostconfig {

using namespace host;

inline constexpr uint32_t kSimDiskMb = 71132960u >> 11; // SIMDISK 36G

// A .kcf file of golden/ beside these tests, as its bytes.
inline std::string Golden(const std::string &name) {
  return kivtest::read_file(kivtest::source_dir() + "/tests/clients/host_config_tests/golden/" + name);
}

class SimEditor : public hostlink::RealServer {
protected:
  void SetUp() override {
    RealServer::SetUp();
    if (HasFatalFailure()) return;
    SignOnAsAdministrator(connection);
    DescribeController(connection, 0, 0x700);
    connection.m_TargetsPerChannel = 16;
    connection.m_NewerThan609 = 1;
    view.limits = EngineLimits::ForController(0x700, true, 2, 16);
    view.newer_than_609 = 1;
    view.shared_mode = 1;
    view.controller_name = "KIV 3000 PCI";
    view.controller_type = 20;
    engine->SetCurrentController(0x700, kInterfaceNew);
    engine->SetNewConfigTransport(&transport);
    editor.channels = 2;
    editor.SetSettings(&answers);
    FillView();
  }
  void TearDown() override {
    connection.Disconnect();
    RealServer::TearDown();
  }

  // The drive items and device table of the scenario's pci0: members
  // 0:0-0:4, the hot spare 1:0.
  void FillView() {
    for (int c = 0; c < 2; ++c)
      for (int t = 0; t < 16; ++t) {
        const bool disk = (c == 0 && t < 5) || (c == 1 && t == 0);
        if (!disk) continue;
        CDiskItem &d = view.drive_items[size_t(c) * kDriveItemTargets + size_t(t)];
        d.present = 1;
        d.channel = c;
        d.target = t;
        d.size = kSimDiskMb;
        d.state = c == 1 ? kDriveHotSpare : kDriveOnline;
        PhysicalDeviceEntry &e = view.devices[size_t(c * 16 + t)];
        e.present = 1;
        e.size = 71132960u;
        e.state = c == 1 ? kMarkHotSpare : kMarkMember;
      }
  }
  // The configuration as the controller holds it now, into the tables and the editor.
  void Reload() {
    ASSERT_EQ(connection.ReadConfiguration(0), 0);
    editor.ReloadAll();
  }

  CServerConnection &connection = app.Link();
  ControllerViewTables view;
  std::unique_ptr<ConfigEngine> engine = std::make_unique<ConfigEngine>(connection, view);
  WizardRecord wizard;
  ConnectionConfigTransport transport{connection, *engine, wizard};
  FinishAnswers answers;
  EditorSurroundings surroundings{&connection, engine.get(), &view, &wizard, &app};
  CConfigEditor editor{surroundings};
};

} // namespace hostconfig
