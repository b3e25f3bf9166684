// What kiv2cl's menu command tests share: a controller view over the
// configuration editor fixture of the simulated host's pci0 (the real
// kivserv and kivdrvd), which records what the commands ask of it, and
// the typed confirmation scripted.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "clients/host/config/config_commit.h"
#include "clients/host/shell/status_records.h"
#include "clients/host/shell/view_seams.h"
#include "tests/clients/host_config_tests/sim_editor_fixture.h"

namespace hostmenu {

using namespace host;

// The controller view as the commands reach it: its answers are fields,
// and what it is asked is journalled.
class RecordingView : public QWidget, public ControllerViewApi {
public:
  void SetControllerIndex(int) override {}
  void RequestFullReload() override {}
  void RefreshAll() override {
    journal.push_back("RefreshAll");
    if (on_refresh) on_refresh();
  }
  bool HasUnconfiguredDisk() const override { return false; }
  bool IsArrayController() const override { return array_controller; }
  bool HasDisks() const override { return disks; }
  bool HasEnclosures() const override { return enclosures; }
  int IsFirmwareNewerThan609() const override { return newer_than_609; }
  void LoadLogicalDrives() override {
    journal.push_back("LoadLogicalDrives");
    if (on_load_logical_drives) on_load_logical_drives();
  }
  void CollectHotSpareDrives() override {
    journal.push_back("CollectHotSpareDrives");
    if (on_collect) on_collect();
  }
  ControllerWorkspace Workspace() override { return workspace; }

  bool array_controller = true, disks = true, enclosures = false;
  int newer_than_609 = 1;
  ControllerWorkspace workspace;
  std::vector<std::string> journal;
  std::function<void()> on_refresh, on_load_logical_drives, on_collect;
};

// The WARNING dialog answers with a word; the others are not expected.
class TypedConfirmation : public CommitPrompts {
public:
  bool RunWarning(int code, std::string &typed) override {
    codes.push_back(code);
    typed = word;
    return accept;
  }
  int AskQuestion(const std::string &, const std::string &) override { return kAnswerCancel; }
  void RunInitLogDrv() override {}
  std::string word = "YES";
  bool accept = true;
  std::vector<int> codes;
};

// pci0 behind a recording controller view that is the application's.
class SimMenu : public hostconfig::SimEditor {
protected:
  void SetUp() override {
    SimEditor::SetUp();
    if (HasFatalFailure()) return;
    ServerStatusRecords::Server server;
    server.name = "pci-host";
    server.address = htonl(INADDR_LOOPBACK);
    records.AddServer(server);
    app.m_GlobalStatus = &records;
    app.m_Connection = &connection;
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

  ServerStatusRecords records;
  CConfigEditor displayed{surroundings};
  TypedConfirmation prompts;
  RecordingView view_window;
};

} // namespace hostmenu
