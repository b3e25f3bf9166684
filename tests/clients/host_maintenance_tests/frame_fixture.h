// The program as main() builds it, against the real kivserv and kivdrvd on
// the host client's simulated host: the frame started on a private data
// folder, an administrator signed on, and the real controller view open
// on pci0 (firmware 7.00); the typed confirmation scripted.
#pragma once

#include <QMenu>
#include <QMenuBar>

#include "tests/clients/host_link_tests/real_server.h"
#include "tests/clients/host_menu_tests/recording_view.h"
#include "tests/clients/host_shell_tests/shell_fixture.h"
#include "tests/clients/support/real_server.h"

namespace hostmaintenance {

class SimFrame : public hostshell::ShellTest, protected clienttest::RealServer {
protected:
  void SetUp() override {
    StartRealServer(hostlink::HostScenario());
    Seed("DATA_PORT=" + std::to_string(data_port()) + "\n");
    AddLoopbackServer("pci-host");
    StartUp();
    app->m_Connection = &link;
    app->m_SignOnDialog = [this](host::CClientApp::SignOnEntry &entry) {
      entry.user = kAdmin;
      entry.password = password;
      entry.remember = 1;
      return true;
    };
    app->m_CommitPrompts = &prompts;
    ASSERT_EQ(records.Probe(0), 1);
    app->OnSignOn();
    ASSERT_TRUE(Pump([&] { return app->m_ControllerViewWnd != nullptr && app->m_ControllerViewWnd->isVisible(); }));
    ASSERT_TRUE(Pump([&] { return app->Link().m_FirmwareNumber == 0x700; }));
  }
  void TearDown() override {
    link.Disconnect();
    Stop();
    StopRealServer();
  }
  QMenu *Menu(const char *title) {
    for (QAction *a : Frame().menuBar()->actions())
      if (a->text() == title) return a->menu();
    return nullptr;
  }
  // The command from its menu item, as the user picks it: the menu's rules
  // run first. False when the item is disabled.
  bool Pick(const char *menu, uint32_t id) {
    Q_EMIT Menu(menu)->aboutToShow();
    QAction *item = Frame().MenuAction(id);
    if (!item || !item->isEnabled()) return false;
    item->trigger();
    return true;
  }

  host::CServerConnection link{*app};
  hostmenu::TypedConfirmation prompts;
};

} // namespace hostmaintenance
