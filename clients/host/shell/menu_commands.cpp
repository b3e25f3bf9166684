/*
 * Binds command ids to their handlers and carries out the commands that take more than one call. A
 * handler calls the application, posts a message to the controller view, or calls a window maker
 * from m_WindowMakers. Windows that stay open are kept in the application's fields, where later
 * commands find them: ScanDevices updates the wizard that OpenWizard stored. The handlers hold the
 * application by reference and the frame by pointer, so both must outlive the last command the
 * router runs.
 */
#include "clients/host/shell/menu_commands.h"

#include <QMdiSubWindow>
#include <QWidget>
#include <algorithm>

#include "clients/host/engine/config_commit.h"
#include "clients/host/engine/config_engine.h"
#include "clients/host/files/alert_settings.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/shell/list_output_frame.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/shell/settings_sheet.h"
#include "clients/host/shell/alarm_sound.h"
#include "clients/host/files/brand.h"
#include "clients/host/engine/client_messages.h"
#include "clients/host/shell/command_rules.h"
#include "clients/host/shell/configuration_commands.h"
#include "clients/host/shell/controller_combo_box.h"
#include "clients/host/shell/main_frame.h"
#include "clients/host/shell/main_menu.h"
#include "clients/host/shell/view_seams.h"
#include "clients/host/engine/wizard_record.h"
#include "clients/platform/process.h"
#include "protocol/bytes.h"

namespace host {
namespace {

constexpr int kBatteryNotConnected = 254;
constexpr int kMinutesPerHour = 60;
// The Flash Utility's three fixed options.
constexpr int kFlashOptions[3] = {1, 1, 0};

// A view shown in the MDI area is wrapped in its sub-window: show and hide that.
QWidget *Frame(QWidget *view) {
  // The cast gives null for a missing parent as well as for one that is no sub-window, so a view
  // outside the MDI area stands for itself.
  auto *sub = qobject_cast<QMdiSubWindow *>(view->parentWidget());
  return sub ? static_cast<QWidget *>(sub) : view;
}

// Visibility is asked of the view but changed on its frame, since hiding the view alone would
// leave an empty sub-window behind. Showing addresses both, because a view that was itself hidden
// does not reappear with its frame.
void Toggle(QWidget *view) {
  QWidget *frame = Frame(view);
  if (view->isVisible()) {
    frame->hide();
  } else {
    frame->showNormal();
    view->show();
  }
}

// Without a controller view the message is dropped, so the status commands then do nothing.
void PostToView(CClientApp &app, uint32_t message) {
  if (QWidget *view = app.m_ControllerViewWnd) plat::PostWindowMessage(view, message);
}

// The wizard (32865): no operation planned yet, the I/O check of old
// firmware, the caption, an empty plan, and the sheet kept by the application.
void OpenWizard(CClientApp &app) {
  // A missing view yields an empty workspace, so the complete() test is the one gate before the
  // workspace's pointers are used.
  ControllerViewApi *view = app.ControllerView();
  const ControllerWorkspace w = view ? view->Workspace() : ControllerWorkspace{};
  if (!w.complete()) return;
  // The mode is reset ahead of the I/O check: stopping at that warning leaves kWizardNone set but
  // the planned drives and the spares untouched.
  w.wizard->mode = kWizardNone;
  if (ConfigCommit(CommitFor(app, w)).WarnIfIoActive()) return;
  const std::string caption = GetBrandValues().wizard_name + " (" + app.m_ControllerLabel + ")";
  ClearPlannedDrives(*w.engine);
  w.engine->spares[0] = 0;
  app.m_Wizard = app.m_WindowMakers.wizard(caption, app.m_ControllerViewWnd);
}

// An open sheet makes the command a no-op. The sheet is stored before the null test, so a maker
// that returns none also leaves m_ErrorTableOpen as it was.
void OpenErrorTable(CClientApp &app, CMainFrame &frame) {
  if (app.m_ErrorTableSheet) return;
  QWidget *sheet = app.m_WindowMakers.error_table(&frame);
  app.m_ErrorTableSheet = sheet;
  if (!sheet) return;
  // Event arrival forwards new entries while the sheet is open.
  app.m_ErrorTableOpen = true;
  // The flag follows the sheet's destruction, not its visibility: a sheet that is merely hidden
  // still counts as open.
  QObject::connect(sheet, &QObject::destroyed, &frame, [&app] { app.m_ErrorTableOpen = false; });
}

// The refresh is posted after the sheet is stored, so m_StatisticsSheet is already set when the
// view handles the message.
void OpenStatistics(CClientApp &app, CMainFrame &frame) {
  app.m_StatisticsSheet = app.m_WindowMakers.statistics(&frame);
  PostToView(app, WM_REFRESH_CONTROLLER);
}

} // namespace

// m_NewInterface picks the path. The new interface gets a dialog that does its own work through
// run, and the result is 0 whatever happens there; the old one gets the gauge, whose value is sent
// from here.
int IntelligentBbu(CClientApp &app) {
  CServerConnection &link = app.Link();
  const CommandWindows &windows = app.m_WindowMakers;
  if (link.m_NewInterface) {
    if (!windows.bbu) return 0;
    const BbuWindow dialog = windows.bbu();
    if (dialog.status == kBatteryNotConnected)
      app.ShowBox(kNoBattery, plat::BoxIcon::None);
    else if (dialog.run)
      dialog.run();
    return 0;
  }
  if (!windows.bbu_gauge) return 0;
  const BbuGaugeResult gauge = windows.bbu_gauge();
  if (!gauge.accepted) return 0;
  // The lock is taken after the gauge has closed, so the controller is not held while the user
  // decides. A refused lock returns at once, as there is nothing to unlock.
  if (!link.LockController(1)) return -1;
  // The gauge counts whole hours; the controller takes minutes.
  int sent = 0;
  // An unchanged value sends nothing and leaves sent at 0. The clamp keeps the minutes within 16
  // bits: 5 hours go out as 300, while 1100 hours would be 66000 and go out as 65535. Without it
  // the cast would wrap that to 464.
  if (gauge.hours != gauge.start_hours)
    sent = link.SetBbuAlarmThreshold(uint16_t(std::clamp(gauge.hours * kMinutesPerHour, 0, 0xFFFF)));
  // Reached whether or not a threshold was sent, so a lock that was granted is given back.
  link.UnlockController(1);
  return sent;
}

// A program that was not found and one that would not start end in the same branch, since an empty
// path sets pid to -1 without a start attempt. m_PathConsoleFound records the search alone, not
// the start.
int PathConsole(CClientApp &app) {
  std::string program;
  const std::optional<std::string> found = FindPathConsole(app.m_Start.data_folder);
  app.m_PathConsoleFound = found.has_value();
  if (found)
    program = *found;
  else
    app.ShowBox(kNoPathConsole, plat::BoxIcon::None);
  // The program alone: no arguments and no shell.
  const pid_t pid = program.empty() ? -1 : plat::StartProgram({program});
  if (pid < 0) {
    std::string text = kPutPathConsole;
    // The text must contain "%s": if find came back with npos, replace would throw.
    text.replace(text.find("%s"), 2, program);
    app.ShowBox(text, plat::BoxIcon::None);
    return -1;
  }
  plat::ReleaseProcess(pid);
  return 0;
}

int ScanDevices(CClientApp &app, CMainFrame &frame) {
  CServerConnection &link = app.Link();
  if (GetBrandValues().code == kBrandWithSlowScan) app.ShowBox(kScanNote, plat::BoxIcon::Information);
  int scanned = 0;
  {
    // The inner block ends the wait cursor before the outcome box opens.
    plat::ScopedWaitCursor wait(app.m_Interaction);
    scanned = link.ScanDevices();
  }
  if (app.m_Interaction) {
    plat::BoxRequest box;
    box.text = scanned == 0 ? kScanCompleted : kScanFailed;
    box.caption = "Scan Devices";
    box.icon = plat::BoxIcon::Information;
    app.m_Interaction->ShowBox(box);
  }
  const size_t server = app.CurrentServerIndex();
  // The list is read again even after a failed scan. GetControllerList leaves its reply in
  // m_Buffer, so LoadControllers has to run before another request reuses the buffer.
  if (app.m_GlobalStatus && link.GetControllerList() == 0) {
    // The reply's own length, never past the buffer.
    const size_t length = std::min<size_t>(proto::get_u32le(link.m_Buffer.data()), link.m_Buffer.size());
    app.m_GlobalStatus->LoadControllers(server, std::span<const uint8_t>(link.m_Buffer.data(), length), link);
    // Taken before the box is refilled, because filling it may move the current position. It is
    // restored only if the new list still has an entry there.
    const int position = app.m_CurrentControllerPosition;
    frame.FillControllerCombo();
    if (frame.GetControllerCombo()->Entry(position)) frame.GetControllerCombo()->setCurrentIndex(position);
  }
  if (ControllerViewApi *view = app.ControllerView()) view->RefreshAll();
  if (QWidget *wizard = app.m_Wizard) {
    if (app.m_WindowMakers.follow_device_scan) app.m_WindowMakers.follow_device_scan(wizard);
    wizard->update();
  }
  // This is the scan's own status; a failed reading of the controller list does not show in it.
  return scanned;
}

// w refers to the application's own m_WindowMakers, so a handler uses the makers as they are when
// the command runs, not as they were at registration.
void RegisterMenuCommands(CClientApp &app, CMainFrame &frame) {
  common::CommandRouter &c = app.m_Commands;
  CMainFrame *f = &frame;
  const CommandWindows &w = app.m_WindowMakers;
  // The rule is fetched with the same id as the handler, so the two cannot be paired wrongly.
  auto add = [&](uint32_t id, common::CommandRouter::Handler run) { c.Register(id, std::move(run), RuleOf(app, id)); };

  add(cmd::kOpenConfiguration, [&app] { OpenConfiguration(app); });
  add(cmd::kSaveConfiguration, [&app] { SaveConfiguration(app); });
  add(cmd::kClearConfiguration, [&app] { ClearConfiguration(app); });
  // The first use creates the view; later ones show or hide it.
  add(cmd::kGlobalStatusView, [&app] {
    if (QWidget *view = app.m_GlobalStatusView)
      Toggle(view);
    else
      app.CreateGlobalStatusView();
  });
  add(cmd::kLogViewer, [&app] {
    if (CListOutputFrame *viewer = app.LogViewer())
      Toggle(viewer);
    else
      app.CreateLogViewerWindow();
  });
  add(cmd::kForegroundInitStatus, [&app] { PostToView(app, WM_OPEN_INIT_STATUS); });
  add(cmd::kBackgroundInitStatus, [&app] { PostToView(app, WM_OPEN_BGINIT_STATUS); });
  // The three commands post the same message, so the view is not told which of them was chosen.
  for (uint32_t id : {cmd::kRebuildStatus, cmd::kCheckStatus, cmd::kExpandStatus})
    add(id, [&app] { PostToView(app, WM_OPEN_LONGOP_STATUS); });
  // While a patrol read dialog is recorded, the command does nothing.
  add(cmd::kPatrolReadStatus, [&app, &w] {
    if (!app.m_PatrolStatusDlg) app.m_PatrolStatusDlg = w.patrol_read(app.m_ControllerViewWnd);
  });
  add(cmd::kErrorTable, [&app, f] { OpenErrorTable(app, *f); });
  add(cmd::kClusterMap, [&w] { w.cluster_map(); });
  add(cmd::kConfigurationWizard, [&app] { OpenWizard(app); });
  add(cmd::kInitLogicalDrives, [&w] { w.init_logical_drives(); });
  // A missing view counts as not being an array controller.
  add(cmd::kControllerInformation, [&app, &w] {
    ControllerViewApi *view = app.ControllerView();
    w.controller_information(view && view->IsArrayController());
  });
  add(cmd::kEnclosureInformation, [&app] { app.m_WindowMakers.run_enclosure_sheet(); });
  add(cmd::kControllerOptions, [&app, &w] {
    ControllerViewApi *view = app.ControllerView();
    w.controller_options(app.Link().m_NewInterface != 0, view && view->IsArrayController());
  });
  add(cmd::kPhysicalDeviceOptions, [&w] { w.physical_device_options(); });
  add(cmd::kIntelligentBbu, [&app] { IntelligentBbu(app); });
  add(cmd::kScanDevices, [&app, f] { ScanDevices(app, *f); });
  add(cmd::kFlashUtility, [&w] { w.flash_utility(kFlashOptions[0], kFlashOptions[1], kFlashOptions[2]); });
  add(cmd::kPathConsole, [&app] { PathConsole(app); });
  add(cmd::kSettings, [&app, f] { RunSettingsSheet(app, f); });
  add(cmd::kStatistics, [&app, f] { OpenStatistics(app, *f); });
  add(cmd::kResetAlarmSound, [] { TheAlarm().Reset(); });
}

} // namespace host
