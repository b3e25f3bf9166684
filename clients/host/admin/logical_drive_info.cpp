/*
 * Gathers what an information window shows about one logical drive and carries out its three
 * actions: consistency check, write-cache switch and locating the drive. Load fills the view from
 * several requests, and the old and the new controller interface take different ways to the stripe
 * size, cache line and cache policy. Requests reuse the link's reply buffer, so each reply is
 * decoded before the next is sent. The controller's activity entry, shared through the
 * application, decides with the administrator flag which buttons are enabled. A finished cache
 * switch ends in a new Load, so the view shows what the controller reports.
 */
#include "clients/host/admin/logical_drive_info.h"

#include <algorithm>
#include <cstdio>

#include "clients/common/engine/raid_arithmetic.h"
#include "clients/host/engine/client_messages.h"
#include "clients/host/engine/config_commit.h"
#include "clients/host/engine/config_engine.h"
#include "clients/host/engine/wizard_record.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/shell/configuration_commands.h"
#include "clients/host/shell/ui_text.h"
#include "clients/host/shell/view_seams.h"
#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"
#include "protocol/kivs_passthru.h"
#include "protocol/kivs_status.h"

namespace host {
namespace {
using proto::kNcmdData;
// The old interface's controller reply: stripe and cache-line size in bytes.
constexpr size_t kOldStripeBytes = 56, kOldCacheLineBytes = 68;
// The logical-device record (VQRCIOCTL_GETLOGDEVINFOVALID) and its parameter record.
constexpr size_t kStripeCode = 6, kCacheLineCode = 7, kCheckFlags = 8, kOperationFlags = 9;
// A check needs the first bit set and the second clear; they sit in different bytes of the record.
constexpr uint8_t kCheckPossible = 0x80, kCheckBarred = 0x04;
constexpr size_t kParameterCache = 7;
// The write policy occupies bits 3 to 5 of its byte: 0x10 masked and shifted gives 2, which is
// write-back.
constexpr uint8_t kPolicyMask = 0x38, kPolicyShift = 3, kWriteBack = 2;
constexpr uint8_t kOldWriteBack = 0x80;
constexpr uint8_t kLocateLogicalDrive = 1;
constexpr int kRestoreQuestion = 3031;

// The format must take exactly one unsigned value. Results over 63 characters are cut.
std::string Format(const char *format, unsigned value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}
} // namespace

// Server, controller and drive are fixed here, so a later change of the application's selection
// does not alter which drive this model acts on.
LogDrvInfoModel::LogDrvInfoModel(CClientApp &app)
    : app_(app), link_(app.Link()), server_(app.m_CurrentServer), controller_(app.m_CurrentController),
      drive_(app.m_CurrentLogicalDrive) {}

common::CControllerActivity LogDrvInfoModel::Activity() const {
  return app_.m_GlobalStatus ? app_.m_GlobalStatus->GetControllerActivity(server_, controller_)
                             : common::CControllerActivity::Zero();
}

void LogDrvInfoModel::SetActivity(uint8_t value) {
  if (app_.m_GlobalStatus) app_.m_GlobalStatus->SetControllerActivity(server_, controller_, value);
}

// Without an interaction object the answer is IDCANCEL, which the callers treat as a refusal, so
// nothing is started or changed unasked.
int LogDrvInfoModel::Ask(const std::string &text, const char *caption, bool escape_cancels) {
  if (!app_.m_Interaction) return plat::IDCANCEL;
  plat::BoxRequest question;
  question.text = text;
  question.caption = caption;
  question.buttons = plat::BoxButtons::YesNo;
  question.icon = plat::BoxIcon::Question;
  question.default_button = 1;
  question.escape_cancels = escape_cancels;
  return app_.m_Interaction->ShowBox(question);
}

// Returns 0, or -1 when a request it cannot do without fails; the view is then only partly filled.
// The check button's flag is first decided from the running operation, and the later steps can
// only turn it off.
int LogDrvInfoModel::Load() {
  const bool new_interface = link_.m_NewInterface != 0;
  const uint8_t drive = uint8_t(drive_);
  view_ = View{};
  view_.locate_shown = new_interface;
  if (!new_interface) {
    if (link_.GetControllerInfoNew(controller_) != 0) return -1;
    // The old interface reports bytes, so 65536 becomes 64 KB. The new interface uses size codes,
    // decoded further down.
    stripe_kb_ = proto::get_u32le(&link_.m_Buffer[kOldStripeBytes]) / 1024;
    cache_line_kb_ = proto::get_u32le(&link_.m_Buffer[kOldCacheLineBytes]) / 1024;
  }
  const common::CControllerActivity copied = Activity();
  // Only the server's "no such operation" says nothing runs.
  if (link_.GetRebuildStatus(controller_, 0) != 0 &&
      RepliedWithStatus(link_, proto::KIVS_GET_REBUILD_STATUS, proto::status::kNoOperationActive)) {
    view_.check_enabled = true;
    SetActivity(common::kNoLongOperation);
  } else {
    // A status that is running or could not be read falls back on the activity entry. A
    // consistency check does not rule the button out at this point, since ConsistencyCheck then
    // opens the status window instead of starting another.
    const uint8_t running = copied.longOperation;
    view_.check_enabled = running == common::kNoLongOperation || running == common::kLongOpConsistencyCheck;
  }
  if (new_interface) {
    // This read and the parameter read may fail without ending Load; the sizes and the cache
    // policy then keep their earlier values.
    if (link_.GetLogDevInfoValid(controller_, drive) == 0) {
      const uint8_t *record = &link_.m_Buffer[kNcmdData];
      stripe_kb_ = CServerConnection::DecodeSizeCode(record[kStripeCode]);
      cache_line_kb_ = CServerConnection::DecodeSizeCode(record[kCacheLineCode]);
      if (!(record[kCheckFlags] & kCheckPossible) || (record[kOperationFlags] & kCheckBarred))
        view_.check_enabled = false;
    }
    if (link_.GetLogDevParameter(controller_, drive) == 0)
      write_cache_ = ((link_.m_Buffer[kNcmdData + kParameterCache] & kPolicyMask) >> kPolicyShift) == kWriteBack;
  }
  if (link_.GetLogDeviceInfo(controller_, drive) != 0) return -1;
  const LogicalDriveReply reply = DecodeLogicalDriveReply(link_.m_Buffer);
  // Null when the drive number lies outside the link's table. The physical size then shows as 0 MB
  // and, on the old interface, the write cache as disabled.
  const common::LogicalDriveRecord *record =
      drive_ >= 0 && size_t(drive_) < link_.m_LogicalDrives.size() ? &link_.m_LogicalDrives[size_t(drive_)] : nullptr;

  view_.caption = Format("Logical Drive - %d Information", unsigned(drive_));
  // At least 1, so the divisions below cannot divide by zero. With 2048 blocks to the megabyte,
  // 4096000 blocks show as 2000 MB.
  const uint32_t per_megabyte = std::max<uint32_t>(common::BlocksPerMegabyte(reply.block_size), 1);
  view_.physical_size = Format("%u MB", (record ? record->size : 0) / per_megabyte);
  view_.logical_size = Format("%u MB", reply.logical_blocks / per_megabyte);
  view_.raid = RaidLevelText(reply.raid);
  view_.stripe = Format("%u KB", stripe_kb_);
  view_.cache_line = Format("%u KB", cache_line_kb_);
  if (!new_interface) write_cache_ = record && (record->raid & kOldWriteBack);

  view_.write_cache = write_cache_ ? "Enabled" : "Disabled";
  view_.write_cache_button = write_cache_ ? "Disable Write Cache" : "Enable Write Cache";
  // Read afresh instead of using the copy above, because the idle branch may have reset the entry
  // since.
  const bool busy = Activity().IsBusy();
  const bool administrator = app_.m_Administrator != 0;
  view_.write_cache_enabled = administrator && !busy;

  bool degraded = false;
  view_.state = LogicalDriveStateText(new_interface, reply.state, &degraded);
  if (degraded) view_.check_enabled = false;

  const RaidProperties properties = PropertiesOfRaidLevel(reply.raid);
  // For an unknown RAID level the three properties stay as the fresh view has them, and the check
  // button is not affected.
  if (properties.known) {
    view_.speed = YesNoText(properties.speed);
    view_.capacity = YesNoText(properties.capacity);
    view_.fault_tolerant = YesNoText(properties.fault_tolerant);
    if (!properties.checkable) view_.check_enabled = false;
  }
  if (busy || !administrator) view_.check_enabled = false;
  return 0;
}

// Empty when the drive is not in the link's table. Array capacities come from the controller view
// and count as 0 while there is none.
std::vector<UsageCell> LogDrvInfoModel::UsageCells(int width) const {
  if (drive_ < 0 || size_t(drive_) >= link_.m_LogicalDrives.size()) return {};
  const common::LogicalDriveRecord &record = link_.m_LogicalDrives[size_t(drive_)];
  ControllerViewApi *view = app_.ControllerView();
  return LayoutUsageBar(record.span_count, record.span_arrays, record.span_sizes, width,
                        [view](uint32_t array) { return view ? view->GetArrayCapacity(int(array)) : 0u; });
}

// The controller is asked again, because an operation may have started since Load. False means
// that no check was started: the question was left or the controller refused. True also covers the
// case that something was already running or the status was unreadable.
bool LogDrvInfoModel::ConsistencyCheck() {
  const bool idle = link_.GetRebuildStatus(controller_, 0) != 0 &&
                    RepliedWithStatus(link_, proto::KIVS_GET_REBUILD_STATUS, proto::status::kNoOperationActive);
  QObject *view = app_.m_ControllerViewWnd.data();
  if (!idle) {
    if (Activity().longOperation == common::kLongOpConsistencyCheck && view)
      plat::PostWindowMessage(view, WM_OPEN_LONGOP_STATUS);
    return true;
  }
  // Either answer starts the check; Yes also restores consistency. Leaving
  // the question (Escape, its close button) starts nothing.
  const int answer = Ask(LoadHostString(kRestoreQuestion), "Consistency Check", true);
  if (answer != plat::IDYES && answer != plat::IDNO) return false;
  const bool restore = answer == plat::IDYES;
  if (link_.DoConsistencyCheck(controller_, uint8_t(drive_), restore) != 0) {
    app_.ShowBox(ServerErrorText(link_), plat::BoxIcon::Error);
    return false;
  }
  // Set only after the controller accepted the check. A later call that finds it running
  // recognises it by this entry and opens the status window.
  SetActivity(common::kLongOpConsistencyCheck);
  if (view) plat::PostWindowMessage(view, WM_OPEN_LONGOP_STATUS);
  return true;
}

// False only when the commit object's I/O warning stops the change. An incomplete workspace writes
// nothing but returns true, so the caller still refreshes.
bool LogDrvInfoModel::WriteOldCachePolicy(bool write_back) {
  ControllerViewApi *view = app_.ControllerView();
  const ControllerWorkspace w = view ? view->Workspace() : ControllerWorkspace{};
  if (!w.complete()) return true;
  w.wizard->mode = kWizardNone;
  ConfigCommit commit(CommitFor(app_, w));
  if (commit.WarnIfIoActive()) return false;
  // The drive's RAID byte carries the policy: the whole configuration is
  // read and written back with it changed.
  app_.SetEngineFirmwareLevel();
  // The engine has to hold the controller's present configuration before the policy is set, as the
  // whole of it is written back.
  w.engine->InitConfigurationEngine(controller_);
  commit.SetWriteCachePolicy(controller_, false, drive_, write_back);
  ScanSysDevsWithWaitCursor(app_);
  return true;
}

int LogDrvInfoModel::SwitchWriteCache() {
  const bool enable = !write_cache_;
  // Only enabling asks first; disabling goes ahead at once.
  if (enable && Ask(kWriteCacheWarning, "Enable Write Cache") != plat::IDYES) return 0;
  plat::ScopedWaitCursor wait(app_.m_Interaction);
  if (link_.m_NewInterface) {
    if (link_.GetLogDevParameter(controller_, uint16_t(drive_)) == 0) {
      uint8_t &policy = link_.m_Buffer[kNcmdData + kParameterCache];
      // Replaces bits 3 to 5 and keeps the rest of the byte: enabling turns 0xC7 into 0xD7, and
      // disabling turns 0xD7 back into 0xC7.
      policy = uint8_t((policy & ~kPolicyMask) | ((enable ? kWriteBack : 0) << kPolicyShift));
      // The lock shows its own refusal; the buffer keeps the parameters.
      if (link_.LockController(1)) {
        link_.SetLogDevParameter(uint16_t(drive_));
        link_.UnlockController(1);
      }
    }
  } else if (!WriteOldCachePolicy(enable)) {
    return 0;
  }
  if (ControllerViewApi *view = app_.ControllerView()) view->RefreshAll();
  // write_cache_ is not flipped here. Load reads the policy back, so a write that was refused
  // leaves the old state on show.
  return Load();
}

// True means that the controller accepted the request.
bool LogDrvInfoModel::Locate() {
  return link_.LocateDeviceByNumber(controller_, uint16_t(drive_), kLocateLogicalDrive) == 0;
}

} // namespace host
