// The new-interface "Intelligent Battery Backup Unit" dialog (725): the
// battery's status in hours or minutes, the low-power alarm threshold and
// the stop of a running reconditioning, sent through the current
// connection. Its rules are in bbu_command.h and clients/common/engine/bbu_status.h.
#pragma once

#include <QDialog>
#include <array>
#include <string>

#include "clients/common/shell/bbu_form.h"
#include "clients/common/engine/bbu_status.h"
#include "clients/host/shell/command_windows.h"
#include "clients/platform/interaction.h"

namespace host {

class CClientApp;

class CBbuDlg : public QDialog {
public:
  CBbuDlg(CClientApp &app, QWidget *parent);
  // RefreshStatus: the status read into the copy; a failure shows "Get BBU
  // Status command failed., code %04x" and clears the copy. True when read.
  bool RefreshStatus();
  // The fields and controls from the copy.
  void UpdateDisplay();
  // The threshold edit lost its focus: the typed text taken, or refused
  // with its box ("Illegal threshold ... value.", out of range).
  void TakeThreshold();
  // Apply: the selected action (its command's failure in a box), then no
  // action, the status re-read and shown.
  void OnApply();
  void SelectAction(common::BbuAction action);
  void SetHours(bool hours);

  const common::BbuStatus &Status() const { return status_; }
  common::BbuAction Action() const { return action_; }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  int Box(const std::string &text, plat::BoxIcon icon, plat::BoxButtons buttons = plat::BoxButtons::Ok);
  void Failed(const char *text, int result);
  void Pause();

  CClientApp &app_;
  common::BbuStatus status_;
  bool status_read_ = false;
  bool hours_ = true;
  common::BbuAction action_ = common::BbuAction::kNone;
  uint16_t threshold_ = 0; // the value the user entered
  common::BbuForm form_;
};

// The command's opener: the dialog after its first status read, with the
// battery type it read (254: no battery) and its modal run.
BbuWindow OpenBbuDialog(CClientApp &app, QWidget *parent);

} // namespace host
