/*
 * Gives the card windows one place to ask for their dialogs. Openers hands out the object set with
 * SetOpeners or, without one, a shared RecordingOpeners, which notes each request as a line of
 * text and opens no real dialog. For the two modeless status dialogs it also returns a plain
 * widget, so callers have a window to hold on to.
 */
#include "clients/san/card/dialog_openers.h"

#include <QWidget>

namespace san {

namespace {
DialogOpeners *g_openers = nullptr;

// A status dialog stands for the real one while it is open.
QWidget *StatusStandIn(QWidget *parent, const char *name) {
  // Qt::Tool makes it a window of its own despite the parent.
  auto *dialog = new QWidget(parent, Qt::Tool);
  dialog->setObjectName(name);
  // Closing deletes the widget, so a caller that keeps the pointer needs one that clears itself,
  // such as QPointer.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  return dialog;
}
} // namespace

QWidget *RecordingOpeners::OpenLongOpStatus(QWidget *parent) {
  calls.push_back("LongOpStatus");
  return StatusStandIn(parent, "LongOpStatus");
}
QWidget *RecordingOpeners::OpenInitStatus(QWidget *parent, int mode) {
  calls.push_back("InitStatus " + std::to_string(mode));
  return StatusStandIn(parent, "InitStatus");
}
void RecordingOpeners::DeviceInfo(int channel, int target, int lun) {
  calls.push_back("DeviceInfo " + std::to_string(channel) + " " + std::to_string(target) + " " + std::to_string(lun));
}
void RecordingOpeners::DeviceSummary(int channel, int target, int lun, int display_kind) {
  calls.push_back("DeviceSummary " + std::to_string(channel) + " " + std::to_string(target) + " " +
                  std::to_string(lun) + " " + std::to_string(display_kind));
}
void RecordingOpeners::LogicalDriveInfo(int number) { calls.push_back("LogicalDriveInfo " + std::to_string(number)); }
void RecordingOpeners::EnclosureSheet() { calls.push_back("EnclosureSheet"); }
void RecordingOpeners::RunLongOpStatus(QWidget *) { calls.push_back("RunLongOpStatus"); }
void RecordingOpeners::StartAssistant() { calls.push_back("StartAssistant"); }
void RecordingOpeners::RunPhysicalDeviceOptions(QWidget *, int value) {
  calls.push_back("RunPhysicalDeviceOptions " + std::to_string(value));
}

RecordingOpeners &DefaultOpeners() {
  // Made at the first call and shared from then on; its list keeps growing until a user of it
  // clears it.
  static RecordingOpeners openers;
  return openers;
}
DialogOpeners &Openers() { return g_openers ? *g_openers : DefaultOpeners(); }
// The pointer is not owned: the object must outlive its use here, and null brings the recording
// default back.
void SetOpeners(DialogOpeners *openers) { g_openers = openers; }

} // namespace san
