/*
 * Supplies the warnings and questions put before a change is committed. ProgramCommitPrompts
 * builds each dialog over the main frame and runs it through the application's interaction; a
 * warning passes only if it was accepted and the typed word confirms it. The warning text is
 * either the caller's own or chosen by WarningSentence from a code, the logical drive count and
 * the wizard mode.
 */
#include "clients/host/admin/warning_dlg.h"

#include "clients/host/engine/wizard_record.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/shell/dialog_help.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/shell/main_frame.h"
#include "clients/host/shell/view_seams.h"

namespace host {
namespace {

// Without an interaction the answer is a rejection, so a warning that cannot be shown never counts
// as confirmed.
int RunThrough(CClientApp &app, QDialog &dialog) {
  return app.m_Interaction ? app.m_Interaction->RunDialog(dialog) : int(QDialog::Rejected);
}

} // namespace

// Codes 1 to 4 have fixed sentences and ignore the other arguments. For any other code, 2 drives
// in mode 4 give the data destructive sentence, while 0 drives, or mode 2 with any count, give the
// milder one.
std::string WarningSentence(int code, uint32_t logical_drives, int wizard_mode) {
  switch (code) {
  case 1: return "Existing controller firmware will be changed!";
  case 2: return "All data on the selected Logical Drives will be lost!";
  case 3: return "Making a device online may result in data corruption.\n";
  case 4: return "Making a device offline may result in data or data redundancy loss.\n";
  default: break;
  }
  const bool rewrites = wizard_mode == 0 || wizard_mode == 1 || wizard_mode == 4 || wizard_mode == 5 ||
                        wizard_mode == 8;
  return logical_drives > 0 && rewrites ? "Changing configuration is data destructive!"
                                        : "Existing configuration will be changed!";
}

namespace {

// The logical drives the current controller holds: the controller view's
// count from its last refresh. The connection's tables may hold a plan
// instead (an opened configuration file is read into them).
uint32_t ControllerLogicalDrives(CClientApp &app) {
  // A count of 0 is a valid answer; only a negative one, or no view, falls back to the
  // connection's count.
  if (ControllerViewApi *view = app.ControllerView())
    if (const int count = view->ControllerLogicalDriveCount(); count >= 0) return uint32_t(count);
  return app.Link().m_LogicalDriveCount;
}

} // namespace

// A text that is not empty replaces the sentence, and the code then has no effect.
CWarningDlg::CWarningDlg(QWidget *parent, CClientApp &app, int code, const std::string &text)
    : TypedWarningDialog(parent,
                         text.empty() ? WarningSentence(code, ControllerLogicalDrives(app), TheWizard().mode) : text) {
  InstallDialogHelp(this, common::kWarningHelpPairs, app);
}

CQuestionDlg::CQuestionDlg(QWidget *parent, CClientApp &app) : QuestionDialog(parent) {
  InstallDialogHelp(this, common::kQuestionHelpPairs, app);
}

int CQuestionDlg::Ask(CClientApp &app) {
  ShowQuestion();
  // Preset, so a dialog that never runs or ends without a choice counts as cancelled. Caption and
  // question must be set before Ask.
  answer = kCancel;
  RunThrough(app, *this);
  return answer;
}

bool ProgramCommitPrompts::Run(int code, const std::string &text, std::string &word) {
  CWarningDlg dialog(app_.MainFrame(), app_, code, text);
  const bool ok = RunThrough(app_, dialog) == QDialog::Accepted;
  // Handed back even when the answer is false, so callers must go by the result and not by the
  // word.
  word = dialog.Typed();
  return ok && common::IsConfirmationWord(word);
}

bool ProgramCommitPrompts::RunWarning(int code, std::string &word) { return Run(code, {}, word); }

// Code 0 has no sentence of its own, so an empty text here would show the one chosen by drive
// count and wizard mode.
bool ProgramCommitPrompts::RunWarningText(const std::string &text, std::string &word) { return Run(0, text, word); }

int ProgramCommitPrompts::AskQuestion(const std::string &caption, const std::string &question) {
  CQuestionDlg dialog(app_.MainFrame(), app_);
  dialog.caption = caption;
  dialog.question = question;
  return dialog.Ask(app_);
}

void ProgramCommitPrompts::RunInitLogDrv() {
  // The opener is optional; where none is set, nothing happens.
  if (app_.m_WindowMakers.init_logical_drives) app_.m_WindowMakers.init_logical_drives();
}

} // namespace host
