// The windows of the rooms above the shell, handed to the application
// object: the controller view, the Target ID view, the maintenance
// windows and the Statistics View. The program installs them before
// InitInstance, as do the tests
// and demos that start the application as the program does.
#pragma once

#include "clients/host/shell/client_app.h"

namespace host {

// InstallWindowMakers: sets each maker app has not been given yet.
void InstallWindowMakers(CClientApp &app);

} // namespace host
