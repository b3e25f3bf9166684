/*
 * Binds command numbers to the actions of the application and its main frame. Each entry is a
 * small lambda, some with a rule from RuleOf as a third argument; running the command later calls
 * the lambda. Dialogs go through RunModal, and help commands fill a request for DoWinHelp.
 */
#include "clients/host/shell/shell_commands.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <optional>

#include "clients/common/shell/context_help.h"
#include "clients/common/shell/mdi_cascade.h"

#include "clients/host/shell/client_app.h"
#include "clients/host/shell/server_groups_dlg.h"
#include "clients/host/shell/about_dlg.h"
#include "clients/host/shell/command_rules.h"
#include "clients/host/shell/main_frame.h"
#include "clients/host/shell/main_menu.h"
#include "clients/host/shell/selection_dialogs.h"

namespace host {

void RegisterShellCommands(CClientApp &app, CMainFrame &frame) {
  common::CommandRouter &c = app.m_Commands;
  // The lambdas keep this pointer and a reference to app, so both must outlive the registered
  // commands.
  CMainFrame *f = &frame;
  c.Register(cmd::kSignOn, [&app] { app.OnSignOn(); }, RuleOf(app, cmd::kSignOn));
  c.Register(cmd::kControllerView, [&app] { app.OnControllerView(); }, RuleOf(app, cmd::kControllerView));
  c.Register(cmd::kDefineServerGroups, [&app, f] {
    CServerGroupsDlg dialog(app, f->GetGroupCombo(), f);
    // Nothing is reloaded after Cancel, or when there is no status view to show the groups.
    if (app.RunModal(dialog) != QDialog::Accepted || !app.m_GlobalStatus) return;
    app.m_GlobalStatus->DeleteServers();
    app.m_GlobalStatus->LoadServerGroup();
    // Comes last, so that the repaint shows the newly loaded servers.
    app.m_GlobalStatus->Invalidate();
  }, RuleOf(app, cmd::kDefineServerGroups));
  c.Register(cmd::kGroupCombo, [&app, f] {
    CSelectServerGroupDlg dialog(app, f);
    app.RunModal(dialog);
  }, RuleOf(app, cmd::kGroupCombo));
  c.Register(cmd::kControllerCombo, [&app, f] {
    CSelectControllerDlg dialog(app, f);
    app.RunModal(dialog);
  }, RuleOf(app, cmd::kControllerCombo));
  c.Register(cmd::kAbout, [&app, f] {
    CAboutDlg about(f);
    app.RunModal(about);
  });
  c.Register(cmd::kExit, [f] { f->close(); });
  c.Register(cmd::kWindowTile, [f] { f->TileHorizontally(); });
  c.Register(cmd::kWindowCascade, [f] { common::CascadeSubWindows(*f->MdiArea()); });
  // One lambda serves both the contents and the default help command.
  auto contents = [&app] {
    plat::HelpRequest request;
    request.command = plat::HELP_FINDER;
    app.DoWinHelp(request);
  };
  c.Register(cmd::kHelpContents, contents);
  c.Register(cmd::kDefaultHelp, contents);
  // F1 and Shift+F1: the active view's topic, else the contents.
  auto context = [&app, f] {
    const QMdiSubWindow *active = f->MdiArea()->activeSubWindow();
    const std::optional<uint32_t> topic = active ? common::HelpContextOf(active->widget()) : std::nullopt;
    plat::HelpRequest request;
    // Tests whether a topic is present, not its value: a topic of 0 still asks for HELP_CONTEXT,
    // while no active window or no topic asks for HELP_FINDER with data 0.
    request.command = topic ? plat::HELP_CONTEXT : plat::HELP_FINDER;
    request.data = topic.value_or(0);
    app.DoWinHelp(request);
  };
  c.Register(cmd::kHelp, context);
  c.Register(cmd::kContextHelp, context);
  c.Register(cmd::kNextPane, [f] { f->MdiArea()->activateNextSubWindow(); });
  c.Register(cmd::kPrevPane, [f] { f->MdiArea()->activatePreviousSubWindow(); });
}

} // namespace host
