// "Controller Options" (dialog 611) of a plain SCSI host adapter: per
// SCSI target the transfer rate, wide negotiation, disconnection and
// spin-up, and the spin-up delay, in the adapter's stored settings, on a
// private copy of the current connection. The rules are
// HostAdapterOptionsModel's.
#pragma once

#include <QDialog>
#include <memory>

#include "clients/host/engine/host_adapter_settings.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;

namespace host {

struct CClientApp;
CClientApp &TheApp();

inline constexpr const char *kSpinUpModes[] = {"No Spin up", "Power On Sequential", "On Command",
                                               "Power On Concurrent"};

class CHostAdapterOptionsDlg : public QDialog {
public:
  // Reads the adapter's settings; when a read fails the error is shown and
  // Loaded() is false (the opener does not run the dialog).
  CHostAdapterOptionsDlg(AdapterFamily family, QWidget *parent, CClientApp &app = TheApp());
  ~CHostAdapterOptionsDlg() override;
  bool Loaded() const { return loaded_; }

  // ShowTarget: target t's options into the controls (all cleared and
  // disabled for the adapter's own id).
  void ShowTarget(int t);
  // StoreTarget: the controls into the shown target. False when the typed
  // delay is no integer from 1 to 16: its box is shown, the focus goes to
  // it and nothing is stored.
  bool StoreTarget();
  // OK: unless the delay is refused (the dialog stays, nothing sent), the
  // dialog ends; the block is read again and written with the changes,
  // then the devices are scanned.
  void accept() override;

  const HostAdapterSettings &Settings() const { return model_.settings; }

private:
  TargetOptions ShownOptions() const;

  CClientApp &app_;
  std::unique_ptr<CServerConnection> link_;
  HostAdapterOptionsModel model_;
  bool loaded_ = false;
  int shown_ = 0;
  int shown_spin_ = 0; // the spin-up item ShowTarget put in the combo
  QComboBox *target_ = nullptr, *spin_ = nullptr;
  QButtonGroup *rates_ = nullptr;
  QCheckBox *wide_ = nullptr, *disconnect_ = nullptr;
  QLineEdit *delay_ = nullptr;
};

// RunHostAdapterOptions: the dialog of the current controller's family,
// modal through the application's interaction; a family outside both
// ranges gets NoAdapterOptionsText's box instead.
void RunHostAdapterOptions(CClientApp &app, int type_code);

} // namespace host
