// The typed-YES WARNING dialog (626) and the five-answer question dialog
// (730), and the program's confirmations of configuration changes over
// them (CommitPrompts).
#pragma once

#include <string>

#include "clients/common/shell/confirm_dialogs.h"
#include "clients/host/engine/config_commit.h"

namespace host {

struct CClientApp;

// WarningSentence: the sentence of code; code 0 (and any code without its
// own) warns of lost data while the controller has logical drives and the
// wizard mode creates or rewrites the configuration (0, 1, 4, 5, 8).
std::string WarningSentence(int code, uint32_t logical_drives, int wizard_mode);

class CWarningDlg : public common::TypedWarningDialog {
public:
  // The sentence of code over the application's current controller and
  // wizard mode, or text when one is given.
  CWarningDlg(QWidget *parent, CClientApp &app, int code, const std::string &text = {});
};

class CQuestionDlg : public common::QuestionDialog {
public:
  // The dialog asks its help of app.
  CQuestionDlg(QWidget *parent, CClientApp &app);
  // The caption and question shown, the dialog run through the
  // application's interaction; the answer (kCancel for Cancel and Escape).
  int Ask(CClientApp &app);
};

// The program's confirmations: the dialogs over the main frame, run
// through the application's interaction (scripted in tests); the
// initialisation dialog through the window makers (skipped while unset).
class ProgramCommitPrompts : public CommitPrompts {
public:
  explicit ProgramCommitPrompts(CClientApp &app) : app_(app) {}
  bool RunWarning(int code, std::string &word) override;
  bool RunWarningText(const std::string &text, std::string &word) override;
  int AskQuestion(const std::string &caption, const std::string &question) override;
  void RunInitLogDrv() override;

private:
  bool Run(int code, const std::string &text, std::string &word);
  CClientApp &app_;
};

} // namespace host
