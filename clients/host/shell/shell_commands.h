// The commands the shell handles, entered into the application's command
// router: Sign On, Controller View, Define Server Groups, the two
// selection dialogs, About, Exit, tiling, cascading and help contents.
// Until the menu commands come, each is always enabled.
#pragma once

namespace host {

struct CClientApp;
class CMainFrame;

void RegisterShellCommands(CClientApp &app, CMainFrame &frame);

} // namespace host
