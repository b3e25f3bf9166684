// What the Settings sheet's pages and dialogs share for their controls:
// the object name tests find a control by, and help through the
// application's help routine.
#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>

#include "clients/common/shell/context_help.h"
#include "clients/host/shell/client_app.h"

namespace host {

// Names w "idc<id>" after its control id.
template <typename W> W *NamedControl(W *w, int id) {
  w->setObjectName(QString("idc%1").arg(id));
  return w;
}

// F1 and the context menu of window answer through app's DoWinHelp with
// pairs (control id, help context), ending in control 0; the title bar
// gets the context-help button.
inline void InstallSettingsHelp(QWidget *window, CClientApp &app, const uint32_t *pairs) {
  window->setWindowFlag(Qt::WindowContextHelpButtonHint, true);
  new common::ContextHelp(window, pairs, [&app](const plat::HelpRequest &r) { return app.DoWinHelp(r); });
}

} // namespace host
