// "Device Information" of a disk (dialog 132): the device's texts and the
// operations on it over DeviceInfoModel, the locate timer under its box,
// and the PFA information of a drive that predicts its failure.
#pragma once

#include <QDialog>
#include <QTimer>
#include <cstdint>

#include "clients/host/admin/device_info.h"

class QPushButton;

namespace host {

CClientApp &TheApp();

class CDeviceInfoDlg : public QDialog {
public:
  // The application's current channel and target, LUN 0.
  explicit CDeviceInfoDlg(QWidget *parent, CClientApp &app = TheApp());
  CDeviceInfoDlg(uint8_t channel, uint8_t target, uint8_t lun, QWidget *parent, CClientApp &app = TheApp());

  // LoadDevice: the model's load bound to the controls; -1 when the device
  // record cannot be read.
  int Load();
  const DeviceInfoModel &Model() const { return model_; }
  bool LocateRunning() const { return locate_timer_.isActive(); }

  // The buttons' handlers.
  void OnRebuild();
  void OnMakeHotSpare();
  void OnMakeOffline();
  void OnMakeOnline();
  void OnResetErrors();
  void OnLocate();
  void OnPfaInfo();

protected:
  void reject() override; // OnCancel: the controller view reloads after a change

private:
  void Build();
  void Bind();
  // An operation's reload: -1 ends the dialog with the server's error.
  void AfterOperation(int loaded);
  QPushButton *ButtonOf(int id) const;

  CClientApp &app_;
  DeviceInfoModel model_;
  QTimer locate_timer_;
};

// The maker's modal run: the dialog, or the server's connection error
// when the device cannot be read.
void RunDeviceInfo(CClientApp &app, int channel, int target, int lun, QWidget *parent);

} // namespace host
