// The drive dialog's fill and operations on the current connection.
#include "clients/san/admin/device_info_model.h"

#include <QWidget>
#include <cstdio>

#include "clients/platform/clock.h"
#include "clients/platform/interaction.h"
#include "clients/platform/window_messages.h"
#include "clients/san/admin/admin_support.h"
#include "clients/san/admin/phys_dev_options_dlg.h"
#include "clients/san/card/dialog_openers.h"
#include "clients/san/client_messages.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/files/device_info_texts.h"
#include "clients/san/link/controller_description.h"
#include "clients/san/link/link_texts.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/shell/warning_dlg.h"

namespace san {
namespace {

using plat::BoxButtons;
using plat::BoxIcon;

constexpr int kEnclosureNumberFirmware = 1832; // byte 90 and Prepare to Remove from here
constexpr int kModalStatusFirmware = 1862;     // the rebuild's status as the modal list from here
constexpr int kHostLinkSpeedType = 109;        // the controller reports its host link speeds
constexpr size_t kNcmdData = 156;              // pass-through data follow the frame
constexpr size_t kLinkSpeedAt = 568;           // + channel: host link speed code
constexpr size_t kSerialAt = 164, kSerialLength = 20;
constexpr size_t kNewLoopIdAt = 2, kOldLoopIdAt = 7;
constexpr uint8_t kOldDeviceInfo = 106;        // old command: 512 bytes of one device
constexpr uint8_t kOldDeviceState = 20;        // old command: 12 bytes, byte 4 the failure cause
constexpr uint8_t kPrepareForRemoval = 155;    // VQRCIOCTL_PREPAREDRIVEFORREMOVAL
constexpr uint32_t kRetryWaitMs = 2500, kRemovalWaitMs = 15000;
constexpr int kDualStatusFailedOver = 2;
constexpr uint32_t kDualModeMask = 0x0F;
constexpr uint8_t kActivityRebuild = 1;
constexpr int kWarningOffline = 4, kWarningRemove = 5;
constexpr int kScanFailed = -100; // the rescan between the old interface's two steps failed

std::string Format(const char *format, const char *text) {
  char out[256];
  std::snprintf(out, sizeof out, format, text);
  return out;
}

} // namespace

// Server and controller numbers are copied, so requests that take controller_ stay with the
// controller selected when the dialog was opened, even if the application's selection changes.
DeviceInfoModel::DeviceInfoModel(CClientApp &app, int channel, int target, int lun)
    : app_(app), link_(app.Connection()), server_(app.m_nServer), controller_(app.m_nController.load()),
      channel_(channel), target_(target), lun_(lun) {}

bool DeviceInfoModel::NewInterface() const { return TheControllerDescription().FsiMode != 0; }
int DeviceInfoModel::FirmwareNumber() const { return TheControllerDescription().FirmwareNumber; }
int DeviceInfoModel::ControllerType() const { return app_.Context().controller_type; }
// The activity is kept per server and controller outside this model, so a rebuild noted here is
// still known after the dialog is gone.
uint8_t DeviceInfoModel::LongOpActivity() const { return ActivityOf(app_, server_, controller_).longOperation; }
void DeviceInfoModel::SetLongOpActivity(uint8_t value) { san::SetLongOpActivity(app_, server_, controller_, value); }

void DeviceInfoModel::ConnectErrorBox() { CaptionedBox(app_, texts::kConnectError, "", BoxIcon::Warning); }

// Both values start as "not known" (an empty string and -1) and stay so if the request fails. The
// failure is not reported; the fields then read "N/A".
void DeviceInfoModel::ReadSerialAndLoopId() {
  std::string serial;
  int loop_id = -1;
  if (NewInterface()) {
    // The request names the unit: its own serial, not LUN 0's.
    if (link_.GetPhysDevInfoValid(controller_, uint8_t(channel_), uint8_t(target_), uint8_t(lun_)) == 0) {
      // The reply stays in the link's shared buffer, so both values are taken before another
      // request is made. The serial number begins at byte 156 + 164 = 320 of that buffer.
      const uint8_t *d = &link_.m_Buffer[kNcmdData];
      serial.assign(reinterpret_cast<const char *>(d + kSerialAt), kSerialLength);
      loop_id = d[kNewLoopIdAt];
    }
  } else {
    std::vector<uint8_t> data(512);
    if (link_.SendQrcCmd(kOldDeviceInfo, controller_, uint8_t(channel_), uint8_t(target_), 0, 0, data) == 0) {
      serial.assign(reinterpret_cast<const char *>(&data[kSerialAt]), kSerialLength);
      loop_id = data[kOldLoopIdAt];
    }
  }
  // The field has a fixed 20 bytes and need not end in a zero byte: with none found, the whole
  // field is kept.
  serial = serial.substr(0, serial.find('\0'));
  // A first byte outside ASCII, such as 0xFF, marks the field as unusable, just as an empty one
  // is.
  view_.text[devctl::kSerial] = serial.empty() || uint8_t(serial[0]) >= 0x80 ? "N/A" : serial;
  // Shown just for fibre controllers and for ids 0 to 127; the -1 of a failed request falls out by
  // the same test.
  view_.text[devctl::kLoopId] = loop_id < 0 || loop_id > 0x7F || !IsFibreControllerType(ControllerType())
                                    ? "N/A"
                                    : std::to_string(loop_id);
}

// Fibre controllers get fixed widths and a speed that belongs to the host link; for others the
// texts come from the device's reply. False makes Fill give up.
bool DeviceInfoModel::FillTransfer(const DeviceInfoReply &reply) {
  const int type = ControllerType();
  if (IsFibreControllerType(type)) {
    if (link_.GetCurrentControllerInfo() != 0) {
      // Set before giving up, because Fill has not reached its own assignment yet and
      // OpenDeviceInfo looks at this flag to reload the controller window.
      refresh_on_close_ = true;
      return false;
    }
    view_.text[devctl::kNegoWidth] = view_.text[devctl::kBusWidth] = "1";
    // One speed byte per channel: for channel 2 this is 156 + 568 + 2 = 726. If the buffer is too
    // short for it, code 0 is used.
    const size_t at = kNcmdData + kLinkSpeedAt + size_t(channel_);
    view_.text[devctl::kNegoSpeed] =
        type == kHostLinkSpeedType ? HostLinkSpeedText(at < link_.m_Buffer.size() ? link_.m_Buffer[at] : 0)
                                   : "100 MB/Sec";
    return true;
  }
  // The two interfaces keep the same facts in different bytes of the reply, so the offsets and the
  // decoder have to be chosen together.
  const TransferTexts t = NewInterface() ? NewInterfaceTransfer(reply.U8(87), reply.U16(88))
                                         : OldInterfaceTransfer(reply.U8(4), reply.U16(84));
  view_.text[devctl::kBusWidth] = t.bus_width;
  view_.text[devctl::kNegoWidth] = t.nego_width;
  view_.text[devctl::kNegoSpeed] = t.nego_speed;
  return true;
}

ArrayFacts DeviceInfoModel::FindArrayFacts() const {
  ArrayFacts f;
  const DiskArrayRecord *array = link_.FindArrayOfDevice(link_.m_DiskArrayCount, uint8_t(channel_), uint8_t(target_));
  f.in_array = array != nullptr;
  // Zero from the search means that no logical drive was found for this device; MakeOnline relies
  // on the same meaning.
  f.redundant_member = link_.FindLogicalDriveOfDevice(uint8_t(channel_), uint8_t(target_)) != 0;
  if (array) {
    // A member's state: the member entry's on the new interface, the
    // device entry's on older ones.
    for (size_t m = 0; m < array->member_count && m < array->members.size(); ++m) {
      const auto &member = array->members[m];
      const bool dead = NewInterface() ? member.device[2] == 8 : member.device[3] == 0;
      // The device shown is itself a member, so it is counted too if it is dead.
      if (dead) ++f.dead_members;
    }
  }
  return f;
}

void DeviceInfoModel::ShowFailureCause() {
  // Takes back the hiding that Fill has just entered in the view, so this must run after it.
  view_.hidden.erase(devctl::kFailureGroup);
  view_.hidden.erase(devctl::kFailureText);
  // Stays 0 if the command fails; the group is still shown, with the text for cause 0.
  uint8_t cause = 0;
  std::vector<uint8_t> reply(12);
  if (app_.Engine().IssueControllerCommand(kOldDeviceState, uint8_t(channel_), uint8_t(target_), 0, 0, reply) == 0)
    cause = reply[4];
  view_.text[devctl::kFailureText] = FormatFailureCause(cause);
}

void DeviceInfoModel::ApplyRunningOperation() {
  // A copy taken before the request, so the test below sees the activity as it was noted before
  // this check.
  const CControllerActivity activity = ActivityOf(app_, server_, controller_);
  if (link_.GetRebuildStatus(controller_, 0) != 0) {
    // A nonzero answer means that no rebuild-type operation is running. The noted activity is then
    // out of date and is cleared, including one that Fill has just set from the device's state.
    SetLongOpActivity(0);
  } else if (activity.longOperation != 0 && activity.longOperation != 1) {
    view_.enabled[devctl::kRebuild] = false;
  }
}

void DeviceInfoModel::ApplyRemoveAndRights(uint8_t raw_state) {
  const int dual_status = link_.GetDualControllerStatus(controller_);
  const uint32_t dual_mode = link_.GetDualControllerMode(controller_) & kDualModeMask;
  // Assigned from scratch, as no earlier step sets this button. For example, firmware 1840 with
  // state 33 passes the first tests, but a mode of 0x21, masked to 1, with status 2 (failed over)
  // still leaves it disabled.
  view_.enabled[devctl::kPrepareRemove] =
      NewInterface() && FirmwareNumber() >= kEnclosureNumberFirmware &&
      (raw_state == 8 || raw_state == 33 || raw_state == 0) &&
      (dual_mode == 0 || (dual_mode == 1 && dual_status != kDualStatusFailedOver));
  // From here on buttons are only switched off, so what DecodeDeviceState allowed is narrowed and
  // never widened.
  if (!app_.m_bAdministrator)
    for (int id : {devctl::kMakeOnline, devctl::kMakeHotSpare, devctl::kRebuild, devctl::kMakeOffline,
                   devctl::kPrepareRemove})
      view_.enabled[id] = false;
  // Read again, because ApplyRunningOperation may have cleared the activity in the meantime.
  const CControllerActivity activity = ActivityOf(app_, server_, controller_);
  if (activity.IsBusy()) view_.enabled[devctl::kRebuild] = false;
  if (activity.longOperation == 3 || activity.longOperation == 6) view_.enabled[devctl::kMakeOffline] = false;
  if (dual_status == kDualStatusFailedOver && dual_mode == 1) view_.enabled[devctl::kRebuild] = false;
}

void DeviceInfoModel::ApplyOtherLun() {
  // LUN 0 keeps what the earlier steps decided. For other LUNs the six operations are switched
  // off, while Locate is left as it was.
  if (lun_ == 0) return;
  for (int id : {devctl::kRebuild, devctl::kMakeHotSpare, devctl::kMakeOffline, devctl::kMakeOnline,
                 devctl::kResetErrors, devctl::kPrepareRemove})
    view_.enabled[id] = false;
  char note[160];
  std::snprintf(note, sizeof note,
                "Device operations address Channel:%d Target:%d Lun:0 only; they are not offered for Lun %d.",
                channel_, target_, lun_);
  // A text here also makes the note visible: Apply hides the label as long as this string is
  // empty.
  view_.operations_note = note;
}

bool DeviceInfoModel::Fill() {
  // Starts from an empty view, so nothing hidden, disabled or noted by an earlier fill survives.
  // The steps below build on one another and their order matters: decoding sets the buttons, and
  // the later steps take some away.
  view_ = DeviceDialogView{};
  // 1. Locate only where an enclosure can show the drive.
  if (!NewInterface()) view_.hidden.insert(devctl::kLocate);
  else view_.enabled[devctl::kLocate] = app_.m_bEnclosureKind1 != 0;
  // 2.
  ReadSerialAndLoopId();
  // 3.
  const ControllerDescription &d = TheControllerDescription();
  // Kept for the hot spare steps, which address the device by slot instead of channel and target.
  slot_ = d.SlotOf(channel_, target_);
  DeviceInfoReply reply;
  const int read = link_.GetPhysDeviceInfo(controller_, uint8_t(channel_), uint8_t(target_), uint8_t(lun_));
  // The reply is taken before any further request, since the link's buffer is reused:
  // FillTransfer, for one, finds the controller's info in the same place.
  if (read != 0 || !reply.Take(std::span<const uint8_t>(link_.m_Buffer.data(), DeviceInfoReply::kLength))) {
    app_.ReportServerConnectError(nullptr, server_);
    return false;
  }
  // 4, 5.
  FillInquiryFields(reply, channel_, target_, lun_, link_.m_Family, view_);
  view_.text[devctl::kEnclosureNumber] =
      FirmwareNumber() >= kEnclosureNumberFirmware ? std::to_string(reply.U8(90)) : "N/A";
  view_.text[devctl::kSoft] = std::to_string(reply.U8(9));
  view_.text[devctl::kHard] = std::to_string(reply.U8(10));
  view_.text[devctl::kParity] = std::to_string(reply.U8(8));
  view_.text[devctl::kMisc] = std::to_string(reply.U8(11));
  // The device counts in KB, and the shift divides by 1024, dropping the remainder: 71687372
  // becomes "70007 MB".
  view_.text[devctl::kPhysSize] = std::to_string(reply.U32(80) >> 10) + " MB";
  view_.text[devctl::kSectorSize] = std::to_string(reply.U32(44)) + " Bytes";
  // Kept in KB as well, because SpareRequests needs the exact size and not the rounded text.
  configured_kb_ = reply.U32(92);
  view_.text[devctl::kConfigSize] = std::to_string(configured_kb_ >> 10) + " MB";
  // 6.
  if (!FillTransfer(reply)) return false;
  // 7, 8.
  view_.hidden.insert(devctl::kFailureGroup);
  // Hidden by default; ShowFailureCause undoes this for a dead device.
  view_.hidden.insert(devctl::kFailureText);
  const ArrayFacts facts = FindArrayFacts();
  const uint8_t raw_state = reply.U8(6);
  // The raw state alone is not enough: the same byte is judged together with the interface, the
  // running operation and the device's place in an array.
  const DecodedState state =
      DecodeDeviceState(raw_state, (reply.U8(7) & 1) != 0, NewInterface(), LongOpActivity(), facts);
  // Decides later which route SpareRequests takes.
  unconfigured_ = state.unconfigured;
  // A rebuilding device proves a rebuild that may have been started elsewhere.
  // ApplyRunningOperation then checks the note against the controller.
  if (state.rebuilding) SetLongOpActivity(kActivityRebuild);
  view_.text[devctl::kStatus] = state.text;
  view_.enabled[devctl::kMakeHotSpare] = state.buttons.hot_spare;
  view_.enabled[devctl::kRebuild] = state.buttons.rebuild;
  view_.enabled[devctl::kMakeOnline] = state.buttons.online;
  view_.enabled[devctl::kMakeOffline] = state.buttons.offline;
  if (state.text == "Dead") ShowFailureCause();
  // 9 - 11.
  ApplyRunningOperation();
  ApplyRemoveAndRights(raw_state);
  // 12.
  refresh_on_close_ = true;
  // Offered on the old interface alone, and there only if the decoded state allows it.
  view_.enabled[devctl::kResetErrors] = !NewInterface() && state.buttons.reset_errors;
  // Has to stay last: it switches off buttons that the steps above, including the line before, may
  // have enabled.
  ApplyOtherLun();
  return true;
}

// ---- Operations

void DeviceInfoModel::ShowRebuildStatus() {
  // Nothing opens if the rebuild has ended or another operation is noted by now.
  if (LongOpActivity() != kActivityRebuild) return;
  QWidget *window = qobject_cast<QWidget *>(app_.m_pControllerWnd.data());
  // With firmware 1862 or later on the new interface the list runs directly; otherwise the
  // controller window is sent a message to open it, and without that window nothing happens.
  if (NewInterface() && FirmwareNumber() >= kModalStatusFirmware) Openers().RunLongOpStatus(window);
  else if (app_.m_pControllerWnd) plat::PostWindowMessage(app_.m_pControllerWnd.data(), WM_OPEN_LONGOP_STATUS);
}

void DeviceInfoModel::AfterClose() {
  if (status_after_close_) ShowRebuildStatus();
  // Cleared so that a second call does not open the status again.
  status_after_close_ = false;
}

void DeviceInfoModel::Rebuild() {
  // Zero means that an operation is already running. No second one is started; the dialog closes
  // and AfterClose shows the status.
  if (link_.GetRebuildStatus(controller_, 0) == 0) {
    // One already runs: its status instead.
    close_requested_ = status_after_close_ = true;
    return;
  }
  int result;
  {
    plat::ScopedWaitCursor wait(app_.Interaction());
    result = link_.DoRebuild(controller_, uint8_t(channel_), uint8_t(target_));
    // Waits 2.5 seconds after a refusal, inside the block so that the wait cursor stays on; it is
    // restored before a box appears.
    if (result != 0) app_.Clock().SleepMs(kRetryWaitMs);
  }
  if (result == 0) {
    SetLongOpActivity(kActivityRebuild);
    close_requested_ = status_after_close_ = true;
    return;
  }
  // A nonzero server error means the server did answer and refused, which gets its own text;
  // otherwise the connection is blamed.
  if (link_.m_LastServerError != 0)
    CaptionedBox(app_, Format("%s.", "Rebuild has failed to start"), "Start Rebuild", BoxIcon::Information);
  else ConnectErrorBox();
}

bool DeviceInfoModel::DeviceIsSmaller() const {
  const ControllerDescription &d = TheControllerDescription();
  // The size comes from the controller description by slot; an unknown slot (negative or beyond
  // the table) counts as size 0.
  const uint32_t size = slot_ >= 0 && size_t(slot_) < d.DeviceInfoTable.size() ? d.DeviceInfoTable[size_t(slot_)].size : 0;
  std::vector<std::vector<uint32_t>> arrays;
  for (size_t a = 0; a < link_.m_DiskArrayCount && a < link_.m_DiskArrays.size(); ++a) {
    const DiskArrayRecord &array = link_.m_DiskArrays[a];
    std::vector<uint32_t> sizes;
    // Stops at the smaller of the stated count and the entries present, so a count that is too
    // high cannot read past the list.
    for (size_t m = 0; m < array.member_count && m < array.members.size(); ++m) sizes.push_back(array.members[m].size);
    arrays.push_back(std::move(sizes));
  }
  return SmallerThanConfiguredDrives(size, arrays);
}

int DeviceInfoModel::SpareRequests() {
  // Two blocks of 512 bytes to the KB: 1024 KB are 2048 blocks.
  const uint32_t blocks = configured_kb_ * 2;
  // A device that is already configured needs just the one request; the configuration steps below
  // are for unconfigured ones.
  if (!unconfigured_) return link_.MakePhysDevHotspare(controller_, uint8_t(channel_), uint8_t(target_));
  app_.Engine().Wizard().wizard_mode = 255;
  // New interface: the spare is written into the configuration at once.
  if (NewInterface()) return link_.MakeHotspareNew(uint16_t(slot_), blocks);
  app_.SetEngineFirmwareLevel();
  app_.Engine().InitConfigurationEngine(controller_);
  // The old interface takes two steps: the engine first enters the spare in the configuration,
  // then the device itself is set. The rescan between them has its own error code, so that
  // MakeHotSpare can tell a lost connection from a refused spare.
  const int result = app_.Engine().MakeHotSpare(controller_, uint16_t(slot_), blocks);
  if (result != 0) return result;
  if (link_.ScanSysDevs() != 0) return kScanFailed;
  return link_.MakePhysDevHotspare(controller_, uint8_t(channel_), uint8_t(target_));
}

void DeviceInfoModel::MakeHotSpare() {
  if (DeviceIsSmaller() &&
      CaptionedBox(app_,
                   "This disk drive is smaller than other drives used in configuration.\nRebuild operation on this "
                   "drive may fail.\n\nDo you want to proceed?",
                   "Make Hot Spare", BoxIcon::Error, BoxButtons::YesNo, 1) != plat::IDYES)
    return;
  // Both counts have to be zero, the link's and the controller description's, before the request
  // is turned down.
  if (NewInterface() && link_.m_LogicalDriveCount == 0 && TheControllerDescription().ControllerLogicalDriveCount == 0) {
    CaptionedBox(app_, "Hot Spares are not allowed without a valid configuration.", "Make Hot Spare",
                 BoxIcon::Information);
    return;
  }
  int result = 0;
  bool scanned = false;
  {
    plat::ScopedWaitCursor wait(app_.Interaction());
    result = SpareRequests();
    // Scans even when the spare was refused, so that the lists are current again. After
    // kScanFailed it is skipped, as a scan has just failed.
    scanned = result != kScanFailed && link_.ScanSysDevs() == 0;
  }
  if (!scanned) {
    ConnectErrorBox();
    return;
  }
  CaptionedBox(app_,
               Format("%s.", result == 0 ? "Device has been set as a hot spare" : "Failed to set the device as a hot spare"),
               "Make Hot Spare", BoxIcon::Information);
  // Reads the device again, so the buttons and status that Run shows next are those after the
  // change.
  Fill();
}

void DeviceInfoModel::MakeOffline() {
  // If the user declines, nothing is sent and the view stays as it is.
  if (!RunWarning(app_, kWarningOffline)) return;
  int result;
  {
    plat::ScopedWaitCursor wait(app_.Interaction());
    result = link_.MakePhysDevOffline(controller_, uint8_t(channel_), uint8_t(target_));
  }
  CaptionedBox(app_, Format("%s.", result == 0 ? "Device has been set offline" : "Failed to set the device offline"),
               "Make Offline", BoxIcon::Information);
  Fill();
}

void DeviceInfoModel::MakeOnline() {
  // The question is asked only for a device that belongs to a logical drive, as only there can
  // data be damaged; others go online without it.
  if (link_.FindLogicalDriveOfDevice(uint8_t(channel_), uint8_t(target_)) != 0 &&
      CaptionedBox(app_, "Device will be marked online.\nData corruption may occur!\n\nDo you want to proceed?",
                   "Make Online", BoxIcon::Warning, BoxButtons::YesNo, 1) != plat::IDYES)
    return;
  int result;
  {
    plat::ScopedWaitCursor wait(app_.Interaction());
    result = link_.MakePhysDevOnline(controller_, uint8_t(channel_), uint8_t(target_));
    if (result != 0) app_.Clock().SleepMs(kRetryWaitMs);
  }
  // Runs after success and failure alike, and before Fill, which looks the device up in the link's
  // arrays.
  app_.ScanSysDevsWithWaitCursor();
  CaptionedBox(app_, Format("%s.", result == 0 ? "Device has been set online" : "Failed to set the device online"),
               "Make Online", BoxIcon::Information);
  Fill();
}

void DeviceInfoModel::ResetErrors() {
  if (link_.ResetPhysDevErrors(controller_, uint8_t(channel_), uint8_t(target_)) != 0) ConnectErrorBox();
  // Fills again in either case, so the counters shown are read from the device and not assumed to
  // be zero.
  Fill();
}

// Zero means success. The dialog uses this both for the first request and for the timer's repeats.
int DeviceInfoModel::LocateOnce() { return link_.LocateDevice(controller_, uint8_t(channel_), uint8_t(target_), 0); }

void DeviceInfoModel::PrepareToRemove() {
  if (RunWarning(app_, kWarningRemove)) {
    plat::ScopedWaitCursor wait(app_.Interaction());
    link_.m_QuietAll = 1;
    const int result = link_.SendDeviceNcmd(kPrepareForRemoval, uint8_t(channel_), uint8_t(target_), 0);
    // The windows keep painting through the wait (the warning's image
    // goes); the user's input waits with it.
    app_.Clock().SleepPaintingMs(kRemovalWaitMs);
    // The dialog closes only if the command succeeded and no firmware error was reported;
    // otherwise it stays open. The result is looked at after the full 15 seconds.
    if (link_.ReportFirmwareError(result, true) == 0 && result == 0) close_requested_ = true;
  }
  // The devices are scanned again whatever was answered, as Scan Devices
  // does without its box: controllers and the controller window reloaded.
  ScanDevices(app_, false);
}

// ---- The enclosure element dialog

bool FillDeviceSummary(CClientApp &app, int channel, int target, int lun, int cell_kind, DeviceDialogView &view) {
  CServerConnection &link = app.Connection();
  // The caller's view is emptied first, so after a failure it holds nothing from an earlier
  // device.
  view = DeviceDialogView{};
  DeviceInfoReply reply;
  if (link.GetPhysDeviceInfo(app.m_nController.load(), uint8_t(channel), uint8_t(target), uint8_t(lun)) != 0 ||
      !reply.Take(std::span<const uint8_t>(link.m_Buffer.data(), DeviceInfoReply::kLength))) {
    app.ReportServerConnectError(nullptr, app.m_nServer);
    return false;
  }
  FillInquiryFields(reply, channel, target, lun, link.m_Family, view);
  const ControllerDescription &d = TheControllerDescription();
  const bool fibre = IsFibreControllerType(app.Context().controller_type);
  const bool new_interface = d.FsiMode != 0;
  if (fibre) {
    view.text[devctl::kBusWidth] = view.text[devctl::kNegoWidth] = "1";
    // A fixed text here, whereas the drive dialog reads the real link speed for controller type
    // 109.
    view.text[devctl::kNegoSpeed] = "100 MB/Sec";
  } else if (new_interface) {
    const TransferTexts t = NewInterfaceTransfer(reply.U8(87), reply.U16(88));
    view.text[devctl::kBusWidth] = t.bus_width;
    view.text[devctl::kNegoWidth] = t.nego_width;
    view.text[devctl::kNegoSpeed] = t.nego_speed;
  } else {
    const TransferTexts t = OldInterfaceTransfer(reply.U8(4), reply.U16(84));
    view.text[devctl::kBusWidth] = t.bus_width;
    view.text[devctl::kNegoWidth] = t.nego_width;
    // On the old interface, firmware before 1028 gives no speed for devices whose first reply byte
    // is 5: firmware 1020 with that byte shows "N/A", firmware 1028 shows the decoded speed.
    view.text[devctl::kNegoSpeed] = d.FirmwareNumber < 1028 && reply.U8(0) == 5 ? "N/A" : t.nego_speed;
  }
  if (cell_kind >= 12 && cell_kind <= 14) {
    // Each box combines one byte with two 32-bit values from the reply, and the three sets lie
    // side by side: fan 14, 32, 20, then power 15, 36, 24, then temperature 16, 40, 28. The state
    // is stored as a number in text form, which the state box label turns back.
    view.text[devctl::kFanBox] = std::to_string(EnclosureElementState(reply.U8(14), reply.U32(32), reply.U32(20)));
    view.text[devctl::kPowerBox] = std::to_string(EnclosureElementState(reply.U8(15), reply.U32(36), reply.U32(24)));
    view.text[devctl::kTempBox] = std::to_string(EnclosureElementState(reply.U8(16), reply.U32(40), reply.U32(28)));
  } else {
    // For other cell kinds the boxes are hidden along with the group, and Apply hides their
    // captions by the same ids.
    for (int id : {devctl::kEnclosureGroup, devctl::kFanBox, devctl::kPowerBox, devctl::kTempBox})
      view.hidden.insert(id);
  }
  return true;
}

} // namespace san
