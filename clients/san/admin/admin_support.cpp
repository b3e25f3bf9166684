/*
 * Wraps message boxes and the Global Status activity entries so that the administration dialogs
 * need no null checks of their own.
 */
#include "clients/san/admin/admin_support.h"

#include "clients/san/shell/client_app.h"
#include "clients/san/shell/global_status.h"

namespace san {

int CaptionedBox(CClientApp &app, const std::string &text, const std::string &caption, plat::BoxIcon icon,
                 plat::BoxButtons buttons, int default_button, bool escape_cancels) {
  plat::Interaction *ui = app.Interaction();
  // With no interaction nobody can answer; IDCANCEL sends a caller that tests for IDYES down its
  // refusal path.
  if (!ui) return plat::IDCANCEL;
  plat::BoxRequest box;
  box.text = text;
  box.caption = caption.empty() ? app.Brand().product_title : caption;
  box.icon = icon;
  box.buttons = buttons;
  box.default_button = default_button;
  box.escape_cancels = escape_cancels;
  return ui->ShowBox(box);
}

CControllerActivity ActivityOf(CClientApp &app, int server, int controller) {
  // The all-zero entry lets callers read its fields without knowing whether the view exists.
  return app.m_pGlobalStatus ? app.m_pGlobalStatus->GetControllerActivity(server, controller)
                             : CControllerActivity::Zero();
}

// Without the view the value is dropped, not kept for a view opened later.
void SetLongOpActivity(CClientApp &app, int server, int controller, uint8_t value) {
  if (app.m_pGlobalStatus) app.m_pGlobalStatus->SetControllerActivity(server, controller, value);
}

void SetInitActivity(CClientApp &app, int server, int controller, uint8_t value) {
  if (app.m_pGlobalStatus) app.m_pGlobalStatus->SetControllerInitActivity(server, controller, value);
}

} // namespace san
