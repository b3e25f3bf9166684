/*
 * Turns on a dialog's title-bar help button and routes its help requests to an application's
 * DoWinHelp; app is held by reference, so it must outlive the dialog.
 */
#include "clients/host/shell/dialog_help.h"

#include <QWidget>

#include "clients/common/shell/context_help.h"
#include "clients/host/shell/client_app.h"

namespace host {

void InstallDialogHelp(QWidget *dialog, const uint32_t *pairs) { InstallDialogHelp(dialog, pairs, TheApp()); }

void InstallDialogHelp(QWidget *dialog, const uint32_t *pairs, CClientApp &app) {
  dialog->setWindowFlag(Qt::WindowContextHelpButtonHint, true);
  new common::ContextHelp(dialog, pairs, [&app](const plat::HelpRequest &request) { return app.DoWinHelp(request); });
}

} // namespace host
