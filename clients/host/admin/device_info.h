// What the Device Information dialog of a disk reads, decides and sends,
// without widgets: the device's texts and the operations it offers
// (UpdateStateControls), and the operations themselves (rebuild, hot
// spare or make ready, offline, online, reset errors, locate). The dialog
// (device_info_dlg.h) binds its controls to it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "clients/common/engine/config_tables.h"

namespace host {

class CServerConnection;
struct CClientApp;

// ---- States and the buttons they allow ----

// New interface: 1 -> 3, 3 -> 2, 8 -> 0, 33 -> 16; other values unchanged.
uint8_t MapNewInterfaceDeviceState(uint8_t state);
// The state names of the mapped state: 0 "Dead", 2 "Rebuilding", 3 "On
// Line", 12 "Unavailable", 16 "Hot Spare", 97 "Dedicated Hot Spare", 130
// "RB Cancelled", anything else "Unknown".
const char *DeviceStateName(uint8_t state);

// What UpdateStateControls reads.
struct StateInputs {
  uint8_t flags = 0;          // device record byte 23 (bit 0 configured)
  uint8_t state = 0;          // mapped state
  bool in_array = false;      // a disk array of the tables holds the device
  bool redundant = false;     // a RAID 1, 3, 5 or 0+1 logical drive has it
  bool at_most_one_dead = false; // HasAtMostOneDeadMember of that array
  uint8_t activity = 0;       // byte 1 of the controller's activity entry
  bool newer_than_609 = false;
  bool new_interface = false;
  uint8_t raw_state = 0;      // device record byte 22 as read
};
// The buttons and the state text it decides.
struct StateControls {
  bool make_online = false, rebuild = false, make_offline = false, reset_errors = false;
  bool hot_spare_allowed = false;
  bool unconfigured = false;
  std::string state_text;
  // A rebuilding device marks the controller's activity as a rebuild.
  bool activity_rebuild = false;
  bool operator==(const StateControls &) const = default;
};
StateControls UpdateStateControls(const StateInputs &in);

// HasAtMostOneDeadMember: no more than one member of array is dead (new
// interface: state & 0xFB == 8; old: state 0; the member's device state).
bool HasAtMostOneDeadMember(const common::DiskArrayRecord &array, bool new_interface);
// IsHotSpareLargeEnough: true on firmware newer than 6.09; false for a
// device of size 0; else true when the device's size (blocks) is at
// least the largest of the arrays' smallest member sizes.
bool IsHotSpareLargeEnough(bool newer_than_609, uint32_t device_blocks,
                           std::span<const common::DiskArrayRecord> arrays);

// ---- The dialog's model ----

// Control ids of the texts and buttons.
namespace devinfo {
inline constexpr int kVendor = 361, kProduct = 364, kRevision = 367, kSoftReset = 369, kSync = 365, kLinked = 366,
                     kCmdQue = 370, kAnsi = 1913, kSoftErrors = 158, kHardErrors = 159, kParityErrors = 156,
                     kMiscErrors = 157, kPhysicalCapacity = 2533, kSectorSize = 373, kConfiguredSize = 147,
                     kBusWidth = 1912, kNegoBusWidth = 1934, kNegoSpeed = 1937, kMrie = 2546, kPfaCount = 2540,
                     kSerial = 2542, kState = 150;
inline constexpr int kRebuild = 145, kMakeHotSpare = 123, kMakeReady = 125, kMakeOffline = 151, kMakeOnline = 124,
                     kResetErrors = 371, kLocate = 2526, kPfaInfo = 2545;
} // namespace devinfo

// Texts of the operations' boxes.
inline constexpr const char *kRebuildFailedToStart = "Rebuild has failed to start";
inline constexpr const char *kLocateDeviceBox = "This will affect system performance.\nWhen finished locating, click 'OK'.";

class DeviceInfoModel {
public:
  // The device at channel, target, LUN of the application's current
  // controller and server.
  DeviceInfoModel(CClientApp &app, uint8_t channel, uint8_t target, uint8_t lun);

  struct View {
    std::string caption;
    std::vector<std::pair<int, std::string>> texts; // control id, text
    StateControls state;
    bool locate_shown = false, pfa_shown = false, pfa_count_shown = true;
    bool make_ready_shown = false, make_hot_spare_shown = true;
    bool make_ready_enabled = false, make_hot_spare_enabled = false;
    std::string Text(int id) const;
  };
  const View &Shown() const { return view_; }

  // LoadDevice: 0, or -1 when the device record cannot be read (the
  // dialog then ends with the server's connection error).
  int Load();

  // The operations, each after its own questions and boxes. Rebuild: true
  // when the dialog is to close (a rebuild runs or started). The others
  // reload the model (their Load result; the dialog ends on -1).
  bool Rebuild();
  int MakeHotSpare();
  int MakeOffline();
  int MakeOnline();
  int ResetErrors();
  // One locate command for the device: true when the controller took it.
  bool Locate();

  bool Changed() const { return changed_; }
  int TopologyDevice() const { return topology_device_; }
  uint8_t Channel() const { return channel_; }
  uint8_t Target() const { return target_; }
  uint8_t Lun() const { return lun_; }

private:
  uint8_t Activity() const;
  void SetActivity(uint8_t value);
  bool NewerThan609() const;
  bool Confirmed(int code);
  // Failures use the error icon where error_icon is set, else the information icon.
  void ResultBox(const std::string &text, const char *caption, bool success, bool error_icon);
  void ErrorBox(const std::string &text);
  void SleepMs(uint32_t ms);
  bool OperationRuns();
  void OpenStatusWindow();

  CClientApp &app_;
  CServerConnection &link_;
  int server_ = 0;
  uint8_t controller_ = 0;
  uint8_t channel_, target_, lun_;
  int topology_device_ = -1;
  uint32_t configured_kb_ = 0;
  uint32_t device_blocks_ = 0;
  int cell_ = 0;
  bool changed_ = false;
  View view_;
};

// The hot-spare size warning (3022) and the result texts (3025-3030,
// 3042, 3043) of the client's string table.
inline constexpr int kHotSpareTooSmall = 3022, kHotSpareFailed = 3025, kHotSpareDone = 3026, kOfflineFailed = 3027,
                     kOfflineDone = 3028, kOnlineFailed = 3029, kOnlineDone = 3030, kReadyFailed = 3042,
                     kReadyDone = 3043;

} // namespace host
