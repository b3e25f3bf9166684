// The wizard's first page (dialog 207) with its three ways of configuring,
// and the dialogs around it: the configuration-method dialog (599) that
// turns a way into a mode, and the start-assistant question (723) the
// client asks when a controller has free drives.
#pragma once

#include <QDialog>
#include <cstdint>

#include "clients/san/engine/wizard_modes.h"
#include "clients/san/wizard/wizard_page.h"

class QCheckBox;
class QPushButton;

namespace san {

class CWelcomePage : public CWizardPage {
public:
  explicit CWelcomePage(CRaidSheet &sheet);
  void OnSetActive() override;
  // A method button (kind 0 automatic, 1 assisted, 2 manual): the pending
  // file's warning, the method dialog, the order check, then SetMode.
  void OnMethod(int kind);
};

class CConfigMethodDlg : public QDialog {
public:
  // kind: kMethodAutomatic, kMethodAssisted or kMethodManual.
  CConfigMethodDlg(int kind, QWidget *parent);
  int kind = 0;
  uint32_t add_capacity_mb = 0; // set before the dialog runs
  // The table's inputs from the controller window and the application.
  MethodInputs Inputs();
  // WizardMode after OK.
  int chosen_mode = kWizardNone;

protected:
  void showEvent(QShowEvent *event) override;

private:
  void Choose(int mode);
  void OnExpand();
  QPushButton *new_ = nullptr, *edit_ = nullptr, *add_ = nullptr, *expand_ = nullptr;
  QWidget *edit_text_ = nullptr;
  bool laid_out_ = false;
};

class CStartAssistDlg : public QDialog {
public:
  explicit CStartAssistDlg(QWidget *parent);
  QCheckBox *dont_ask = nullptr; // 610

private:
  // Yes and No alike: a checked box clears the ask flag and saves it.
  void SaveAnswer();
};

} // namespace san
