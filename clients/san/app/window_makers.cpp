/*
 * Runs the installers of the card windows, the wizard, the mapping pages and the administration
 * windows; only the mapping pages take no application object.
 */
#include "clients/san/app/window_makers.h"

#include "clients/san/admin/admin_windows.h"
#include "clients/san/card/card_window.h"
#include "clients/san/mapping/list_lun_map.h"
#include "clients/san/wizard/wizard_commands.h"

namespace san {

void InstallWindowMakers(CClientApp &app) {
  InstallCardWindows(app);
  InstallWizard(app);
  InstallMappingPages();
  InstallAdminWindows(app);
}

} // namespace san
