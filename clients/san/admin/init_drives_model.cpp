/*
 * Asks the controller which logical drives are initialised, starts initialisation on selected
 * ones, and follows or stops those that run. InitLogDrvModel must be loaded first; its rows are
 * then marked by the dialog, summarised for the buttons and sent by Start. InitStatusModel gathers
 * the running drives in Open, refreshes or drops them in Poll and empties its list in CancelAll.
 * Both keep the server and controller numbers that were current when they were built, so a later
 * change of the current controller does not redirect them. Sizes and finished marks live in the
 * engine's logical drive entries, shared by both.
 */
#include "clients/san/admin/init_drives_model.h"

#include <algorithm>
#include <cstdio>

#include "clients/platform/window_messages.h"
#include "clients/san/admin/admin_support.h"
#include "clients/san/card/card_window.h"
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

constexpr uint8_t kInitStart = 37, kInitStop = 38, kInitStatus = 39; // KIVS_SYSDEV_INIT*
constexpr size_t kStatusTotal = 16 + 4, kStatusDone = 16 + 8;       // request 39's reply
constexpr uint32_t kNewInitFlagsFirmware = 1635;
constexpr uint32_t kLongOpListFirmware = 1862;
constexpr uint8_t kInitialisedBit = 0x80; // byte 8 of the logical-device record
constexpr size_t kOldFlagDrives = 8;
// GetBusFlagsCmd gives logical drives' flags in bits 0-23; a bit above says
// the read failed (it then answers every bit set).
constexpr uint32_t kFlagsReadFailed = 0xFF000000u;
// The logical-device record of GetLogDevInfoIoctl, at buffer byte 32.
constexpr size_t kRecordAt = 32, kRecordNumber = 9;
constexpr int kMostDrives = 32;
constexpr size_t kRecordDriveNumber = 12; // VQRCIOCTL_GETLOGDEVINFOVALID

// Null when no controller window is open and also when the open one is of another kind; callers
// test for it.
CCardSplitter *CardWindow(CClientApp &app) { return dynamic_cast<CCardSplitter *>(app.m_pControllerWnd.data()); }

uint32_t PlannedSizeMb(CClientApp &app, int drive) {
  const LogicalDriveEntry *entry = PlannedEntryOf(app.Engine(), drive);
  // The shift divides by 2048, the number of 512-byte sectors in a MB: 4096000 gives 2000. A drive
  // without a planned entry gets 0.
  return entry ? entry->logical_size >> 11 : 0;
}

} // namespace

// Entries of size 0 count as unused and are skipped even if their number matches. The result
// points into the engine's own entries, so writing through it changes the plan.
LogicalDriveEntry *PlannedEntryOf(ConfigEngine &engine, int number) {
  for (LogicalDriveEntry &e : engine.LogicalDriveEntries())
    if (e.logical_size != 0 && int(e.number) == number) return &e;
  return nullptr;
}

// A total of 0 gives 100, which also avoids dividing by zero. The 64-bit parameters matter:
// 50000000 of 200000000 is 25 percent, but 50000000 * 100 would not fit in 32 bits. While done is
// below total the result is at most 99.
int InitProgressPercent(uint64_t done, uint64_t total) {
  if (total == 0 || done >= total) return 100;
  return int(done * 100 / total);
}

// ---- InitLogDrvModel

InitLogDrvModel::InitLogDrvModel(CClientApp &app)
    : app_(app), server_(app.m_nServer), controller_(app.m_nController.load()) {}

// Returns 0 with the rows filled, -1 when the configuration could not be read, or -2 when the
// flags could not be read and the user has been told.
int InitLogDrvModel::Load() {
  CServerConnection &link = app_.Connection();
  rows_ = {};
  if (link.ReadConfiguration(controller_) != 0) return -1;
  // Must come before the rows are built, because their sizes are taken from the engine's entries.
  if (CCardSplitter *window = CardWindow(app_)) window->CopyLogicalDrivesToEngine();
  const ControllerDescription &d = TheControllerDescription();
  if (uint32_t(link.m_FirmwareNumber) >= kNewInitFlagsFirmware) {
    // The controller answers the next drive at or after the number asked
    // for; its number (record u16 at 12) leads the walk on.
    int next = 0;
    // Gaps in the numbering cost no extra requests: with drives 0 and 3 the walk asks for 0, then
    // 1 and is given 3, then asks for 4.
    for (int i = 0; i < d.ControllerLogicalDriveCount && next < kMostDrives; ++i) {
      if (link.GetLogDevInfoValid(controller_, uint8_t(next)) != 0) break;
      if (proto::get_u16le(&link.m_Buffer[proto::kKhStatus]) != 0) break;
      const uint8_t *record = &link.m_Buffer[proto::kNcmdData];
      const int n = proto::get_u16le(record + kRecordDriveNumber);
      // A number below the one asked for would list a drive twice and could keep the walk from
      // moving on.
      if (n < next || n >= kMostDrives) break;
      const bool initialised = record[8] & kInitialisedBit;
      rows_[initialised ? kInitialised : kUninitialised].push_back({n, PlannedSizeMb(app_, n), false});
      next = n + 1;
    }
    return 0;
  }
  const uint32_t flags = link.GetBusFlagsCmd();
  if (flags & kFlagsReadFailed) {
    // Not every drive initialised: the flags are unknown.
    app_.ShowBox(common::texts::kConnectError, plat::BoxIcon::None);
    return -2;
  }
  // Drives are taken as numbered from 0 without gaps, at most eight, and the first one without a
  // planned entry ends the loop. Flags of 0x05 put drives 0 and 2 in the initialised list and
  // drive 1 in the other.
  for (size_t n = 0; n < kOldFlagDrives && PlannedEntryOf(app_.Engine(), int(n)); ++n)
    rows_[(flags >> n) & 1 ? kInitialised : kUninitialised].push_back({int(n), PlannedSizeMb(app_, int(n)), false});
  return 0;
}

void InitLogDrvModel::SelectAll(List list, bool selected) {
  for (InitDriveRow &r : rows_[list]) r.selected = selected;
}

// With one of three rows selected, both Select All and Clear All are offered; with all three, only
// Clear All. Count and size add up both lists.
InitLogDrvModel::Summary InitLogDrvModel::Summarize() const {
  Summary s;
  for (int list = 0; list < 2; ++list) {
    const auto &rows = rows_[size_t(list)];
    const auto selected = std::count_if(rows.begin(), rows.end(), [](const InitDriveRow &r) { return r.selected; });
    s.select_all[size_t(list)] = !rows.empty() && size_t(selected) < rows.size();
    s.clear_all[size_t(list)] = selected > 0;
    s.count += int(selected);
    for (const InitDriveRow &r : rows)
      if (r.selected) s.total_mb += r.size_mb;
  }
  s.ok = s.count > 0;
  return s;
}

// Returns how many starts the controller took.
int InitLogDrvModel::Start(QWidget *parent) {
  CServerConnection &link = app_.Connection();
  app_.ScanSysDevsWithWaitCursor();
  int started = 0;
  bool refusal_shown = false;
  for (const auto &rows : rows_) {
    size_t sent = 0;
    for (const InitDriveRow &r : rows) {
      // The limit applies to each list separately and counts requests sent, so a refused start
      // uses up a place as well.
      if (!r.selected || sent == kMostStartsPerList) continue;
      ++sent;
      if (link.SendSimpleRequest(controller_, uint8_t(r.drive), kInitStart) == 0) {
        ++started;
      } else if (!refusal_shown) {
        // Only the first refusal gets a box; the remaining drives are still tried.
        refusal_shown = true;
        char text[96];
        // The server's own error goes first; without one, the status in the controller's reply is
        // shown.
        const uint32_t code = link.m_LastServerError ? uint32_t(link.m_LastServerError)
                                                     : proto::get_u16le(&link.m_Buffer[proto::kKhStatus]);
        std::snprintf(text, sizeof text, "Error returned by the server. Error code : %#x.", code);
        app_.ShowBox(text, plat::BoxIcon::Error);
      }
    }
    if (ActivityOf(app_, server_, controller_).initRunning == 0)
      if (CCardSplitter *window = CardWindow(app_)) window->RefreshAll();
  }
  // With nothing started there is nothing to follow, so no status window opens.
  if (started == 0) return 0;
  // New-interface controllers from firmware 1862 get the long-operation list. For others the
  // request is posted to the controller window, so the status dialog opens after the caller has
  // finished.
  if (link.m_NewInterface && uint32_t(link.m_FirmwareNumber) >= kLongOpListFirmware)
    Openers().RunLongOpStatus(parent);
  else if (QObject *window = app_.m_pControllerWnd.data())
    plat::PostWindowMessage(window, WM_OPEN_INIT_STATUS);
  return started;
}

// ---- InitStatusModel

InitStatusModel::InitStatusModel(CClientApp &app, int mode)
    : app_(app), link_(std::make_unique<CServerConnection>(app.Connection())), mode_(mode), server_(app.m_nServer),
      controller_(app.m_nController.load()) {}

InitStatusModel::~InitStatusModel() = default;

std::string InitStatusModel::Caption() const {
  char text[64];
  std::snprintf(text, sizeof text, "%s (Controller-%d)", "Initialize Status", int(controller_));
  return text;
}

// The san:: picks the free function; without it the name would find this member.
void InitStatusModel::SetInitActivity(uint8_t value) { san::SetInitActivity(app_, server_, controller_, value); }

// percent is written only when the result is Running, so callers must not use it otherwise.
InitStatusModel::Status InitStatusModel::StatusOf(uint16_t number, int *percent) {
  if (mode_ == 1) {
    int p = 0;
    // A format query that fails gives Failed; this mode has no Ended.
    if (app_.Engine().GetFormatProgress(controller_, number, p) != 0) return Status::Failed;
    *percent = std::clamp(p, 0, 100);
    return Status::Running;
  }
  if (link_->SendSimpleRequest(controller_, uint8_t(number), kInitStatus) != 0) {
    // Only the server's reply "no initialisation running" says it ended;
    // a request that got no such reply says nothing.
    const bool ended = link_->m_Buffer[proto::kKhCmd] == uint8_t(kInitStatus | 0x80) &&
                       proto::get_u16le(&link_->m_Buffer[proto::kKhStatus]) == proto::status::kInitNotRunningNew;
    return ended ? Status::Ended : Status::Failed;
  }
  const uint32_t total = proto::get_u32le(&link_->m_Buffer[kStatusTotal]);
  const uint32_t done = proto::get_u32le(&link_->m_Buffer[kStatusDone]);
  // A finished drive is reported as Ended and not as Running at 100, so running rows show 0 to 99.
  if (total == 0 || done >= total) return Status::Ended;
  *percent = InitProgressPercent(done, total);
  return Status::Running;
}

bool InitStatusModel::Open() {
  rows_.clear();
  if (link_->GetControllerInfoNew(controller_) != 0) {
    SetInitActivity(0);
    app_.ShowBox(common::texts::kConnectError, plat::BoxIcon::None);
    return false;
  }
  const int count = TheControllerDescription().ControllerLogicalDriveCount;
  int next = 0;
  for (int i = 0; i < count && next < kMostDrives; ++i) {
    if (link_->GetLogDevInfoIoctl(controller_, uint8_t(next)) != 0) break;
    const uint8_t *record = &link_->m_Buffer[kRecordAt];
    if (proto::get_u16le(record) != 0) break;
    // A number below the one asked for, or past the last drive, ends the walk.
    const int number = record[kRecordNumber];
    if (number < next || number >= kMostDrives) break;
    int percent = 0;
    // Drives that are idle or did not answer are left out, so the list holds only those running
    // now.
    if (StatusOf(uint16_t(number), &percent) == Status::Running) rows_.push_back({uint16_t(number), percent, false});
    next = number + 1;
  }
  // The count cannot exceed kMostDrives, 32, so it fits the byte.
  SetInitActivity(uint8_t(rows_.size()));
  return !rows_.empty();
}

// Ended and Failed both drop the row, but only Ended marks the drive's initialisation as finished.
// The engine's entries are touched only in mode 0, the mode whose numbers are logical drives.
bool InitStatusModel::Poll() {
  for (size_t i = 0; i < rows_.size();) {
    int percent = 0;
    const uint16_t number = rows_[i].number;
    const Status status = StatusOf(number, &percent);
    if (status == Status::Running) {
      rows_[i].percent = percent;
      if (LogicalDriveEntry *entry = mode_ == 0 ? PlannedEntryOf(app_.Engine(), number) : nullptr)
        entry->init_finished = 0;
      ++i;
      continue;
    }
    if (status == Status::Ended && mode_ == 0)
      if (LogicalDriveEntry *entry = PlannedEntryOf(app_.Engine(), number)) entry->init_finished = 1;
    // The next row moves into position i, so the index is not advanced.
    rows_.erase(rows_.begin() + long(i));
  }
  if (rows_.empty()) {
    SetInitActivity(0);
    return false;
  }
  return true;
}

// Stops are sent from the last row to the first and the rows are dropped whatever the replies. The
// result is false as in a Poll that has no rows left.
bool InitStatusModel::CancelAll() {
  {
    plat::ScopedWaitCursor wait(app_.Interaction());
    for (size_t i = rows_.size(); i-- > 0;) link_->SendSimpleRequest(controller_, uint8_t(rows_[i].number), kInitStop);
    rows_.clear();
  }
  SetInitActivity(0);
  return false;
}

} // namespace san
