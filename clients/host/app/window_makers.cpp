/*
 * Fills the application object's window hooks with the functions that build, run or close each
 * window, so code holding only the application can open a dialog through a hook. A slot is set
 * only while it is empty, which lets a maker given beforehand stay in force. The lambdas that need
 * the application hold it by reference, so it must outlive them, and they read the current view or
 * frame when called, not when installed. The confirmations of configuration changes go in last but
 * one, as an object the application owns rather than a function.
 */
#include "clients/host/app/window_makers.h"

#include "clients/host/card/card_view.h"
#include "clients/host/card/lun_view.h"
#include "clients/host/card/transport_info_dlg.h"
#include "clients/host/admin/bbu_dlg.h"
#include "clients/host/admin/bbu_gauge_dlg.h"
#include "clients/host/admin/controller_info_dlg.h"
#include "clients/host/admin/device_info_dlg.h"
#include "clients/host/admin/enclosure_sheet.h"
#include "clients/host/admin/init_logical_drives_dlg.h"
#include "clients/host/admin/init_status_dlg.h"
#include "clients/host/admin/logical_drive_info_dlg.h"
#include "clients/host/admin/operation_status_dlg.h"
#include "clients/host/admin/clear_config_dlg.h"
#include "clients/host/admin/cluster_map_dlg.h"
#include "clients/host/admin/controller_options_dlg.h"
#include "clients/host/admin/error_table_sheet.h"
#include "clients/host/admin/image_flash_dlg.h"
#include "clients/host/admin/patrol_read_dlg.h"
#include "clients/host/admin/phys_dev_options_dlg.h"
#include "clients/host/admin/start_assistant_dlg.h"
#include "clients/host/statistics/statist_sheet.h"
#include "clients/host/admin/warning_dlg.h"
#include "clients/host/wizard/raid_sheet.h"

namespace host {

// A second call changes nothing, since every test then finds its slot filled.
void InstallWindowMakers(CClientApp &app) {
  if (!app.m_ControllerViewFactory)
    app.m_ControllerViewFactory = [&app]() -> QWidget * { return CCardView::Create(app); };
  if (!app.m_WindowMakers.patrol_read)
    app.m_WindowMakers.patrol_read = [&app](QWidget *view) -> QWidget * { return OpenPatrolReadStatus(app, view); };
  // Another name for the same struct: slots set through w and through app.m_WindowMakers are the
  // same ones.
  CClientApp::WindowMakers &w = app.m_WindowMakers;
  if (!w.long_op_status) w.long_op_status = [&app](QWidget *view) { return OpenOperationStatus(app, view); };
  // The closers work on the window they are handed and need no application, so the plain function
  // is stored without a lambda.
  if (!w.close_long_op_status) w.close_long_op_status = CloseOperationStatus;
  if (!app.m_WindowMakers.physical_device_options)
    app.m_WindowMakers.physical_device_options = [&app] { RunPhysDevOptions(app, false); };
  // Differs from the maker above only in the flag: true here for the run after a configuration,
  // false for the ordinary one.
  if (!app.m_WindowMakers.physical_device_options_after_configuration)
    app.m_WindowMakers.physical_device_options_after_configuration = [&app] { RunPhysDevOptions(app, true); };
  if (!app.m_WindowMakers.clear_configuration)
    app.m_WindowMakers.clear_configuration = [&app](bool show) { RunClearConfiguration(app, show); };
  if (!app.m_WindowMakers.start_assistant) app.m_WindowMakers.start_assistant = [&app] { RunStartAssistantOffer(app); };
  if (!app.m_WindowMakers.statistics)
    app.m_WindowMakers.statistics = [&app](QWidget *frame) { return OpenStatisticsSheet(app, frame); };
  if (!app.m_WindowMakers.destroy_statistics) app.m_WindowMakers.destroy_statistics = DestroyStatisticsSheet;
  // The parent is looked up at each call, so a controller view opened after installation is found,
  // and the parent is null when there is none.
  if (!w.run_logical_drive_info)
    w.run_logical_drive_info = [&app] { RunLogicalDriveInfo(app, app.m_ControllerViewWnd.data()); };
  if (!w.run_transport_info)
    w.run_transport_info = [&app](QWidget *parent, int drive) {
      // The dialog lives on the stack for the length of the call. The drive and controller are set
      // before the items are collected, and the items are collected before the dialog is shown.
      CTransportInfoDlg dialog(parent, app);
      dialog.logical_drive = uint32_t(drive);
      dialog.controller = app.m_CurrentController;
      dialog.CollectTransportItems();
      // With an interaction set the dialog runs through it, which lets a script answer; without
      // one it runs its own modal loop.
      if (app.m_Interaction) app.m_Interaction->RunDialog(dialog);
      else dialog.exec();
    };
  if (!w.error_table) w.error_table = [&app](QWidget *frame) { return OpenErrorTableSheet(app, frame); };
  if (!w.error_table_new_entries) w.error_table_new_entries = ErrorTableNewEntries;
  if (!w.close_error_table) w.close_error_table = CloseErrorTable;
  if (!w.flash_utility)
    w.flash_utility = [&app](int multi_image, int layout_256k, int third) {
      RunFlashUtility(app, multi_image, layout_256k, third);
    };
  if (!app.m_WindowMakers.controller_options)
    app.m_WindowMakers.controller_options = [&app](bool new_interface, bool array_controller) {
      OpenControllerOptions(app, new_interface, array_controller);
    };
  if (!w.controller_information)
    w.controller_information = [&app](bool array_controller) {
      RunControllerInformation(app, array_controller, app.m_ControllerViewWnd.data());
    };
  if (!w.run_device_summary)
    w.run_device_summary = [&app](int channel, int target, int lun, int kind) {
      RunDeviceSummary(app, channel, target, lun, kind, app.m_ControllerViewWnd.data());
    };
  if (!w.run_enclosure_sheet)
    w.run_enclosure_sheet = [&app] { RunEnclosureSheet(app, app.m_ControllerViewWnd.data()); };
  if (!w.read_enclosure_report)
    w.read_enclosure_report = [&app](CClientApp::WindowMakers::EnclosureSummary &summary) {
      // A new report is built at each call, so the summary is not carried over from an earlier
      // one. The result is true even without enclosures; has_enclosures tells the two cases apart.
      const EnclosureReport report(app);
      summary.has_enclosures = report.HasEnclosures();
      summary.overall = report.GetOverallStatus();
      return true;
    };
  if (!w.run_device_info)
    w.run_device_info = [&app](int channel, int target, int lun) {
      RunDeviceInfo(app, channel, target, lun, app.m_ControllerViewWnd.data());
    };
  if (!w.bbu) w.bbu = [&app] { return OpenBbuDialog(app, app.m_MainFrame.data()); };
  if (!w.bbu_gauge) w.bbu_gauge = [&app] { return RunBbuGauge(app, app.m_MainFrame.data()); };
  if (!w.init_logical_drives)
    w.init_logical_drives = [&app] { RunInitLogicalDrives(app, app.m_ControllerViewWnd.data()); };
  if (!w.init_status) w.init_status = [&app](QWidget *view, int mode) { return OpenInitStatus(app, view, mode); };
  if (!w.close_init_status) w.close_init_status = CloseInitStatus;
  if (!w.cluster_map) w.cluster_map = [&app] { RunClusterMap(app); };
  if (!app.m_WindowMakers.wizard)
    app.m_WindowMakers.wizard = [&app](const std::string &caption, QWidget *view) -> QWidget * {
      return CRaidSheet::Open(app, caption, view);
    };
  if (!w.follow_device_scan)
    w.follow_device_scan = [](QWidget *sheet) {
      // The sheet arrives as a plain widget. The cast gives null for a null pointer or another
      // kind of window, and then nothing happens.
      if (auto *wizard = dynamic_cast<CRaidSheet *>(sheet)) wizard->FollowDeviceScan();
    };
  if (!app.m_WindowMakers.close_wizard)
    app.m_WindowMakers.close_wizard = [](QWidget *sheet) {
      // The controller view goes: its wizard goes first, while the edit
      // model its pages work on is still there.
      if (auto *wizard = dynamic_cast<CRaidSheet *>(sheet)) {
        wizard->CloseSheet();
        // Deleted at once, not through deleteLater, so the sheet is gone when the closer returns
        // and the caller's raw pointer must not be used again.
        delete wizard;
      }
    };
  // The typed confirmations of every configuration change.
  if (!app.m_CommitPrompts) {
    // The application owns the object through m_OwnCommitPrompts, while m_CommitPrompts only
    // points at it. Prompts set beforehand are used as they are, and no object is made here.
    app.m_OwnCommitPrompts = std::make_unique<ProgramCommitPrompts>(app);
    app.m_CommitPrompts = app.m_OwnCommitPrompts.get();
  }
  // The new view is handed over as a bare pointer; nothing here keeps or deletes it.
  if (!app.m_TargetIdViewFactory)
    app.m_TargetIdViewFactory = [&app](int highest_lun) -> QWidget * { return new CLunView(highest_lun, app); };
}

} // namespace host
