// A controller view for kiv2cl's menu command tests: its answers are
// fields, and what it is asked is journalled; and the typed confirmation
// of configuration changes, scripted.
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "clients/host/engine/config_commit.h"
#include "clients/host/shell/view_seams.h"
#include "clients/platform/window_messages.h"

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
  void ShowServerConnectionBox() const override { journal.push_back("ShowServerConnectionBox"); }

  bool array_controller = true, disks = true, enclosures = false;
  int newer_than_609 = 1;
  ControllerWorkspace workspace;
  mutable std::vector<std::string> journal;
  std::vector<uint32_t> messages; // window messages that arrived
  std::function<void()> on_refresh, on_load_logical_drives, on_collect;

protected:
  bool event(QEvent *e) override {
    if (e->type() != plat::WindowMessageEvent::EventType()) return QWidget::event(e);
    messages.push_back(static_cast<plat::WindowMessageEvent *>(e)->message());
    return true;
  }

private:
  plat::LiveWindow live_{this};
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

} // namespace hostmenu
