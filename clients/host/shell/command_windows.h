// The windows of other modules that kiv2cl's menu commands open: the
// configuration wizard and the maintenance and statistics windows, among
// the application's window makers. Each is an opener the module that
// brings the window sets; while it is not set its command stays disabled. No Qt
// header here: the application object's header includes this one.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace host {

// The new-interface battery dialog after its status read: the status byte
// (254: no battery connected) and the modal run.
struct BbuWindow {
  int status = 0;
  std::function<void()> run;
};

// The old-interface battery gauge's outcome: accepted, and its alarm
// threshold in whole hours before and after the user's change.
struct BbuGaugeResult {
  bool accepted = false;
  int start_hours = 0;
  int hours = 0;
};

struct CommandWindows {
  // Modeless windows: the opener makes the window with the given parent
  // and answers it (the application keeps it), or none.
  std::function<QWidget *(const std::string &caption, QWidget *view)> wizard; // 32865 CRaidSheet
  std::function<QWidget *(QWidget *view)> patrol_read;                        // 33019 CPatrolReadStatusDlg
  std::function<QWidget *(QWidget *frame)> error_table;                       // 33001 CErrorTableSheet
  std::function<QWidget *(QWidget *frame)> statistics;                        // 32771 CStatistSheet
  // Modal windows: the opener runs the window to its end.
  std::function<void()> init_logical_drives;                      // 32993 CInitLogDrvDlg
  std::function<void(bool array_controller)> controller_information; // 33000
  // 32869: the sheet on the new interface, else the array controller's or
  // the host adapter's dialog.
  std::function<void(bool new_interface, bool array_controller)> controller_options;
  std::function<void()> physical_device_options;                  // 33016
  // 740 after the wizard's commit: online disks and hot spares only.
  std::function<void()> physical_device_options_after_configuration;
  std::function<void(int, int, int)> flash_utility;               // 33010, with its three fixed options
  std::function<void()> cluster_map;                              // 33021
  // Clear Configuration on firmware newer than 6.09: CClearConfigDlg run
  // modally (show) or only its clearing operation.
  std::function<void(bool show)> clear_configuration;
  // After Scan Devices: the open wizard's two Logical Drives pages
  // re-activated where their windows exist, its Disk Arrays panes laid
  // out and drawn again, the wizard in front (the wizard's room sets it).
  std::function<void(QWidget *wizard)> follow_device_scan;
  // 723 CStartConfigAssistantDlg, the configuration assistant's offer.
  std::function<void()> start_assistant;
  std::function<BbuWindow()> bbu;             // 32998, new interface: CBbuDlg
  std::function<BbuGaugeResult()> bbu_gauge; // 32998, old interface: CBbuGaugeDlg
};

} // namespace host
