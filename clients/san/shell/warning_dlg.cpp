/*
 * Ties the common warning and question dialogs to this client: its warning sentences, its help
 * routine and its way of running dialogs. The helpers look the application up through AppIfAny and
 * cope with there being none.
 */
#include "clients/san/shell/warning_dlg.h"

#include "clients/common/shell/context_help.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/engine/warning_sentence.h"
#include "clients/san/link/controller_description.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/shell/main_frame.h"

namespace san {
namespace {

// The wizard's mode, none without an engine.
int CurrentWizardMode() {
  // Each step may be missing: no application or no engine gives kWizardNone.
  CClientApp *app = AppIfAny();
  ConfigEngine *engine = app ? app->Context().engine : nullptr;
  return engine ? engine->Wizard().wizard_mode : kWizardNone;
}

// A text from the caller wins; the code is turned into a sentence only when the text is empty.
std::string SentenceOf(int warning_code, const std::string &text) {
  if (!text.empty()) return text;
  return WarningSentence(warning_code, TheControllerDescription().ControllerLogicalDriveCount, CurrentWizardMode());
}

// The application's help routine; nothing without an application.
common::HelpFunction AppHelpIfAny() {
  // The lookup happens when help is asked for, not when the dialog is built.
  return [](const plat::HelpRequest &request) {
    CClientApp *app = AppIfAny();
    return app ? app->DoWinHelp(request) : 0;
  };
}

} // namespace

CWarningDlg::CWarningDlg(QWidget *parent, int warning_code, const std::string &text)
    : TypedWarningDialog(parent, SentenceOf(warning_code, text)) {
  new common::ContextHelp(this, common::kWarningHelpPairs, AppHelpIfAny());
}

CQuestionDlg::CQuestionDlg(QWidget *parent) : QuestionDialog(parent) {
  new common::ContextHelp(this, common::kQuestionHelpPairs, AppHelpIfAny());
}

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
  // Reset for each run, so closing without a choice returns kCancel and not an earlier answer.
  answer = kCancel;
  if (CClientApp *app = AppIfAny()) app->RunDialog(*this);
  else exec();
  return answer;
}

} // namespace san
