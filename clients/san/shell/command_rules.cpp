/*
 * Decides which commands are enabled or checked by testing a snapshot of the application's state
 * against a table of small predicates. TakeCommandState gathers the snapshot from the application
 * object, the current connection, the controller description and the Global Status view.
 * CommandRuleHolds and CommandChecked then work on that snapshot alone, so they can be called with
 * a hand-filled state. RegisterRuled ties the two halves together: the rule it hands to the router
 * takes a new snapshot each time it is asked, so no result is cached and nothing has to be
 * refreshed when the state changes.
 */
#include "clients/san/shell/command_rules.h"

#include <QWidget>
#include <array>

#include "clients/common/link/server_names.h"
#include "clients/san/link/controller_description.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/shell/command_ids.h"
#include "clients/san/shell/global_status.h"
#include "clients/san/shell/list_output_frame.h"
#include "clients/san/shell/main_frame.h"

namespace san {
namespace {

using State = CommandState;

// Above this firmware number a new-interface controller follows its long
// operations in the one Long Op Status dialog.
constexpr uint32_t kLongOpStatusFirmware = 1861;
// Debug dumps need a firmware number above this.
constexpr uint32_t kDebugDumpFirmware = 1831;
// The one edition and controller type that download SES firmware.
constexpr int kSesEdition = 2;
constexpr int kSesControllerType = 106;

// Both idle and free are needed: idle is the client's own busy flag, free comes from the activity
// entry of the selected controller.
bool Edits(const State &s) { return s.window && s.devices && s.idle && s.admin && s.free; }
bool InitStatus(const State &s) { return s.window && s.init_running && !s.init_status_open; }
// Long Op Status is the one window whose refresh ends a mark the load has
// not read again yet: it stays offered while any operation is marked.
bool LongOpStatus(const State &s) {
  // The comparison is strict: firmware 1861 still falls back to the initialization rule, and 1862
  // is the first to get the wider one below.
  if (!(s.fsi && s.firmware > kLongOpStatusFirmware)) return InitStatus(s);
  // The long_op mark counts without an open controller window; the activity entry's marks count
  // only with one.
  return s.long_op || (s.window && (s.long_operation != 0 || s.init_running));
}

struct CommandRule {
  uint32_t id;
  // A plain function pointer, so the table can be constexpr. The lambdas below must therefore
  // capture nothing and take all they need from the state.
  bool (*holds)(const State &);
};

// Keep the size equal to the number of rows. A larger one compiles but leaves rows with id 0 and a
// null predicate, which RuledCommands would list and a lookup of id 0 would call. The order
// matters only for a repeated id, where the first row wins.
constexpr std::array<CommandRule, 33> kRules = {{
    {cmd::kOpenConfiguration, Edits},
    {cmd::kSaveConfiguration, [](const State &s) { return s.window && s.lds && s.idle && s.admin; }},
    {cmd::kClearConfiguration,
     [](const State &s) { return s.window && (s.lds || (s.fsi && s.configured)) && s.idle && s.admin && s.free; }},
    {cmd::kExit, [](const State &) { return true; }},
    {cmd::kGlobalStatusView, [](const State &) { return true; }},
    {cmd::kControllerView, [](const State &s) { return s.server_chosen; }},
    {cmd::kLogViewer, [](const State &) { return true; }},
    {cmd::kInitializeStatus, InitStatus},
    {cmd::kRebuildStatus, [](const State &s) { return s.window && s.long_operation == 1; }},
    {cmd::kConsistencyCheckStatus, [](const State &s) { return s.window && s.long_operation == 2; }},
    {cmd::kExpandCapacityStatus, [](const State &s) { return s.window && s.long_operation == 3; }},
    {cmd::kLongOpStatus, LongOpStatus},
    {cmd::kSignOn, [](const State &s) { return !s.window && s.server_chosen; }},
    {cmd::kDefineServerGroups, [](const State &s) { return !s.window; }},
    {cmd::kConfigurationWizard, Edits},
    {cmd::kInitializeLogicalDrives,
     [](const State &s) { return s.window && s.lds && s.idle && s.admin && s.free; }},
    {cmd::kControllerInformation, [](const State &s) { return s.window && s.no_wizard; }},
    {cmd::kEnclosureInformation, [](const State &s) { return s.window && s.enclosures; }},
    {cmd::kControllerOptions, [](const State &s) { return s.window && s.admin && s.no_wizard; }},
    {cmd::kPhysicalDeviceOptions, [](const State &) { return false; }},
    {cmd::kIntelligentBbu, [](const State &s) { return s.window && s.admin && s.bbu; }},
    {cmd::kScanDevices, [](const State &s) { return s.window && s.admin; }},
    {cmd::kFlashUtility, [](const State &s) { return s.window && s.admin && s.no_wizard; }},
    {cmd::kShutdown, [](const State &s) { return s.window && s.admin && s.bbu && s.no_wizard; }},
    {cmd::kSesDownload,
     [](const State &s) {
       return s.edition == kSesEdition && s.window && s.admin && s.fsi && s.controller_type == kSesControllerType &&
              s.no_wizard;
     }},
    {cmd::kEnclosureDiscovery,
     [](const State &s) { return s.window && s.admin && s.enclosure_discovery && s.no_wizard; }},
    {cmd::kRetrieveDebugDump,
     [](const State &s) { return s.window && s.admin && s.fsi && s.firmware > kDebugDumpFirmware && s.no_wizard; }},
    {cmd::kSettings, [](const State &s) { return s.monitor_on && s.admin; }},
    {cmd::kPreferences, [](const State &s) { return s.no_wizard; }},
    {cmd::kAppAbout, [](const State &) { return true; }},
    {cmd::kStopAlarm, [](const State &) { return true; }},
    {cmd::kGroupCombo, [](const State &s) { return !s.window; }},
    {cmd::kControllerCombo, [](const State &s) { return s.idle; }},
}};

// Accepts null, so a view that does not exist, or has no parent, counts as not visible.
bool Visible(const QWidget *window) { return window && window->isVisible(); }

} // namespace

bool CommandRuleHolds(uint32_t id, const CommandState &state) {
  for (const CommandRule &rule : kRules)
    if (rule.id == id) return rule.holds(state);
  // A missing row means enabled, so removing a row switches its command on. That is why
  // kPhysicalDeviceOptions has a row that returns false.
  return true;
}

const std::set<uint32_t> &RuledCommands() {
  // Built from the table on the first call and kept until the program ends, so callers may hold on
  // to the reference.
  static const std::set<uint32_t> ids = [] {
    std::set<uint32_t> all;
    for (const CommandRule &rule : kRules) all.insert(rule.id);
    return all;
  }();
  return ids;
}

bool CommandChecked(uint32_t id, const CommandState &state) {
  switch (id) {
  case cmd::kGlobalStatusView: return state.global_view_visible;
  case cmd::kLogViewer: return state.log_viewer_visible;
  case cmd::kControllerView: return state.servers > 0 && state.window;
  default: return false;
  }
}

// Uses the same threshold and comparison as LongOpStatus. Change both together, or the menu could
// show an item whose rule was written for the other kind of controller.
std::vector<uint32_t> ViewStatusItems(bool fsi, uint32_t firmware) {
  if (fsi && firmware > kLongOpStatusFirmware) return {cmd::kLongOpStatus};
  return {cmd::kInitializeStatus, cmd::kRebuildStatus, cmd::kConsistencyCheckStatus, cmd::kExpandCapacityStatus};
}

CommandState TakeCommandState(CClientApp &app, bool rereads_logical_drives) {
  CommandState s;
  const CServerConnection &link = app.Connection();
  const ControllerDescription &d = TheControllerDescription();
  // Set early because both the reread and the early return further down depend on it.
  s.window = app.m_pControllerWnd != nullptr;
  s.admin = g_bAdminMode != 0;
  s.idle = app.m_bBusy == 0;
  s.no_wizard = app.m_pWizard == nullptr;
  s.fsi = link.m_NewInterface != 0;
  s.firmware = link.m_FirmwareNumber;
  s.bbu = app.m_bBbuPresent != 0;
  s.enclosure_discovery = app.m_bEnclosureDiscovery != 0;
  s.monitor_on = app.settings.monitor_on != 0;
  s.edition = app.Brand().edition;
  s.controller_type = app.m_pFrame ? app.m_pFrame->GetCurrentControllerType() : 0;
  s.init_status_open = app.m_pInitStatusDlg != nullptr;
  // The parent is the MDI sub-window, which is what HideOnClose hides, so both it and the view
  // must be visible for the check mark.
  s.global_view_visible = Visible(app.m_pGlobalStatus ? app.m_pGlobalStatus->parentWidget() : nullptr) &&
                          Visible(app.m_pGlobalStatus);
  const QWidget *viewer = app.LogViewer();
  s.log_viewer_visible = Visible(viewer ? viewer->parentWidget() : nullptr) && Visible(viewer);
  // Without the view these terms keep their defaults: no server is chosen, no operation runs and
  // free stays true.
  if (app.m_pGlobalStatus) {
    s.servers = app.m_pGlobalStatus->ServerCount();
    s.server_chosen = common::IsServerAddress(app.GetCurrentServerAddress());
    CControllerActivity a = app.CurrentActivity();
    // The reread happens only on request, with a refresh pending, a controller window open and the
    // hook set. The activity is fetched again afterwards, since the copy in hand predates the
    // reread.
    if (rereads_logical_drives && a.refreshPending != 0 && s.window && app.window_hooks.reread_logical_drives) {
      app.window_hooks.reread_logical_drives();
      a = app.CurrentActivity();
    }
    s.free = !a.IsBusy();
    s.long_operation = a.longOperation;
    s.init_running = a.initRunning != 0;
  }
  // Without a controller window the description's terms stay false, whatever the description still
  // holds from an earlier controller.
  if (!s.window) return s;
  s.lds = d.ControllerLogicalDriveCount != 0;
  s.devices = d.ReloadedDeviceCount != 0;
  s.configured = d.ConfigurationPresent != 0;
  s.long_op = d.LongOpRunning != 0;
  // The hook may be unset, so it is tested before the call; unset reads as no enclosures.
  s.enclosures = app.window_hooks.has_enclosures && app.window_hooks.has_enclosures();
  return s;
}

std::function<bool()> RuleOf(CClientApp &app, uint32_t id) {
  // The application object is captured by reference and must outlive the returned function. The
  // snapshot is taken without the reread, so asking whether a command is enabled does not make the
  // controller window reload its drives.
  return [&app, id] { return CommandRuleHolds(id, TakeCommandState(app)); };
}

// Give id a row in kRules first: without one the command is accepted here and is enabled at all
// times.
void RegisterRuled(CClientApp &app, uint32_t id, std::function<void()> run) {
  app.commands.Register(id, std::move(run), RuleOf(app, id));
}

} // namespace san
