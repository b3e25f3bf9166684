// The wizard's first page, "1.Welcome" (dialog 207): the three
// configuration methods, each opening the configuration-method dialog
// (CConfigMethodDlg, dialog 599) whose buttons choose the operation.
#pragma once

#include <QDialog>

#include "clients/host/engine/wizard_modes.h"
#include "clients/host/wizard/wizard_page.h"

namespace host {

inline constexpr const char *kOpenedNotSaved = "The configuration just opened has not been saved to the controller!";

class CWelcomePage : public CRaidPage {
public:
  explicit CWelcomePage(CRaidSheet &sheet);
  void OnSetActive() override;
  // The method buttons 387, 386 and 397: kind kMethodAutomatic,
  // kMethodAssisted or kMethodManual.
  void OnMethod(int kind);
  // Command 2159, sent by the page's "Online RAID Expansion..." button:
  // the online-expansion chooser on firmware 4.05 and later.
  void OnOnlineExpansion();
};

class CConfigMethodDlg : public QDialog {
public:
  CConfigMethodDlg(QWidget *parent, CRaidSheet &sheet, int kind);
  const MethodDialogState &State() const { return state_; }

private:
  void Choose(int button);
  CRaidSheet &sheet_;
  int kind_;
  MethodDialogState state_;
};

} // namespace host
