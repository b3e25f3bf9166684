// The typed-YES WARNING dialog (626) and the five-answer question dialog
// (730), and the program's confirmations of configuration changes over
// them (CommitPrompts).
#pragma once

#include <QDialog>
#include <string>

#include "clients/host/config/config_commit.h"

class QLabel;
class QLineEdit;

namespace host {

struct CClientApp;

// The longest sentence the dialog's static shows and the longest word its
// edit takes.
inline constexpr size_t kWarningSentenceMax = 96;
inline constexpr int kConfirmWordMax = 5;

// WarningSentence: the sentence of code; code 0 (and any code without its
// own) warns of lost data while the controller has logical drives and the
// wizard mode creates or rewrites the configuration (0, 1, 4, 5, 8).
std::string WarningSentence(int code, uint32_t logical_drives, int wizard_mode);

class CWarningDlg : public QDialog {
public:
  // The sentence of code over the application's current controller and
  // wizard mode, or text when one is given.
  CWarningDlg(QWidget *parent, CClientApp &app, int code, const std::string &text = {});
  std::string Typed() const;
  std::string Sentence() const { return sentence_; }

private:
  std::string sentence_;
  QLineEdit *typed_;
};

class CQuestionDlg : public QDialog {
public:
  enum Answer { kYes = 0, kYesToAll = 1, kNo = 2, kNoToAll = 3, kCancel = 4 };
  explicit CQuestionDlg(QWidget *parent = nullptr);
  std::string caption = "Question dialog";
  std::string question = "Question";
  int answer = kYes;
  // The caption and question shown, the dialog run through the
  // application's interaction; the answer (kCancel for Cancel and Escape).
  int Ask(CClientApp &app);

protected:
  void reject() override;

private:
  QLabel *question_label_;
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
