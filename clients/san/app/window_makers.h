// The windows of the rooms above the shell, handed to the application
// object: the controller window, the configuration wizard and the
// administration windows. The program installs them before InitInstance,
// as do the tests and demos that start the application as the program does.
#pragma once

namespace san {

class CClientApp;

// InstallWindowMakers: the controller window's, the wizard's and the
// administration windows' commands and openers on app.
void InstallWindowMakers(CClientApp &app);

} // namespace san
