// The application object's commands that open the shell's own dialogs
// (server groups, preferences), the dialog runner and posted commands.
#include <QMdiSubWindow>

#include "clients/san/shell/client_app.h"
#include "clients/san/shell/global_status.h"
#include "clients/san/shell/main_frame.h"
#include "clients/san/shell/preferences_dlg.h"
#include "clients/san/shell/server_groups_dlg.h"

namespace san {

int CClientApp::RunDialog(QDialog &dialog) {
  // Callers compare the result with QDialog::Accepted, so a replacement runner must return QDialog
  // codes too.
  return context_.interaction ? context_.interaction->RunDialog(dialog) : dialog.exec();
}

void CClientApp::PostCommand(uint32_t id) {
  // Queued even when called on the object's own thread, so the command runs from the event loop
  // after the caller has returned.
  QMetaObject::invokeMethod(this, [this, id] { commands.Run(id); }, Qt::QueuedConnection);
}

bool CClientApp::DefineServerGroups() {
  CServerGroupsDlg dialog(m_pFrame.data());
  return RunDialog(dialog) == QDialog::Accepted;
}

void CClientApp::OnDefineServerGroups() {
  // A cancelled dialog leaves the view's servers as they are.
  if (!DefineServerGroups()) return;
  if (CGlobalStatus *view = m_pGlobalStatus) {
    view->DeleteServers();
    view->LoadServerGroup();
    view->viewport()->update();
  }
}

void CClientApp::OnPreferences() {
  CPreferencesDlg dialog(m_pFrame.data());
  RunDialog(dialog);
}

void CClientApp::ShowAlarmDialog(QWidget *view) {
  if (m_pAlarmDlg) {
    // While a dialog exists it is only refreshed, and the view argument goes unused.
    if (alarm_dialog_update) alarm_dialog_update(m_pAlarmDlg);
    return;
  }
  // With no factory set the pointer stays null, so the next call tries again.
  if (alarm_dialog_factory) m_pAlarmDlg = alarm_dialog_factory(view);
}

} // namespace san
