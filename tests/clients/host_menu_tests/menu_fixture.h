// The menu commands' fixture on the simulated host's pci0 (the real kivserv
// and kivdrvd): the configuration editor fixture behind a recording
// controller view, a server record named "pci-host" and the typed
// confirmation scripted.
#pragma once

#include "clients/host/shell/server_list.h"
#include "tests/clients/host_config_tests/sim_editor_fixture.h"
#include "tests/clients/host_menu_tests/recording_view.h"

namespace hostmenu {

using namespace host;

// pci0 behind a recording controller view that is the application's.
class SimMenu : public hostconfig::SimEditor {
protected:
  void SetUp() override {
    SimEditor::SetUp();
    if (HasFatalFailure()) return;
    app.m_ServerNames.Record(htonl(INADDR_LOOPBACK), "pci-host");
    records.AddServer(htonl(INADDR_LOOPBACK));
    records.SetServerState(0, CGlobalStatus::kServerOnline);
    app.m_GlobalStatus = &records;
    app.m_CommitPrompts = &prompts;
    view_window.workspace = {&view, engine.get(), &wizard, &displayed, &editor};
    view_window.on_refresh = [this] { Refresh(); };
    view_window.on_collect = [this] { CollectHotSpares(); };
    app.m_ControllerViewWnd = &view_window;
    Refresh();
  }
  void TearDown() override {
    app.m_ControllerViewWnd = nullptr;
    SimEditor::TearDown();
  }
  // The controller's configuration into the tables and both editors.
  void Refresh() {
    ASSERT_EQ(connection.ReadConfiguration(0), 0);
    displayed.ReloadAll();
    editor.ReloadAll();
  }
  void CollectHotSpares() {
    engine->spares = {};
    for (const CDiskItem &d : view.drive_items)
      if (d.present && d.state == kDriveHotSpare) engine->spares[++engine->spares[0]] = uint32_t(d.channel * 16 + d.target);
  }

  ServerStatusList records{&app};
  CConfigEditor displayed{surroundings};
  TypedConfirmation prompts;
  RecordingView view_window;
};

} // namespace hostmenu
