// The typed-YES WARNING dialog (resource 626) and the five-answer question
// dialog (resource 730). The sentences and the word that confirms are in
// clients/san/engine/warning_sentence.h.
#pragma once

#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;

namespace san {

class CClientApp;

class CWarningDlg : public QDialog {
public:
  // The sentence of warning_code (code 0: by the current controller's
  // logical drives and the wizard's mode), or text when one is given.
  explicit CWarningDlg(QWidget *parent, int warning_code = 0, const std::string &text = {});
  // The typed word (edit 1841, at most 5 characters) and the sentence
  // (static 1901, at most 96 characters).
  std::string Typed() const;
  std::string Sentence() const { return sentence_; }
  // True when result is OK and the typed word is "Yes" in any case.
  bool Confirmed(int result) const;

private:
  std::string sentence_;
  QLineEdit *typed_;
};

// RunWarning: the WARNING dialog of code (or text) over the main frame,
// modal; true only when the user typed YES and pressed OK. Anything else
// drops the operation without a word.
bool RunWarning(CClientApp &app, int warning_code, const std::string &text = {});

// CQuestionDlg: caption and question set before Ask; Ask runs it modally.
class CQuestionDlg : public QDialog {
public:
  // Ask's answers.
  enum Answer { kYes = 0, kYesToAll = 1, kNo = 2, kNoToAll = 3, kCancel = 4 };

  explicit CQuestionDlg(QWidget *parent = nullptr);
  std::string caption = "Question dialog";
  std::string question = "Question";
  int answer = kYes;
  // Ask: the caption and question shown, the dialog run (through the
  // application's dialog runner when there is one); the button pressed,
  // kCancel for Cancel and Escape.
  int Ask();

protected:
  void showEvent(QShowEvent *event) override;
  void reject() override;

private:
  QLabel *question_label_;
};

} // namespace san
