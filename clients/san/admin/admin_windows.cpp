#include "clients/san/admin/admin_windows.h"

#include "clients/san/admin/admin_openers.h"
#include "clients/san/admin/ctrl_opt_sheet.h"
#include "clients/san/admin/device_info_dlg.h"
#include "clients/san/admin/operation_status_dlg.h"
#include "clients/san/shell/client_app.h"

namespace san {

void InstallAdminWindows(CClientApp &app) {
  AdminOpeners &openers = InstallAdminOpeners();
  openers.entries.long_op_status = OpenOperationStatus;
  openers.entries.run_long_op_status = RunLongOpStatus;
  openers.entries.device_info = OpenDeviceInfo;
  openers.entries.device_summary = OpenDeviceSummary;
  InstallControllerOptions(app);
}

} // namespace san
