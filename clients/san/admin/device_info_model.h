// What the device information dialogs decide, without widgets: the state
// and button rules, the transfer texts, the smaller-drive rule, and the
// fill and operations of the drive dialog (CDeviceInfoDlg) and the
// enclosure element dialog (CDeviceSummaryDlg) on the current connection.
//
// Command 3's reply (kivserv's device information): a 16-byte header and
// 96 data bytes; a reply of another length counts as a failure.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace san {

class CClientApp;
class CServerConnection;

// Device states in the older interface's coding.
inline constexpr uint8_t kDevDead = 0, kDevRebuilding = 2, kDevOnline = 3, kDevHotSpare = 16,
                         kDevRebuildCancelled = 130;

// DeviceStateCode: the older interface's code as it stands; a new-interface
// code masked with 0xFB, then 8 -> 0, 1 -> 3, 3 -> 2, 33 -> 16 (other
// values pass unchanged).
uint8_t DeviceStateCode(uint8_t raw, bool new_interface);

// Where the device sits in the connection's copy of the configuration.
struct ArrayFacts {
  bool in_array = false;
  bool redundant_member = false; // of a RAID 1, 3, 5 or 6 logical drive
  int dead_members = 0;          // of its array
};

struct DeviceButtons {
  bool hot_spare = false, rebuild = false, online = false, offline = false, reset_errors = true;
};
struct DecodedState {
  std::string text;
  DeviceButtons buttons;
  bool unconfigured = false;
  bool rebuilding = false; // the activity entry's byte 1 becomes 1
};
// DecodeDeviceState: the status text and the buttons of the state byte
// (raw), the configured bit, and byte 1 of the controller's activity entry.
// A new-interface state of 0 (in no configuration) counts as unconfigured.
DecodedState DecodeDeviceState(uint8_t raw, bool configured, bool new_interface, uint8_t long_op_activity,
                               const ArrayFacts &facts);

// SmallerThanConfiguredDrives: size (0 counts as smaller) below the largest
// of the arrays' smallest members; each array's members are scanned in
// order up to and including the first of size 0.
bool SmallerThanConfiguredDrives(uint32_t size, std::span<const std::vector<uint32_t>> arrays);

// The transfer fields: Bus Width (1912), Nego. Bus Width (1934) and Nego.
// Transfer Speed (1937).
struct TransferTexts {
  std::string bus_width, nego_width, nego_speed;
};
// New interface: width in bits (byte 87) and rate (bytes 88-89, 0 ASYNC);
// MB/s = rate x width / (10 when the width byte is 1, else 8).
TransferTexts NewInterfaceTransfer(uint8_t width, uint16_t rate);
// Older interface: inquiry capability bits (byte 4) and transfer word.
TransferTexts OldInterfaceTransfer(uint8_t inquiry_flags, uint16_t transfer_word);
// A type-109 controller's host link speed code: 1 "1 Gb/sec", 2 "2 Gb/sec",
// 3 "4 Gb/sec", 4 "10 Gb/sec", other "Unknown".
std::string HostLinkSpeedText(uint8_t code);
// The state box of one enclosure element kind: 4 none present, 2 a
// first-level condition, 1 a second-level one, else 0.
int EnclosureElementState(uint8_t count, uint32_t first_level, uint32_t second_level);

// The texts and control states the dialogs show, by control id.
struct DeviceDialogView {
  std::string caption;
  // Why the state-changing buttons are off, naming the device they would
  // act on; empty when they act on the dialog's own device.
  std::string operations_note;
  std::map<int, std::string> text;
  std::map<int, bool> enabled;
  std::set<int> hidden;
  bool Enabled(int id) const {
    auto it = enabled.find(id);
    return it == enabled.end() || it->second;
  }
};

// Control ids of the drive dialog.
namespace devctl {
inline constexpr int kClose = 2, kMakeHotSpare = 123, kMakeOnline = 124, kStatus = 137, kRebuild = 145,
                     kConfigSize = 147, kMakeOffline = 151, kParity = 156, kMisc = 157, kSoft = 158, kHard = 159,
                     kVendor = 361, kProduct = 364, kSync = 365, kLinked = 366, kRevision = 367, kSoftReset = 369,
                     kCmdQue = 370, kResetErrors = 371, kSectorSize = 373, kBusWidth = 1912, kAnsi = 1913,
                     kNegoWidth = 1934, kNegoSpeed = 1937, kLocate = 2526, kSerial = 2528, kFailureGroup = 2529,
                     kFailureText = 2530, kLoopId = 2532, kPhysSize = 2533, kPrepareRemove = 2543,
                     kEnclosureNumber = 2544;
// The enclosure element dialog's group and state boxes.
inline constexpr int kEnclosureGroup = 1850, kPowerBox = 1854, kTempBox = 1859, kFanBox = 1863;
} // namespace devctl

// The reply of command 3, checked for its length.
class DeviceInfoReply {
public:
  static constexpr size_t kLength = 112, kData = 16;
  // False for a reply of another length.
  bool Take(std::span<const uint8_t> reply);
  uint8_t U8(size_t offset) const { return data_[kData + offset]; }
  uint16_t U16(size_t offset) const;
  uint32_t U32(size_t offset) const;
  std::string Text(size_t offset, size_t length) const;

private:
  std::vector<uint8_t> data_ = std::vector<uint8_t>(kLength);
};

// The fields both dialogs show of the reply: caption, inquiry texts and
// capability answers.
void FillInquiryFields(const DeviceInfoReply &reply, int channel, int target, int lun, int controller_kind,
                       DeviceDialogView &view);

// The drive dialog's decisions on the application's current connection,
// server and controller.
class DeviceInfoModel {
public:
  DeviceInfoModel(CClientApp &app, int channel, int target, int lun);

  // The fill (also after every operation). The state-changing requests
  // name a drive by channel and target alone, so they would act on LUN 0:
  // for a unit at another LUN they are off and operations_note says so.
  // False when the device
  // information or, on a fibre controller, the controller information
  // could not be read (the first also shows the server error); the dialog
  // then closes.
  bool Fill();
  const DeviceDialogView &View() const { return view_; }

  // The operations. Each shows its own boxes; Rebuild and Prepare to
  // Remove may ask the dialog to close (CloseRequested).
  void Rebuild();
  void MakeHotSpare();
  void MakeOffline();
  void MakeOnline();
  void ResetErrors();
  void PrepareToRemove();
  // Locate: one request for LUN 0 of the device (the dialog's LUN stays).
  // 0 or the request's failure.
  int LocateOnce();

  // After the dialog closed: the rebuild's status when Rebuild asked for it.
  void AfterClose();

  bool CloseRequested() const { return close_requested_; }
  bool RefreshOnClose() const { return refresh_on_close_; }
  int Lun() const { return lun_; }
  bool Unconfigured() const { return unconfigured_; }

private:
  bool NewInterface() const;
  int FirmwareNumber() const;
  int ControllerType() const;
  uint8_t LongOpActivity() const;
  void SetLongOpActivity(uint8_t value);
  void ReadSerialAndLoopId();
  bool FillTransfer(const DeviceInfoReply &reply);
  ArrayFacts FindArrayFacts() const;
  void ShowFailureCause();
  void ApplyRunningOperation();
  void ApplyRemoveAndRights(uint8_t raw_state);
  void ApplyOtherLun();
  void ShowRebuildStatus();
  bool DeviceIsSmaller() const;
  // Make Hot Spare's requests under the wait cursor: 0, a failure, or
  // kScanFailed.
  int SpareRequests();
  void ConnectErrorBox();
  // The controller's activity entry byte 1 is a rebuild: its status shown.

  CClientApp &app_;
  CServerConnection &link_;
  int server_;
  uint8_t controller_;
  int channel_, target_, lun_;
  int slot_ = 0;
  uint32_t configured_kb_ = 0;
  bool unconfigured_ = false;
  bool refresh_on_close_ = false;
  bool close_requested_ = false;
  bool status_after_close_ = false;
  DeviceDialogView view_;
};

// The enclosure element dialog's fill: false (after the server error)
// when the device information cannot be read.
bool FillDeviceSummary(CClientApp &app, int channel, int target, int lun, int cell_kind, DeviceDialogView &view);

} // namespace san
