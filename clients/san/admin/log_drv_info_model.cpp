/*
 * Reads one logical drive's state from the controller, turns it into the texts and enable flags of
 * a view, and carries out the actions on that drive. Fill must run first: it takes server,
 * controller and drive number from the application, and the other methods use them. The requests
 * share the connection's one reply buffer, so each reply is decoded before the next request goes
 * out. Nearly every step has two forms, chosen by m_NewInterface. The application's activity entry
 * records a running long operation and helps decide whether a check may start or its status is
 * shown.
 */
#include "clients/san/admin/log_drv_info_model.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "clients/common/engine/raid_arithmetic.h"
#include "clients/platform/window_messages.h"
#include "clients/san/admin/admin_support.h"
#include "clients/san/card/dialog_openers.h"
#include "clients/san/client_messages.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/link/controller_description.h"
#include "clients/common/link/link_texts.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/shell/client_app.h"
#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"
#include "protocol/kivs_passthru.h"
#include "protocol/kivs_status.h"

namespace san {
namespace {

using proto::kNcmdData;
// Plain replies carry their data behind these 16 bytes, which puts the stripe size at byte 56 and
// the cache-line size at byte 68. The newer records are counted from kNcmdData instead.
constexpr size_t kHeader = 16;
// The controller information (request 47): stripe and cache-line size in
// bytes behind the header.
constexpr size_t kOldStripe = kHeader + 40, kOldCacheLine = kHeader + 52;
// The logical-device record (VQRCIOCTL_GETLOGDEVINFOVALID): size codes,
// the initialised mark (byte 8 bit 7) and the running-check bit (byte 9 bit 2).
constexpr size_t kStripeCode = 6, kCacheLineCode = 7, kFlags = 8, kOperations = 9;
constexpr uint8_t kInitialised = 0x80, kCheckBarred = 0x04;
// Its parameter record (VQRCIOCTL_GETLOGDEVPARAMETER): byte 7 bits 3-5 the
// write-cache policy, 2 = write-back.
constexpr size_t kPolicyByte = 7;
// A policy byte of 0x93 masked with 0x38 gives 0x10, and shifted by 3 gives 2, write-back.
constexpr uint8_t kPolicyMask = 0x38, kPolicyShift = 3, kWriteBack = 2;
constexpr uint8_t kOldWriteBack = 0x80; // the entry's RAID byte
// KIVS_GET_LOG_DEVICE_INFO's reply behind the header.
constexpr size_t kState = kHeader + 0, kRaid = kHeader + 1, kBlockSize = kHeader + 4, kLogicalSize = kHeader + 8;
// Device states (physical device information byte 6; old command 20's byte 3).
constexpr uint8_t kDeadNew = 8, kOfflineOld = 0, kOnlineOld = 3;
constexpr uint8_t kLocateLogicalDrive = 1;
constexpr uint32_t kLongOpListFirmware = 1862;
constexpr uint8_t kOldDeviceState = 20;

std::string Format(const char *format, long value) {
  char text[96];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

} // namespace

LogDrvInfoModel::LogDrvInfoModel(CClientApp &app) : app_(app), link_(app.Connection()) {}

// A request that succeeds means an operation is running, so true needs both a refusal and that one
// status code. The call overwrites the shared reply buffer.
bool LogDrvInfoModel::NoLongOperation() {
  // Only the server's "no such operation" says nothing runs; a failed
  // request counts as something running.
  return link_.GetRebuildStatus(controller_, 0) != 0 &&
         proto::get_u16le(&link_.m_Buffer[proto::kKhStatus]) == proto::status::kNoOperationActive;
}

// Returns -1 at the first required read that fails, leaving the view incomplete; the caller must
// not show it then. A failed rebuild-status request is no such failure and only influences the
// check button.
int LogDrvInfoModel::Fill() {
  server_ = app_.m_nServer;
  controller_ = app_.m_nController.load();
  drive_ = app_.m_nTarget;
  const bool fsi = link_.m_NewInterface != 0;
  const uint8_t drive = uint8_t(drive_);
  // Some flags, such as force_online_enabled, are set on certain paths only, so values from an
  // earlier Fill must not linger.
  view_ = View{};
  view_.locate_shown = fsi;
  view_.locate_enabled = fsi && app_.m_bEnclosureKind1 != 0;
  bool check_allowed = true;
  if (!fsi) {
    if (link_.GetControllerInfoNew(controller_) != 0) return -1;
    // Bytes to kilobytes: 65536 >> 10 is 64.
    stripe_kb_ = proto::get_u32le(&link_.m_Buffer[kOldStripe]) >> 10;
    cache_line_kb_ = proto::get_u32le(&link_.m_Buffer[kOldCacheLine]) >> 10;
  } else {
    if (link_.GetLogDevInfoValid(controller_, drive) != 0) return -1;
    const uint8_t *record = &link_.m_Buffer[kNcmdData];
    stripe_kb_ = CServerConnection::DecodeSizeCode(record[kStripeCode]);
    cache_line_kb_ = CServerConnection::DecodeSizeCode(record[kCacheLineCode]);
    // A check needs the initialised mark set and the barring bit clear: flags 0x80 with operations
    // 0x00 allow it, operations 0x04 do not.
    check_allowed = (record[kFlags] & kInitialised) && !(record[kOperations] & kCheckBarred);
    // This reply replaces the one that record points into, so everything needed from record has to
    // be taken before.
    if (link_.GetLogDevParameter(controller_, drive) != 0) return -1;
    write_cache_ = ((link_.m_Buffer[kNcmdData + kPolicyByte] & kPolicyMask) >> kPolicyShift) == kWriteBack;
  }
  const CControllerActivity copied = ActivityOf(app_, server_, controller_);
  bool check = false;
  if (NoLongOperation()) {
    check = true;
    SetLongOpActivity(app_, server_, controller_, 0);
  } else {
    // Something runs or the request failed. The button stays possible if no operation is recorded,
    // or if it is a consistency check, whose status the button can then show. Later tests may
    // still disable it.
    check = copied.longOperation == 0 || copied.longOperation == common::kLongOpConsistencyCheck;
  }
  check = check && check_allowed;
  if (link_.GetLogDeviceInfo(controller_, drive) != 0) return -1;
  const uint8_t state = link_.m_Buffer[kState];
  // The top bit is not part of the level: 0x85 reads as level 5.
  const uint8_t raid = link_.m_Buffer[kRaid] & 0x7F;
  const uint32_t block_size = proto::get_u32le(&link_.m_Buffer[kBlockSize]);
  const uint32_t logical_blocks = proto::get_u32le(&link_.m_Buffer[kLogicalSize]);
  // A negative number turns into a huge size_t and fails the same bound. Without an entry the
  // physical size is 0 and the older interface's write cache counts as disabled.
  const common::LogicalDriveRecord *entry =
      size_t(drive_) < link_.m_LogicalDrives.size() ? &link_.m_LogicalDrives[size_t(drive_)] : nullptr;
  if (!fsi) write_cache_ = entry && (entry->raid & kOldWriteBack);

  view_.caption = Format("Logical Drive - %d Information", drive_);
  // At least 1, so the divisions below cannot be by zero. With 2048 blocks per megabyte, 4194304
  // blocks become 2048 MB.
  const uint32_t per_mb = std::max<uint32_t>(common::BlocksPerMegabyte(block_size), 1);
  view_.physical_size = Format("%d MB", long((entry ? entry->size : 0) / per_mb));
  view_.logical_size = Format("%d MB", long(logical_blocks / per_mb));
  view_.raid = common::RaidLevelText(raid);
  view_.stripe = Format("%d KB", long(stripe_kb_));
  view_.cache_line = Format("%d KB", long(cache_line_kb_));
  view_.write_cache = write_cache_ ? "Enabled" : "Disabled";
  view_.write_cache_button = write_cache_ ? "Disable Write Cache" : "Enable Write Cache";
  // Read again instead of using the earlier copy, because the long-operation entry may have been
  // cleared in between.
  const bool busy = ActivityOf(app_, server_, controller_).IsBusy();
  const bool admin = g_bAdminMode != 0;
  view_.write_cache_enabled = admin && !busy;

  // The two interfaces number their states differently: 9 is critical on the new one, while 4
  // means that only on the older one.
  const uint8_t offline = fsi ? 8 : 255, online = fsi ? 1 : 3, critical = fsi ? 9 : 4;
  if (state == offline) {
    view_.state = "Offline";
    check = false;
    view_.force_online_enabled = true;
  } else if (state == critical) {
    view_.state = "Critical";
    check = false;
  } else {
    (void)online; // every other state reads "Online" as well
    view_.state = "Online";
  }
  const common::RaidProperties properties = common::PropertiesOfRaidLevel(raid);
  // An unknown level leaves the three texts unset and the check flag as it stands.
  if (properties.known) {
    view_.speed = properties.speed ? "Yes" : "No";
    view_.capacity = properties.capacity ? "Yes" : "No";
    view_.fault_tolerant = properties.fault_tolerant ? "Yes" : "No";
    if (!properties.checkable) check = false;
  }
  // From here on flags are only taken away, so these tests must follow the state tests above,
  // which may have enabled Force On Line.
  if (busy) check = false;
  if (!admin) {
    check = false;
    view_.force_online_enabled = false;
  }
  view_.check_enabled = check;
  return 0;
}

std::vector<common::UsageCell> LogDrvInfoModel::CapacityCells(int width) const {
  if (drive_ < 0 || size_t(drive_) >= link_.m_LogicalDrives.size()) return {};
  const common::LogicalDriveRecord &entry = link_.m_LogicalDrives[size_t(drive_)];
  return common::LayoutUsageBar(entry.span_count, entry.span_arrays, entry.span_sizes, width, [this](uint32_t array) {
    // A capacity of 0 is taken as no planned array and falls through to the sum.
    if (const uint32_t planned = app_.GetArrayCapacity(int(array))) return planned;
    // Without a configuration session the engine holds no arrays: the
    // array's members as the configuration read them, summed.
    if (array >= link_.m_DiskArrayCount || array >= link_.m_DiskArrays.size()) return 0u;
    const common::DiskArrayRecord &a = link_.m_DiskArrays[array];
    uint64_t total = 0;
    for (size_t i = 0; i < a.member_count && i < a.members.size(); ++i) total += a.members[i].size;
    // Summed in 64 bits and then capped: two members of 3000000000 each give 6000000000, returned
    // as 4294967295 instead of a wrapped small number.
    return uint32_t(std::min<uint64_t>(total, UINT32_MAX));
  });
}

// Tries the drive's members one by one. A device whose state cannot be read or is not one of the
// accepted ones is passed over silently, and a refusal does not stop the loop.
void LogDrvInfoModel::ForceOnLine() {
  if (drive_ < 0 || size_t(drive_) >= link_.m_LogicalDrives.size()) return;
  // A copy, so the member list stays the same through the requests and boxes below even if the
  // connection's list changes.
  const common::LogicalDriveRecord entry = link_.m_LogicalDrives[size_t(drive_)];
  plat::ScopedWaitCursor wait(app_.Interaction());
  const size_t members = std::min<size_t>(entry.member_count, entry.members.size());
  for (size_t i = 0; i < members; ++i) {
    const uint8_t channel = entry.members[i].channel, target = entry.members[i].target;
    int result = 0;
    if (link_.m_NewInterface) {
      if (link_.GetPhysDevInfoValid(controller_, channel, target, 0) != 0) continue;
      const uint8_t state = link_.m_Buffer[kNcmdData + 6];
      if (state != kDeadNew && state != 0) continue;
      result = link_.MakePhysDevOnline(controller_, channel, target);
      // The server's own code, when there is one, is more telling in the box than the call's plain
      // result.
      if (result != 0 && link_.m_LastServerError != 0) result = link_.m_LastServerError;
    } else {
      std::array<uint8_t, 12> reply{};
      if (link_.SendQrcCmd(kOldDeviceState, controller_, channel, target, 0, 0, reply) != 0) continue;
      // Only a device that answers with a non-zero first byte and the offline state is started.
      if (reply[0] == 0 || reply[3] != kOfflineOld) continue;
      result = link_.StartDeviceCmd(controller_, channel, target, kOnlineOld);
    }
    // Device 3 on channel 1 refused with 24 is reported as "device 1-3" and, in hexadecimal, "code
    // 18".
    if (result != 0) {
      char text[96];
      std::snprintf(text, sizeof text, "Error, cannot set device %d-%d to Online, code %x", channel, target,
                    unsigned(result));
      app_.ShowBox(text, plat::BoxIcon::Error);
    }
  }
}

// Without the modal list the request is posted to the controller window; if that window is gone,
// nothing is shown.
void LogDrvInfoModel::ShowCheckStatus(QWidget *parent) {
  if (link_.m_NewInterface && uint32_t(link_.m_FirmwareNumber) >= kLongOpListFirmware) {
    Openers().RunLongOpStatus(parent);
  } else if (QObject *window = app_.m_pControllerWnd.data()) {
    plat::PostWindowMessage(window, WM_OPEN_LONGOP_STATUS);
  }
}

// Asks the controller again, since an operation may have begun after Fill. If one runs, no second
// is started: a recorded consistency check leads to its status, anything else just closes the
// dialog.
LogDrvInfoModel::CheckOutcome LogDrvInfoModel::ConsistencyCheck() {
  if (!NoLongOperation())
    return ActivityOf(app_, server_, controller_).longOperation == common::kLongOpConsistencyCheck
               ? CheckOutcome::CloseAndShow
               : CheckOutcome::Close;
  // Either answer starts the check; Yes also restores consistency. Leaving
  // the question (Escape, its close button) starts nothing.
  const int answer = CaptionedBox(app_, "Restore consistency if errors are found during the consistency check?",
                                  "Consistency Check", plat::BoxIcon::Question, plat::BoxButtons::YesNo, 1, true);
  if (answer != plat::IDYES && answer != plat::IDNO) return CheckOutcome::Stay;
  const bool restore = answer == plat::IDYES;
  if (link_.DoConsistencyCheck(controller_, uint8_t(drive_), restore) != 0) {
    app_.ShowBox(common::texts::kConnectError, plat::BoxIcon::None);
    return CheckOutcome::Stay;
  }
  // Recorded only after the start was accepted; a later press finds this value and shows the
  // status instead of asking again.
  SetLongOpActivity(app_, server_, controller_, common::kLongOpConsistencyCheck);
  return CheckOutcome::CloseAndShow;
}

// Reverses the setting found by the last Fill. Only enabling asks first, and declining returns 0
// with the view untouched.
int LogDrvInfoModel::SwitchWriteCache() {
  const bool enable = !write_cache_;
  if (enable &&
      CaptionedBox(app_,
                   "Use of write back cache may result in loss of data if power is interrupted before data in the "
                   "cache has been written to disk.\n\nDo you want to proceed?",
                   "Enable Write Cache", plat::BoxIcon::Question, plat::BoxButtons::YesNo, 1) != plat::IDYES)
    return 0;
  {
    // The inner block ends the wait cursor before Fill reads everything again.
    plat::ScopedWaitCursor wait(app_.Interaction());
    if (link_.m_NewInterface) {
      if (link_.GetLogDevParameter(controller_, uint8_t(drive_)) == 0) {
        // The whole record goes back; only the policy bits change.
        uint8_t &policy = link_.m_Buffer[kNcmdData + kPolicyByte];
        // Enabling turns 0x81 into 0x91, and disabling turns it back; the bits outside the mask
        // survive. The record is edited in the reply buffer itself, so no other request may come
        // between the read and the write.
        policy = uint8_t((policy & ~kPolicyMask) | ((enable ? kWriteBack : 0) << kPolicyShift));
        link_.SetLogDevParameter(controller_, uint8_t(drive_));
      }
    } else {
      // On this path the configuration engine makes the change: it is set up for the controller
      // first, then given the policy, and the devices are rescanned afterwards.
      ConfigEngine &engine = app_.Engine();
      engine.Wizard().wizard_mode = 255;
      app_.SetEngineFirmwareLevel();
      engine.InitConfigurationEngine(controller_);
      engine.SetWriteCachePolicy(controller_, false, drive_, enable);
      app_.ScanSysDevsWithWaitCursor();
      app_.RefreshControllerWindow();
    }
    app_.RefreshControllerWindow();
  }
  // The setting is read back rather than assumed, so the button's text follows what Fill finds.
  return Fill();
}

// Used for the first locate and for each timer repeat; false means the request was refused or
// failed.
bool LogDrvInfoModel::Locate() {
  return link_.LocateDeviceByNumber(controller_, uint16_t(drive_), kLocateLogicalDrive) == 0;
}

} // namespace san
