// The program as main() builds it, against the real kivserv and kivdrvd on
// the host client's simulated host: the frame started on a private data
// folder, an administrator signed on from the menu's Sign On, and the
// real controller view open on pci0 (firmware 7.00); the typed confirmation scripted.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "clients/host/shell/main_menu.h"
#include "tests/clients/host_link_tests/real_server.h"
#include "tests/clients/host_menu_tests/recording_view.h"
#include "tests/clients/host_shell_tests/shell_fixture.h"
#include "tests/clients/support/real_server.h"
#include "tests/clients/support/user_path.h"

namespace hostmaintenance {

class SimFrame : public hostshell::ShellTest, protected clienttest::RealServer {
protected:
  void SetUp() override {
    StartRealServer(FrameScenario());
    Seed("DATA_PORT=" + std::to_string(data_port()) + "\n");
    AddLoopbackServer("pci-host");
    StartUp();
    app->m_Connection = &link;
    ExpectSignOn(kAdmin, password);
    app->m_CommitPrompts = &prompts;
    ASSERT_EQ(records.Probe(0), 1);
    ASSERT_TRUE(clienttest::ChooseMenuItem(Frame(), host::cmd::kSignOn));
    ASSERT_TRUE(Pump([&] { return app->m_ControllerViewWnd != nullptr && app->m_ControllerViewWnd->isVisible(); }));
    ASSERT_TRUE(Pump([&] { return app->Link().m_FirmwareNumber == 0x700; }));
    signed_on_dialogs = boxes.Dialogs().size();
  }
  void TearDown() override {
    link.Disconnect();
    Stop();
    StopRealServer();
  }
  // The simulated host kivdrvd runs on; pci0 stays its first controller.
  virtual std::string FrameScenario() { return hostlink::HostScenario(); }

  host::CServerConnection link{*app};
  // The dialogs run since the fixture's sign-on.
  std::vector<std::string> Dialogs() const {
    const std::vector<std::string> all = boxes.Dialogs();
    return {all.begin() + std::ptrdiff_t(std::min(signed_on_dialogs, all.size())), all.end()};
  }

  hostmenu::TypedConfirmation prompts;
  size_t signed_on_dialogs = 0;
};

} // namespace hostmaintenance
