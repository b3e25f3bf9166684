// The application's dialog openers: the controller window asks its dialogs
// through DialogOpeners; each administration window sets its own entry
// here, and an entry nobody set goes to the openers that were in place
// before (the wizard's, or the recording default).
#pragma once

#include <functional>

#include "clients/san/card/dialog_openers.h"

namespace san {

class AdminOpeners : public DialogOpeners {
public:
  struct Entries {
    std::function<QWidget *(QWidget *parent)> long_op_status;
    std::function<QWidget *(QWidget *parent, int mode)> init_status;
    std::function<void(QWidget *parent)> run_long_op_status;
    std::function<void(int channel, int target, int lun)> device_info;
    std::function<void(int channel, int target, int lun, int display_kind)> device_summary;
    std::function<void(int number)> logical_drive_info;
    std::function<void()> enclosure_sheet;
    std::function<void(QWidget *parent, int mode)> physical_device_options;
  };
  Entries entries;

  QWidget *OpenLongOpStatus(QWidget *parent) override;
  QWidget *OpenInitStatus(QWidget *parent, int mode) override;
  void RunLongOpStatus(QWidget *parent) override;
  void DeviceInfo(int channel, int target, int lun) override;
  void DeviceSummary(int channel, int target, int lun, int display_kind) override;
  void LogicalDriveInfo(int number) override;
  void EnclosureSheet() override;
  void StartAssistant() override;
  void RunPhysicalDeviceOptions(QWidget *parent, int value) override;

private:
  friend AdminOpeners &InstallAdminOpeners();
  DialogOpeners *previous_ = nullptr;
};

// InstallAdminOpeners: makes the administration openers the ones in use
// (once; the openers in use before become their fallback) and returns them.
AdminOpeners &InstallAdminOpeners();

} // namespace san
