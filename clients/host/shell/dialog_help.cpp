#include "clients/host/shell/dialog_help.h"

#include <QWidget>

#include "clients/common/shell/context_help.h"
#include "clients/host/shell/client_app.h"

namespace host {

void InstallDialogHelp(QWidget *dialog, const uint32_t *pairs) {
  dialog->setWindowFlag(Qt::WindowContextHelpButtonHint, true);
  new common::ContextHelp(dialog, pairs, [](const plat::HelpRequest &request) { return TheApp().DoWinHelp(request); });
}

} // namespace host
