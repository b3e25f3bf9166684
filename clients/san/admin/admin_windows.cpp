#include "clients/san/admin/admin_windows.h"

#include "clients/san/shell/client_app.h"

namespace san {

void InstallAdminWindows(CClientApp &app) {
  (void)app;
}

} // namespace san
