/*
 * Two models turn a controller's raw reply bytes into texts, percentages and button states. The
 * list copies the counters and the drive map out of the controller information, then asks the
 * listed drives for their progress; both replies land in the same link buffer, so that order
 * matters. The follower polls one operation on its own copy of the connection and keeps a mark for
 * it in the controller's activity entry. There 4 to 6 mean that a follower shows the operation,
 * and Close turns them back to 1 to 3.
 */
#include "clients/san/admin/operation_status_model.h"

#include <algorithm>
#include <cstdio>

#include "clients/san/admin/admin_support.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/shell/client_app.h"
#include "protocol/bytes.h"

namespace san {
namespace {

// Pass-through data follow the 156-byte frame.
constexpr size_t kData = 156;
// Controller information: the five running-operation counters (background
// init, foreground init, check, rebuild, expansion) and the drive map.
constexpr std::array<size_t, 5> kCounterOffsets{400, 402, 406, 408, 410};
// Runs parallel to kCounterOffsets and to counters_; Refresh also counts on the expansion being at
// index 4.
constexpr std::array<int, 5> kCounterKinds{kOpBackgroundInit, kOpForegroundInit, kOpCheck, kOpRebuild, kOpExpand};
constexpr size_t kDriveMap = 480;
// Logical-drive information: the size and, per kind, blocks done and status.
constexpr size_t kDriveSize = 40;
struct KindPlace {
  int kind;
  size_t done, status;
  const char *action;
};
constexpr std::array<KindPlace, 5> kPlaces{{{kOpBackgroundInit, 160, 200, "Background Init"},
                                            {kOpForegroundInit, 168, 202, "Initialize"},
                                            {kOpCheck, 144, 206, "Consistency Check"},
                                            {kOpRebuild, 152, 208, "Rebuild"},
                                            {kOpExpand, 176, 210, "Expand"}}};
const KindPlace *PlaceOf(int kind) {
  for (const KindPlace &p : kPlaces)
    if (p.kind == kind) return &p;
  return nullptr;
}
constexpr const char *kCompleted = "Completed successfully";

// The status request's reply: header byte 11 the drive; size, remaining
// and operation behind the header.
constexpr size_t kReplyDrive = 11, kReplySize = 16, kReplyRemaining = 20, kReplyOperation = 24;

} // namespace

// Codes 1 and 2 read differently for a foreground init, 3 and 4 for a rebuild: 3 is "Bad Blocks
// found" there but "Logical Drive is inconsistent" for a check.
std::string LongOpStatusText(int kind, uint16_t code) {
  switch (code) {
  case 1: return kind == kOpForegroundInit ? "Irrecoverable data errors" : "BG Init has failed";
  case 2: return kind == kOpForegroundInit ? "Logical Drive not ready" : "Failed due to drive failure";
  case 3: return kind == kOpRebuild ? "Bad Blocks found" : "Logical Drive is inconsistent";
  case 4: return kind == kOpRebuild ? "The new disk drive failed" : "Migration phase";
  case 5: return "Initialization phase";
  case 16:
  case 0x100: return kCompleted;
  case 21:
  case 0x105: return "Not in progress";
  case 0x102: return "BG Init is paused";
  case 0x107: return "Terminated by command";
  default: return "In progress...";
  }
}

double ProgressPercent(uint64_t done, uint64_t size) {
  if (size == 0) return 0;
  return std::min(100.0, double(done) * 100.0 / double(size));
}

// A size of 1000 with 250 remaining gives 75 and the caption " 75% Completed". The fraction is
// cut, so 100 appears only when nothing remains.
FollowProgress FollowProgressOf(uint32_t size, uint32_t remaining, uint8_t operation) {
  FollowProgress out;
  // Remaining above the size (a controller's odd answer) counts as nothing done.
  out.percent = int(ProgressPercent(remaining < size ? size - remaining : 0, size));
  char caption[16];
  std::snprintf(caption, sizeof caption, "%3d%% ", out.percent);
  out.caption = std::string(caption) + (operation == 4   ? "Data migration completed"
                                        : operation == 5 ? "Initialization completed"
                                                         : "Completed");
  return out;
}

// ---- LongOpListModel

LongOpListModel::LongOpListModel(CServerConnection &link, uint8_t controller, uint8_t channel, uint8_t target)
    : link_(link), controller_(controller), channel_(channel), target_(target) {}

int LongOpListModel::Start() {
  counters_.fill(0);
  kinds_ = 0;
  current_.clear();
  snapshot_.clear();
  snapshot_taken_ = list_changed_ = false;
  ticks_ = page_ = cancel_bg_drive_ = 0;
  rows_.fill(Row{});
  cancel_long_enabled = cancel_bg_enabled = prev_enabled = false;
  cancel_long_text = "Cancel Long Op";
  return Refresh();
}

// kinds_ only gathers bits until the next Start: an operation whose counter is back at 0 is still
// read, so its row can show the final status. Idle therefore looks at the counters. A failed read
// leaves read_ false, which keeps Idle false.
int LongOpListModel::Refresh() {
  read_ = false;
  if (const int r = link_.GetCurrentControllerInfo(); r != 0) return r;
  read_ = true;
  const uint8_t *info = link_.m_Buffer.data() + kData;
  for (size_t i = 0; i < counters_.size(); ++i) {
    counters_[i] = proto::get_u16le(info + kCounterOffsets[i]);
    if (counters_[i]) kinds_ |= kCounterKinds[i];
  }
  // The map is read before the drives are asked, since ReadProgress reuses the buffer that info
  // points into. Drives count from each byte's high bit: drive 10 is bit 0x20 of byte 481.
  current_.clear();
  for (int drive = 0; drive < 32; ++drive)
    if (info[kDriveMap + size_t(drive / 8)] & (0x80 >> (drive % 8))) current_.push_back(uint8_t(drive));
  const bool expanding = counters_[4] != 0;
  // Rows belong to places in the snapshot, so it is held still between refreshes to keep a drive
  // on its row; during an expansion it follows the map each time.
  if (!snapshot_taken_ || expanding) {
    snapshot_ = current_;
    snapshot_taken_ = true;
    if (snapshot_.size() <= size_t(kRowsPerPage)) next_enabled = prev_enabled = false;
    else if (page_ == 0) next_enabled = true;
  }
  if (!expanding)
    for (size_t i = 0; i < current_.size(); ++i)
      if (i >= snapshot_.size() || snapshot_[i] != current_[i]) list_changed_ = true;
  for (size_t i = 0; i < snapshot_.size() && i < kMaxRows; ++i) {
    const int drive = snapshot_[i];
    if (kinds_ & kOpBackgroundInit) {
      rows_[i].action = "Background Init";
      rows_[i].drive = drive;
      cancel_bg_drive_ = drive;
      ReadProgress(kOpBackgroundInit, drive, i);
      UpdateCancelButtons(kOpBackgroundInit);
    }
    // The first kind seen in this order takes the row, replacing a background init written just
    // above. CancelLongOp tests its kinds in the same order.
    for (int kind : {kOpRebuild, kOpForegroundInit, kOpCheck, kOpExpand}) {
      if (!(kinds_ & kind)) continue;
      rows_[i].action = PlaceOf(kind)->action;
      rows_[i].drive = drive;
      ReadProgress(kind, drive, i);
      UpdateCancelButtons(kind);
      break;
    }
  }
  return 0;
}

// Until a first read succeeds, read stays false and Shown gives only the action. A later failure
// keeps the last good figures.
void LongOpListModel::ReadProgress(int kind, int drive, size_t row) {
  if (link_.GetLogDevInfoValid(controller_, uint8_t(drive)) != 0) return; // the row keeps its values
  const uint8_t *d = link_.m_Buffer.data() + kData;
  const KindPlace &place = *PlaceOf(kind);
  rows_[row].percent = ProgressPercent(proto::get_u32le(d + place.done), proto::get_u32le(d + kDriveSize));
  rows_[row].state = LongOpStatusText(kind, proto::get_u16le(d + place.status));
  rows_[row].read = true;
}

// With drives in the map, a background init changes only its own button. An expansion names the
// other button but disables it, in step with CancelLongOp, which has no request for one.
void LongOpListModel::UpdateCancelButtons(int kind) {
  cancel_bg_enabled = (kinds_ & kOpBackgroundInit) != 0;
  if (current_.empty()) {
    cancel_long_enabled = false;
    return;
  }
  switch (kind) {
  case kOpForegroundInit: cancel_long_text = "Cancel FG Init", cancel_long_enabled = true; break;
  case kOpCheck: cancel_long_text = "Cancel Check", cancel_long_enabled = true; break;
  case kOpRebuild: cancel_long_text = "Cancel Rebuild", cancel_long_enabled = true; break;
  case kOpExpand: cancel_long_text = "Cancel Expand", cancel_long_enabled = false; break;
  default: break;
  }
}

int LongOpListModel::Tick() {
  // ticks_ moves only while a change is pending: the next tick makes it 1, the one after 2, and
  // the Refresh below then takes the new snapshot.
  if (list_changed_ && ++ticks_ >= 2) {
    snapshot_taken_ = false;
    list_changed_ = false;
    ticks_ = 0;
  }
  return Refresh();
}

// The disabled Next button is what bounds the page. With 20 drives, page 1 leaves it on (20 > 16)
// and page 2 turns it off (20 is not above 24).
void LongOpListModel::NextPage() {
  ++page_;
  next_enabled = snapshot_.size() > size_t(page_ + 1) * kRowsPerPage;
  prev_enabled = true;
  Refresh();
}

void LongOpListModel::PrevPage() {
  if (page_ > 0) --page_;
  next_enabled = snapshot_.size() > size_t(page_) * kRowsPerPage;
  prev_enabled = page_ != 0;
  Refresh();
}

// A rebuild is aimed by channel and target, a check by target alone, a foreground init at the
// first drive of the map. With -3 nothing was sent.
int LongOpListModel::CancelLongOp() {
  if (kinds_ & kOpRebuild) return link_.CancelRebuild(controller_, channel_, target_);
  if (kinds_ & kOpForegroundInit) {
    if (current_.empty()) return -3;
    return link_.SendSimpleRequest(controller_, current_.front(), 38); // KIVS_SYSDEV_INITSTOP
  }
  if (kinds_ & kOpCheck) return link_.CancelConsistencyCheck(controller_, target_);
  return -3;
}

int LongOpListModel::CancelBackgroundInit() { return link_.MakeConsistentDataStop(uint8_t(cancel_bg_drive_)); }

// Row 2 of page 1 is index 10. A completed operation shows 100 whatever its block count says;
// otherwise the fraction is cut, 99.9 to 99.
LongOpListModel::ShownRow LongOpListModel::Shown(int row_on_page) const {
  ShownRow out;
  const size_t index = size_t(page_ * kRowsPerPage + row_on_page);
  if (index >= snapshot_.size() || index >= kMaxRows) return out;
  const Row &row = rows_[index];
  out.action = row.action;
  if (row.read) {
    char text[64];
    std::snprintf(text, sizeof text, "%d - %s", row.drive, row.state.c_str());
    out.drive_state = text;
    // Whole percent, cut as the bar is.
    const int percent = row.state == kCompleted ? 100 : int(row.percent);
    std::snprintf(text, sizeof text, "%d%%", percent);
    out.percent = text;
    out.bar_shown = true;
    out.bar = percent;
  }
  return out;
}

// ---- RebuildPollModel

RebuildPollModel::RebuildPollModel(CClientApp &app)
    : app_(app), link_(std::make_unique<CServerConnection>(app.Connection())), server_(app.m_nServer),
      controller_(app.m_nController.load()), channel_(uint8_t(app.m_nChannel)), target_(uint8_t(app.m_nTarget)) {}

// Defined here because the header only declares CServerConnection, and unique_ptr needs the whole
// type to delete it.
RebuildPollModel::~RebuildPollModel() = default;

uint8_t RebuildPollModel::Activity() const { return ActivityOf(app_, server_, controller_).longOperation; }
void RebuildPollModel::SetActivity(uint8_t value) { SetLongOpActivity(app_, server_, controller_, value); }

void RebuildPollModel::SetTitle(const char *title) {
  char text[160];
  std::snprintf(text, sizeof text, "%s (Controller-%d)", title, controller_);
  view_.title = text;
}

// Moves a mark of 1, 2 or 3 to 4, 5 or 6. With a mark outside 1 to 6 the title stays empty until
// Tick learns the operation.
void RebuildPollModel::Open() {
  link_->GetRebuildStatus(controller_, 0);
  switch (Activity()) {
  case 1:
  case 4: SetTitle("Rebuild Status"), SetActivity(4); break;
  case 2:
  case 5: SetTitle("Consistency Check Status"), SetActivity(5); break;
  case 3:
  case 6:
    SetTitle("Expand Capacity/Online RAID Expansion Status");
    view_.cancel_hidden = true;
    SetActivity(6);
    break;
  default: break;
  }
}

// The drive named in a reply goes into the next request. A known operation rewrites title and mark
// at each poll, so both follow what the controller reports.
bool RebuildPollModel::Tick() {
  if (link_->GetRebuildStatus(controller_, last_drive_) != 0) {
    SetActivity(0);
    return false;
  }
  // These offsets count from the start of the buffer, header included, not from kData.
  const uint8_t *m = link_->m_Buffer.data();
  last_drive_ = m[kReplyDrive];
  view_.drive_text = "Current Logical Drive : " + std::to_string(last_drive_);
  const uint8_t operation = m[kReplyOperation];
  const FollowProgress progress =
      FollowProgressOf(proto::get_u32le(m + kReplySize), proto::get_u32le(m + kReplyRemaining), operation);
  view_.percent = progress.percent;
  view_.group_caption = progress.caption;
  switch (operation) {
  case 1:
  case 2: SetTitle("Rebuild Status"), SetActivity(4); break;
  case 3: SetTitle("Consistency Check Status"), SetActivity(5); break;
  case 4:
  case 5:
    SetTitle("Expand Capacity/Online RAID Expansion Status");
    view_.cancel_hidden = true;
    SetActivity(6);
    break;
  default: break;
  }
  return true;
}

// Asks and sends only for a mark of 4 or 5; with another mark it returns true at once. The mark is
// cleared only when the controller took the request.
bool RebuildPollModel::Cancel() {
  const uint8_t activity = Activity();
  std::string caption, what;
  if (activity == 4) caption = "Cancel Rebuild", what = "Rebuild will be cancelled";
  else if (activity == 5) caption = "Cancel Consistency Check", what = "Consistency check will be cancelled";
  if (!caption.empty()) {
    if (CaptionedBox(app_, what + ".\n\n" + "Do you want to proceed?", caption, plat::BoxIcon::Question,
                     plat::BoxButtons::YesNo, 1) == plat::IDNO)
      return false;
    const int r = activity == 4 ? link_->CancelRebuild(controller_, channel_, target_)
                                : link_->CancelConsistencyCheck(controller_, target_);
    if (r != 0)
      CaptionedBox(app_,
                   "Failed to cancel a rebuild or consistency check. Process will continue in the background.",
                   "", plat::BoxIcon::Information);
    else SetActivity(0);
  }
  return true;
}

// A mark outside 4 to 6, such as the 0 after a failed poll, is left alone.
void RebuildPollModel::Close() {
  const uint8_t activity = Activity();
  if (activity >= 4 && activity <= 6) SetActivity(uint8_t(activity - 3));
}

} // namespace san
