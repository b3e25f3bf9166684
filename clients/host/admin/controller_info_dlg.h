// "Controller Information" for array controllers (dialog 131) and for
// SCSI host adapters (dialog 632), and "Device Information" for devices
// that are not disks (dialog 579) with its enclosure state boxes: modal,
// read-only windows over the loads of controller_info.h.
#pragma once

#include <QDialog>
#include <cstdint>

#include "clients/host/admin/controller_info.h"

class QGroupBox;
class QPushButton;

namespace host {

CClientApp &TheApp();

// A state box (1854, 1859, 1863): DrawStateBox of its state (0, 1, 2 or 4).
class StateBox : public QWidget {
public:
  StateBox(int id, QWidget *parent = nullptr);
  void SetState(int state);
  int State() const { return state_; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  int state_ = 0;
};

// The two controller dialogs share their build: the rows they show by
// control id, "Controller Options..." (372) posting 32869 and "View
// Statistics..." (275) posting 32771 to the frame.
class ControllerInfoDialog : public QDialog {
public:
  // Load: the view's texts into the controls; -1 when the controller
  // cannot be read (see controller_info.h).
  int Load();
  const InfoView &View() const { return view_; }

protected:
  ControllerInfoDialog(QWidget *parent, CClientApp &app, bool array_controller);
  CClientApp &app_;
  bool array_controller_;
  InfoView view_;
  QPushButton *options_ = nullptr;
  QPushButton *statistics_ = nullptr;
};

class CPciControllerInfoDlg : public ControllerInfoDialog {
public:
  explicit CPciControllerInfoDlg(QWidget *parent, CClientApp &app = TheApp());
};

class CHostAdapterInfoDlg : public ControllerInfoDialog {
public:
  explicit CHostAdapterInfoDlg(QWidget *parent, CClientApp &app = TheApp());
};

class CDeviceSummaryDlg : public QDialog {
public:
  // The device at channel, target, LUN of the current controller; kind is
  // the device cell's display kind.
  CDeviceSummaryDlg(uint8_t channel, uint8_t target, uint8_t lun, int kind, QWidget *parent,
                    CClientApp &app = TheApp());
  int Load();
  const InfoView &View() const { return view_; }
  uint8_t channel, target, lun;
  int kind;

private:
  CClientApp &app_;
  InfoView view_;
  QGroupBox *enclosure_ = nullptr;
};

// The makers' modal runs: the dialog, or the server's connection error
// when it cannot read what it shows (and the BIOS box first when due).
void RunControllerInformation(CClientApp &app, bool array_controller, QWidget *parent);
void RunDeviceSummary(CClientApp &app, int channel, int target, int lun, int kind, QWidget *parent);

} // namespace host
