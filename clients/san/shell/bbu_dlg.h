// The modal "Intelligent Battery Backup Unit" dialog (resource 725): the
// battery's status in hours or minutes, and its actions (set the low-power
// threshold, recondition, fast charge, stop) applied through the current
// connection. The rules are in clients/san/link/bbu_status.h.
#pragma once

#include <QDialog>
#include <array>
#include <string>

#include "clients/common/shell/bbu_form.h"
#include "clients/san/link/bbu_status.h"

namespace san {

class CClientApp;

class CBbuDlg : public QDialog {
public:
  explicit CBbuDlg(QWidget *parent = nullptr);
  // RefreshStatus: the status read; a failure shows "Get BBU Status
  // command failed., code %04x" and clears the fields. True when read.
  bool RefreshStatus();
  // The fields and controls from the status.
  void UpdateDisplay();
  // The threshold edit lost its focus: the typed text taken (or refused
  // with its box).
  void TakeThreshold();
  // Apply: the selected action, then no action, the status and display.
  void OnApply();
  void SelectAction(BbuAction action);
  void SetHours(bool hours);

  const BbuStatus &Status() const { return status_; }
  bool StatusRead() const { return status_read_; }
  BbuAction Action() const { return action_; }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void Box(const std::string &text, int icon);
  void Failed(const char *text, int result);
  void Pause();

  BbuStatus status_;
  bool status_read_ = false;
  bool hours_ = true;
  BbuAction action_ = BbuAction::kNone;
  uint16_t threshold_ = 0; // the value the user set
  common::BbuForm form_;
};

// The Intelligent BBU command: the dialog after a first read, unless the
// battery is not installed ("BBU physical battery is not connected or not
// installed."). Returns the dialog's result, or -1 when it was not shown.
int RunBbuDialog(CClientApp &app);

} // namespace san
