/*
 * Decides whether a command is enabled or checked from a CommandState, a snapshot of the
 * application's condition. TakeCommandState fills the snapshot from the application, its server
 * link, the global status and the controller view; CommandRuleHolds finds the command in one table
 * and applies its condition to the snapshot. RuleOf joins the two into a callable that takes a
 * fresh snapshot at each call. The conditions read nothing but the snapshot, so a rule that
 * depends on a new fact needs a field in CommandState and a line in TakeCommandState that fills
 * it.
 */
#include "clients/host/shell/command_rules.h"

#include <QWidget>
#include <array>

#include "clients/common/link/server_names.h"
#include "clients/host/engine/config_engine.h"
#include "clients/host/engine/config_editor.h"
#include "clients/host/files/alert_settings.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/shell/list_output_frame.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/shell/main_menu.h"
#include "clients/host/shell/view_seams.h"

namespace host {
namespace {

using State = CommandState;

// Firmware 4.05 and the size value that the Flash Utility needs.
constexpr uint32_t kFlashFirmware = 1029;
constexpr uint32_t kFlashSizeValue = 512;
// Bit 1 of the capability flags: the controller runs patrol reads.
constexpr uint32_t kPatrolReadCapability = 0x2;

bool Controller(const State &s) { return s.view && s.array_controller; }
// The common gate for commands that alter the configuration: on top of Controller it wants
// administrator rights and no busy mark.
bool Changes(const State &s) { return s.view && s.array_controller && !s.busy && s.admin; }

// The condition is a plain function pointer, so the lambdas in the table cannot capture anything;
// whatever they test must come in through the state. With needs_window set, the command's id must
// also be in state.windows.
struct CommandRule {
  uint32_t id;
  bool (*holds)(const State &);
  bool needs_window; // opens a window another module brings
};

// Commands the framework enables are not in the table.
constexpr std::array<CommandRule, 31> kRules = {{
    // Writes ask the typed confirmation first.
    {cmd::kOpenConfiguration,
     [](const State &s) { return Changes(s) && s.disks && !s.statistics && s.idle && s.confirmations; }, false},
    {cmd::kSaveConfiguration, [](const State &s) { return Changes(s) && s.disks; }, false},
    // Newer firmware clears through a dialog of its own.
    {cmd::kClearConfiguration,
     [](const State &s) {
       // Newer firmware needs the maker of the clear dialog, older firmware the confirmation
       // prompts. The window matters in one of the two cases only, so it is tested here and
       // needs_window stays false.
       return Changes(s) && s.has_configuration && !s.statistics && s.idle &&
              (s.newer_than_609 ? s.windows.count(cmd::kClearConfiguration) != 0 : s.confirmations);
     },
     false},
    {cmd::kGlobalStatusView, [](const State &) { return true; }, false},
    {cmd::kControllerView, [](const State &s) { return s.servers_listed && s.server_address; }, false},
    {cmd::kLogViewer, [](const State &) { return true; }, false},
    {cmd::kForegroundInitStatus, [](const State &s) { return Controller(s) && s.initializing && !s.init_status_open; },
     false},
    {cmd::kBackgroundInitStatus,
     [](const State &s) { return Controller(s) && s.checkable_drives != 0 && !s.initializing && !s.init_status_open; },
     false},
    {cmd::kRebuildStatus, [](const State &s) { return Controller(s) && s.long_operation == 1; }, false},
    {cmd::kCheckStatus, [](const State &s) { return Controller(s) && s.long_operation == 2; }, false},
    {cmd::kExpandStatus, [](const State &s) { return Controller(s) && s.long_operation == 3; }, false},
    {cmd::kPatrolReadStatus,
     [](const State &s) { return Controller(s) && s.admin && !s.patrol_read_open && s.patrol_read_capable; }, true},
    {cmd::kErrorTable, [](const State &s) { return s.view && s.admin && !s.error_table_open; }, true},
    {cmd::kClusterMap, [](const State &s) { return s.view && s.cluster_map; }, true},
    {cmd::kSignOn, [](const State &s) { return !s.view && s.server_address; }, false},
    {cmd::kDefineServerGroups, [](const State &s) { return !s.view; }, false},
    {cmd::kGroupCombo, [](const State &s) { return !s.view; }, false},
    {cmd::kControllerCombo, [](const State &s) { return !s.statistics && !s.busy; }, false},
    {cmd::kConfigurationWizard, [](const State &s) { return Changes(s) && s.disks && !s.statistics && s.idle; },
     true},
    {cmd::kInitLogicalDrives,
     [](const State &s) { return Changes(s) && s.editor_logical_drives && !s.statistics && s.idle; }, true},
    {cmd::kControllerInformation, [](const State &s) { return s.view && s.admin; }, true},
    {cmd::kEnclosureInformation, [](const State &s) { return s.view && s.enclosures; }, true},
    {cmd::kControllerOptions, [](const State &s) { return s.view && s.admin; }, true},
    {cmd::kPhysicalDeviceOptions, [](const State &s) { return s.view && s.new_interface && s.admin; }, true},
    {cmd::kIntelligentBbu, [](const State &s) { return s.view && s.admin && s.battery; }, true},
    {cmd::kScanDevices, [](const State &s) { return s.view && s.admin; }, false},
    {cmd::kFlashUtility,
     [](const State &s) {
       // The firmware test applies in both cases: 4.05 is 4 * 256 + 5 = 1029, so 1028 fails
       // whatever the size. A kConfigNew interface replaces only the size test.
       return s.view && s.admin && s.firmware_number >= kFlashFirmware &&
              (s.size_value >= kFlashSizeValue || s.interface_kind == kConfigNew);
     },
     true},
    {cmd::kPathConsole, [](const State &s) { return s.path_console; }, false},
    {cmd::kSettings, [](const State &s) { return s.monitoring && s.admin; }, false},
    {cmd::kStatistics, [](const State &s) { return s.view && !s.statistics && !s.busy; }, true},
    {cmd::kResetAlarmSound, [](const State &) { return true; }, false},
}};

bool Visible(const QWidget *window) { return window && window->isVisible(); }

// The windows each opener brings, by command.
std::set<uint32_t> BroughtWindows(const CClientApp::WindowMakers &w, bool new_interface) {
  std::set<uint32_t> ids;
  auto add = [&ids](uint32_t id, bool set) {
    if (set) ids.insert(id);
  };
  add(cmd::kConfigurationWizard, bool(w.wizard));
  add(cmd::kPatrolReadStatus, bool(w.patrol_read));
  add(cmd::kErrorTable, bool(w.error_table));
  add(cmd::kStatistics, bool(w.statistics));
  add(cmd::kInitLogicalDrives, bool(w.init_logical_drives));
  add(cmd::kControllerInformation, bool(w.controller_information));
  add(cmd::kEnclosureInformation, bool(w.run_enclosure_sheet));
  add(cmd::kControllerOptions, bool(w.controller_options));
  add(cmd::kPhysicalDeviceOptions, bool(w.physical_device_options));
  add(cmd::kFlashUtility, bool(w.flash_utility));
  add(cmd::kClusterMap, bool(w.cluster_map));
  // One command has two makers, and the interface in use picks which one counts; having only the
  // other one leaves the command disabled.
  add(cmd::kIntelligentBbu, new_interface ? bool(w.bbu) : bool(w.bbu_gauge));
  add(cmd::kClearConfiguration, bool(w.clear_configuration));
  return ids;
}

} // namespace

// A command missing from the table is enabled, so leaving out a rule never blocks a command. For
// one that needs a window both parts must hold: kStatistics with a view open, no statistics sheet
// and nothing busy is still disabled when no statistics maker is set.
bool CommandRuleHolds(uint32_t id, const CommandState &state) {
  for (const CommandRule &rule : kRules)
    if (rule.id == id) return rule.holds(state) && (!rule.needs_window || state.windows.count(id) != 0);
  return true;
}

// The set is built from the table at the first call and kept, so the returned reference stays
// valid and a rule added to the table shows up here by itself.
const std::set<uint32_t> &RuledCommands() {
  static const std::set<uint32_t> ids = [] {
    std::set<uint32_t> all;
    for (const CommandRule &rule : kRules) all.insert(rule.id);
    return all;
  }();
  return ids;
}

// The callable holds the application by reference and must not outlive it. It passes false, so
// merely asking whether a command is enabled does not reload the logical drives.
std::function<bool()> RuleOf(CClientApp &app, uint32_t id) {
  return [&app, id] { return CommandRuleHolds(id, TakeCommandState(app, false)); };
}

bool CommandChecked(uint32_t id, const CommandState &state) {
  switch (id) {
  case cmd::kGlobalStatusView: return state.global_view_visible;
  case cmd::kLogViewer: return state.log_viewer_visible;
  // An open view is not enough: with no servers listed the controller view is shown unchecked.
  case cmd::kControllerView: return state.servers_listed && state.view;
  default: return false;
  }
}

// Facts that come from the global status or the controller view are filled only when that object
// exists; otherwise their fields keep the defaults of CommandState. With rereads_logical_drives
// true the call is more than a read, as it may make the view load its logical drives.
CommandState TakeCommandState(CClientApp &app, bool rereads_logical_drives) {
  CommandState s;
  ControllerViewApi *view = app.ControllerView();
  const CServerConnection &link = app.Link();
  s.view = view != nullptr;
  s.admin = app.m_Administrator != 0;
  s.busy = app.m_Busy != 0;
  s.statistics = app.m_StatisticsSheet != nullptr;
  s.new_interface = link.m_NewInterface != 0;
  s.firmware_number = link.m_FirmwareNumber;
  s.size_value = link.m_ControllerSizeValue;
  s.interface_kind = link.m_ConfigKind;
  s.patrol_read_capable = (link.m_CapabilityFlags & kPatrolReadCapability) != 0;
  s.init_status_open = app.m_InitStatusDlg != nullptr;
  s.patrol_read_open = app.m_PatrolStatusDlg != nullptr;
  s.error_table_open = app.m_ErrorTableSheet != nullptr;
  s.cluster_map = app.m_ClusterMapAvailable != 0;
  s.battery = app.m_BatteryUnitPresent != 0;
  s.monitoring = app.m_Settings.monitor_enabled != 0;
  s.path_console = app.m_PathConsoleFound;
  s.server_address = common::IsServerAddress(app.GetCurrentServerAddress());
  s.global_view_visible = Visible(app.m_GlobalStatusView);
  s.log_viewer_visible = Visible(app.LogViewer());
  s.windows = BroughtWindows(app.m_WindowMakers, s.new_interface);
  s.confirmations = app.m_CommitPrompts != nullptr;
  if (app.m_GlobalStatus) {
    s.servers_listed = app.m_GlobalStatus->GetServerCount() != 0;
    const int server = app.m_CurrentServer, controller = app.m_CurrentController;
    common::CControllerActivity a = app.m_GlobalStatus->GetControllerActivity(server, controller);
    if (rereads_logical_drives && a.refreshPending != 0 && view) {
      view->LoadLogicalDrives();
      // The activity is a local copy, so it is fetched again after the load; the fields below
      // would otherwise describe the controller as it was before.
      a = app.m_GlobalStatus->GetControllerActivity(server, controller);
    }
    s.idle = !a.IsBusy();
    // The status rules compare this number: 1 enables the rebuild status, 2 the check status and 3
    // the expand status, so at most one of them is enabled at a time.
    s.long_operation = a.longOperation;
    s.initializing = a.initRunning != 0;
    s.checkable_drives = a.spare;
  }
  // Everything below asks the view, so the snapshot ends here without one.
  if (!view) return s;
  s.array_controller = view->IsArrayController();
  s.disks = view->HasDisks();
  s.enclosures = view->HasEnclosures();
  s.newer_than_609 = view->IsFirmwareNewerThan609() != 0;
  const ControllerWorkspace w = view->Workspace();
  // Either source is enough: with the new interface, an engine showing 0 logical drives and a link
  // with 2 configuration groups still count as a configuration. On the old interface the group
  // count is ignored.
  s.has_configuration = (w.engine && w.engine->pages.logical_drive_count != 0) ||
                        (s.new_interface && link.m_ConfigGroupCount != 0);
  // Counted in the displayed configuration rather than the engine's pages, so this can differ from
  // has_configuration.
  s.editor_logical_drives = w.displayed && w.displayed->GetLogicalDriveCount(0) > 0;
  return s;
}

} // namespace host
