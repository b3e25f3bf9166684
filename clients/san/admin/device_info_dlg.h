// The device information dialogs of rukcl.
//
// CDeviceInfoDlg ("Device Information", modal): one drive, tape or other
// SCSI device of the current controller with its inquiry data, transfer,
// sizes, error counters and state, and the device operations.
// CDeviceSummaryDlg (the smaller "Device Information"): an enclosure
// element's inquiry data and, for the enclosure kinds, state boxes for
// power, temperature and fans.
#pragma once

#include <QDialog>
#include <QTimer>
#include <memory>

#include "clients/san/admin/device_info_model.h"

class QLabel;
class QPushButton;

namespace san {

class CDeviceInfoDlg : public QDialog {
public:
  // The device at the application's current channel and target, LUN 0.
  explicit CDeviceInfoDlg(QWidget *parent = nullptr);
  CDeviceInfoDlg(int channel, int target, int lun, QWidget *parent = nullptr);
  // The first fill; false when the dialog is to close at once.
  bool Open();
  DeviceInfoModel &Model() { return *model_; }
  // The locate timer's tick: the request again; a failure stops it.
  void OnLocateTimer();
  bool LocateRunning() const { return locate_timer_.isActive(); }

protected:
  void reject() override;

private:
  void Build();
  void Show();
  void Run(void (DeviceInfoModel::*operation)());
  void Locate();

  std::unique_ptr<DeviceInfoModel> model_;
  QTimer locate_timer_;
};

class CDeviceSummaryDlg : public QDialog {
public:
  explicit CDeviceSummaryDlg(QWidget *parent = nullptr);
  CDeviceSummaryDlg(int channel, int target, int lun, QWidget *parent = nullptr);
  // The drive cell's kind, which the opener sets before Open.
  int m_nCellKind = 0;
  // The fill; false (after the server error) when the dialog is to close.
  bool Open();
  const DeviceDialogView &View() const { return view_; }

private:
  void Build();
  int channel_, target_, lun_;
  DeviceDialogView view_;
};

// The openers' entries (the controller window and the Target ID view).
void OpenDeviceInfo(int channel, int target, int lun);
void OpenDeviceSummary(int channel, int target, int lun, int cell_kind);

} // namespace san
