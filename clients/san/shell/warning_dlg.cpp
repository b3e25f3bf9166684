#include "clients/san/shell/warning_dlg.h"

#include "clients/san/engine/config_engine.h"
#include "clients/san/engine/warning_sentence.h"
#include "clients/san/link/controller_description.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/shell/main_frame.h"

namespace san {
namespace {

// The wizard's mode, none without an engine.
int CurrentWizardMode() {
  CClientApp *app = AppIfAny();
  ConfigEngine *engine = app ? app->Context().engine : nullptr;
  return engine ? engine->Wizard().wizard_mode : kWizardNone;
}

std::string SentenceOf(int warning_code, const std::string &text) {
  if (!text.empty()) return text;
  return WarningSentence(warning_code, TheControllerDescription().ControllerLogicalDriveCount, CurrentWizardMode());
}

} // namespace

CWarningDlg::CWarningDlg(QWidget *parent, int warning_code, const std::string &text)
    : TypedWarningDialog(parent, SentenceOf(warning_code, text)) {}

bool RunWarning(CClientApp &app, int warning_code, const std::string &text) {
  CWarningDlg dialog(app.m_pFrame.data(), warning_code, text);
  return dialog.Confirmed(app.RunDialog(dialog));
}

void CQuestionDlg::showEvent(QShowEvent *event) {
  ShowQuestion();
  QDialog::showEvent(event);
}

int CQuestionDlg::Ask() {
  ShowQuestion();
  answer = kCancel;
  if (CClientApp *app = AppIfAny()) app->RunDialog(*this);
  else exec();
  return answer;
}

} // namespace san
