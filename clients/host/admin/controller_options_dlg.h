// "Controller Options" (dialog 302) of an array controller on the old
// interface: the global, start-up and per-channel SCSI options of its
// parameter record, and clustering where the controller has it. The
// record is read into a private copy of the current connection and
// written back from the dialog's own copy of it; the rules of a channel's
// controls are ShowChannel/StoreChannel's.
#pragma once

#include <QDialog>
#include <map>
#include <memory>

#include "clients/host/engine/old_controller_params.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

namespace host {

struct CClientApp;
CClientApp &TheApp();

inline constexpr const char *kChangeSettingsQuestion =
    "You are about to change the controller settings. This may change controller behavior.\n\nDo you want to proceed?";
inline constexpr const char *kNoClusterSettings = "Can't get clustering settings!";
inline constexpr const char *kClusterNotSet = "Can't set clustering parameters!";
inline constexpr int kMaxRebuildRate = 50, kMaxSpinDelayOld = 255;
// Below this firmware number a controller with logical drives or I/O
// only shows its options.
inline constexpr int kFirmwareOptionsWhileBusy = 859;

class CControllerOptionsDlg : public QDialog {
public:
  // Reads the controller's information and parameter record; when either
  // fails the error is shown and Loaded() is false (the opener does not
  // run the dialog).
  explicit CControllerOptionsDlg(QWidget *parent, CClientApp &app = TheApp());
  ~CControllerOptionsDlg() override;
  bool Loaded() const { return loaded_; }

  void OnChannelChange(int channel);
  void OnRebuildRateEdit();
  void OnDelayEdit();
  // OK: the question, then background initialization, the record, the
  // device scan and the cluster settings; the dialog ends.
  void accept() override;

  const OldControllerParams &Params() const { return params_; }
  int ChannelCount() const { return channel_count_; }

private:
  QCheckBox *Check(int id, const char *text);
  QAbstractButton *Control(int id) const;
  void Load();
  void ShowChannel(int channel);
  void StoreChannel(int channel);
  void UpdateTransferRate();
  ChannelRate CheckedRate() const;
  void EnableOk() const;
  void SetRebuildRate(int rate);

  CClientApp &app_;
  std::unique_ptr<CServerConnection> link_;
  bool loaded_ = false;
  uint8_t capability_ = 0;
  int channel_ = 0;
  int channel_count_ = 0;
  uint8_t bus_type_ = 0;
  bool background_init_ = false;
  int delay_ = 6;
  int rebuild_rate_ = 0;
  int kept_rebuild_rate_ = 0, kept_delay_ = 0;
  bool rate_edited_ = false; // a rate read outside 0-50 goes back as read
  uint32_t read_host_id_ = 0; // ids the combo does not list go back as read
  OldControllerParams params_;
  std::map<int, QAbstractButton *> buttons_;
  QComboBox *channels_ = nullptr, *per_spin_ = nullptr, *host_id_ = nullptr;
  QLineEdit *rebuild_edit_ = nullptr, *delay_edit_ = nullptr;
  QScrollBar *rebuild_bar_ = nullptr;
  QLabel *rate_text_ = nullptr;
  QGroupBox *cluster_group_ = nullptr;
  QPushButton *ok_ = nullptr;
  bool refreshing_ = false;
};

// RunControllerOptions: the dialog over the controller view, modal through
// the application's interaction when its reads succeeded.
void RunControllerOptions(CClientApp &app);
// OpenControllerOptions (32869): the host adapter's dialog for a plain
// adapter (a box for a family without one); for an array controller the
// sheet on the new interface, else this dialog.
void OpenControllerOptions(CClientApp &app, bool new_interface, bool array_controller);
// The current controller's type code from the server's controller list;
// -1 when it has none.
int CurrentTypeCode(const CClientApp &app);

} // namespace host
