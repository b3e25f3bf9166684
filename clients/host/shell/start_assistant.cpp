/*
 * Decides whether the configuration assistant may be offered, and makes the offer through its own
 * window maker or a plain question.
 */
#include "clients/host/shell/start_assistant.h"

#include <QMetaObject>
#include <QWidget>

#include "clients/host/shell/main_menu.h"

namespace host {

bool ShouldOfferStartAssistant(const CClientApp &app, bool unconfigured_disk) {
  // The m_GlobalStatus test must stay ahead of the activity lookup below, which goes through that
  // pointer.
  if (!unconfigured_disk || app.Alerts().auto_config_on == 0 || app.m_StatisticsSheet || app.m_Busy != 0 ||
      app.m_Administrator == 0 || !app.m_GlobalStatus)
    return false;
  return !app.m_GlobalStatus->GetControllerActivity(app.m_CurrentServer, app.m_CurrentController).IsBusy();
}

void RunStartAssistantQuestion(CClientApp &app) {
  if (app.m_WindowMakers.start_assistant) {
    app.m_WindowMakers.start_assistant();
    return;
  }
  if (app.ShowBox(kStartAssistantText, plat::BoxIcon::Question, plat::BoxButtons::YesNo) != plat::IDYES) return;
  QWidget *frame = app.m_MainFrame;
  if (!frame) return;
  // Queued, so the wizard command starts from the event loop after this function has returned;
  // with the frame as context, the call is dropped if the frame is destroyed first.
  QMetaObject::invokeMethod(frame, [&app] { app.m_Commands.Run(cmd::kConfigurationWizard); }, Qt::QueuedConnection);
}

} // namespace host
