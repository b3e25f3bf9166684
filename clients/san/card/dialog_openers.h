// The dialogs the controller window and the Target ID view open: one
// interface, so that the windows do not depend on the dialogs' classes.
// Until the dialogs are built, the default opener records each request
// (the tests read the record).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class QWidget;

namespace san {

class DialogOpeners {
public:
  virtual ~DialogOpeners() = default;
  // Modeless status dialogs with the controller window as parent; each
  // returns the dialog, or null while none can be made.
  virtual QWidget *OpenLongOpStatus(QWidget *parent) = 0;
  virtual QWidget *OpenInitStatus(QWidget *parent, int mode) = 0; // 0 foreground, 1 background
  // Modal dialogs. RunLongOpStatus: the long-operation status dialog,
  // modal over parent, until it is closed.
  virtual void RunLongOpStatus(QWidget *parent) = 0;
  // A device's dialogs: DeviceInfo for a drive, DeviceSummary (with the
  // cell's display kind) for an enclosure element.
  virtual void DeviceInfo(int channel, int target, int lun) = 0;
  virtual void DeviceSummary(int channel, int target, int lun, int display_kind) = 0;
  virtual void LogicalDriveInfo(int number) = 0;
  virtual void EnclosureSheet() = 0;
  virtual void StartAssistant() = 0;
  // The Physical Device Options dialog (740), modal over the device view,
  // with the view's device data and value; nothing where it is not built.
  virtual void RunPhysicalDeviceOptions(QWidget *parent, int value) {
    (void)parent;
    (void)value;
  }
};

// The default opener: records each request as a line ("DeviceInfo 1 3 0").
class RecordingOpeners : public DialogOpeners {
public:
  QWidget *OpenLongOpStatus(QWidget *parent) override;
  QWidget *OpenInitStatus(QWidget *parent, int mode) override;
  void RunLongOpStatus(QWidget *parent) override;
  void DeviceInfo(int channel, int target, int lun) override;
  void DeviceSummary(int channel, int target, int lun, int display_kind) override;
  void LogicalDriveInfo(int number) override;
  void EnclosureSheet() override;
  void StartAssistant() override;
  void RunPhysicalDeviceOptions(QWidget *parent, int value) override;
  std::vector<std::string> calls;
};

// The openers in use (the recording one unless another was set).
DialogOpeners &Openers();
void SetOpeners(DialogOpeners *openers);
RecordingOpeners &DefaultOpeners();

} // namespace san
