// The modal "Controller Information" dialogs: CFsiControllerInfoDlg for a
// controller on the new (FSI) interface, read from its information record,
// and CControllerInfoDlg for older ones, read through old commands 85 and
// 28; both also from the server's controller record. Both offer Kill
// Partner (2272), Relinquish Partner (2273) and Controller Options...
// (372, posting command 32869 to the frame).
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <map>

#include "clients/san/files/controller_info_texts.h"

namespace san {

class CClientApp;

class ControllerInfoDlgBase : public QDialog {
public:
  // Loaded: false when a read failed (the error was shown; do not run it).
  bool Loaded() const { return loaded_; }
  // The shown text of control id ("" for none).
  std::string FieldText(int id) const;
  void OnKillPartner();
  void OnRelinquishPartner();

protected:
  struct Field {
    int id;
    const char *label;
  };
  ControllerInfoDlgBase(QWidget *parent, CClientApp &app, bool fsi, std::initializer_list<Field> fields);
  void Show(const FieldTexts &texts);
  // The buttons of a dual-controller status (bits 8-15 of the status word).
  void SetPartnerButtons(int dual_status);
  // ReportReadFailure: the server connection error, the dialog not run.
  void ReportReadFailure(bool close_controller_window);
  // The devices rescanned after a kill or relinquish went out.
  void RescanDevices();

  CClientApp &app_;
  bool fsi_;
  bool loaded_ = false;
  std::map<int, QLabel *> fields_;
  QPushButton *kill_ = nullptr, *relinquish_ = nullptr, *options_ = nullptr;
};

class CFsiControllerInfoDlg : public ControllerInfoDlgBase {
public:
  explicit CFsiControllerInfoDlg(QWidget *parent);
};

class CControllerInfoDlg : public ControllerInfoDlgBase {
public:
  explicit CControllerInfoDlg(QWidget *parent);
};

// OnControllerInformation (33000): the dialog that suits the current
// controller, modal.
void OnControllerInformation(CClientApp &app);
// InstallControllerInformation: the command's handler on app.
void InstallControllerInformation(CClientApp &app);

} // namespace san
