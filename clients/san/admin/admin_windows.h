// How the application opens the administration windows: each window sets
// its command or dialog opener here, before the program's InitInstance.
#pragma once

namespace san {

class CClientApp;

// InstallAdminWindows: sets the administration windows' commands and
// openers on app.
void InstallAdminWindows(CClientApp &app);

} // namespace san
