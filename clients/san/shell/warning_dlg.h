// The typed-YES WARNING dialog (resource 626) and the five-answer question
// dialog (resource 730) over rukcl's application. The sentences are in
// clients/san/engine/warning_sentence.h.
#pragma once

#include <string>

#include "clients/common/shell/confirm_dialogs.h"

namespace san {

class CClientApp;

class CWarningDlg : public common::TypedWarningDialog {
public:
  // The sentence of warning_code (code 0: by the current controller's
  // logical drives and the wizard's mode), or text when one is given.
  explicit CWarningDlg(QWidget *parent, int warning_code = 0, const std::string &text = {});
};

// RunWarning: the WARNING dialog of code (or text) over the main frame,
// modal; true only when the user typed YES and pressed OK. Anything else
// drops the operation without a word.
bool RunWarning(CClientApp &app, int warning_code, const std::string &text = {});

// CQuestionDlg: caption and question set before Ask; Ask runs it modally.
class CQuestionDlg : public common::QuestionDialog {
public:
  explicit CQuestionDlg(QWidget *parent = nullptr);
  // Ask: the caption and question shown, the dialog run (through the
  // application's dialog runner when there is one); the button pressed,
  // kCancel for Cancel and Escape.
  int Ask();

protected:
  void showEvent(QShowEvent *event) override;
};

} // namespace san
