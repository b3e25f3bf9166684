/*
 * Connects the administration windows to the application in one pass. Dialogs that other windows
 * ask for become entries of the shared AdminOpeners object, commands become handlers registered on
 * app, and the alarm dialog becomes a pair of callbacks on app. The remaining windows are hooked
 * up by their own Install functions.
 */
#include "clients/san/admin/admin_windows.h"

#include "clients/common/shell/reset_alarm_dialog.h"
#include "clients/san/admin/admin_openers.h"
#include "clients/san/admin/controller_info_dlg.h"
#include "clients/san/admin/ctrl_opt_sheet.h"
#include "clients/san/admin/device_info_dlg.h"
#include "clients/san/admin/enclosure_sheet.h"
#include "clients/san/admin/flash_utility_dlg.h"
#include "clients/san/admin/init_drives_dlg.h"
#include "clients/san/admin/log_drv_info_dlg.h"
#include "clients/san/admin/operation_status_dlg.h"
#include "clients/san/admin/phys_dev_options_dlg.h"
#include "clients/san/admin/ses_firmware_dlg.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/shell/command_ids.h"
#include "clients/san/shell/command_rules.h"

namespace san {

namespace {

// The Global Status view's WM_SHOW_ALARM_DIALOG: the Reset Alarm Sound
// dialog both clients share, made once and refreshed after.
void InstallAlarmDialog(CClientApp &app) {
  // show() returns at once, so the dialog does not block; its pointer goes back to the caller for
  // later updates.
  app.alarm_dialog_factory = [](QWidget *parent) -> QWidget * {
    auto *dialog = new common::CResetAlarmSoundDlg(parent);
    dialog->show();
    return dialog;
  };
  app.alarm_dialog_update = [](QWidget *dialog) {
    // The callback receives a plain QWidget, so the cast checks the type; null or another kind of
    // widget is ignored.
    if (auto *shown = dynamic_cast<common::CResetAlarmSoundDlg *>(dialog)) shown->UpdateAlarmText();
  };
}

} // namespace

void InstallAdminWindows(CClientApp &app) {
  AdminOpeners &openers = InstallAdminOpeners();
  openers.entries.long_op_status = OpenOperationStatus;
  openers.entries.run_long_op_status = RunLongOpStatus;
  openers.entries.device_info = OpenDeviceInfo;
  openers.entries.device_summary = OpenDeviceSummary;
  openers.entries.logical_drive_info = RunLogicalDriveInfo;
  openers.entries.init_status = OpenInitStatus;
  openers.entries.physical_device_options = RunPhysicalDeviceOptions;
  RegisterRuled(app, cmd::kInitializeLogicalDrives, [] { RunInitializeLogicalDrives(); });
  RegisterRuled(app, cmd::kScanDevices, [&app] { ScanDevices(app, true); });
  // Going through Openers() instead of calling RunLongOpStatus directly keeps the command on
  // whichever openers are in use when it runs.
  RegisterRuled(app, cmd::kLongOpStatus, [] { Openers().RunLongOpStatus(nullptr); });
  InstallControllerOptions(app);
  InstallAlarmDialog(app);
  InstallEnclosureSheet(app);
  InstallSesFirmwareDialog(app);
  InstallControllerInformation(app);
  InstallFlashUtility(app);
}

} // namespace san
