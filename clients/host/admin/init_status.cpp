/*
 * Tracks which logical drives of one controller are still initialising and keeps a row with a
 * percentage for each. Open walks the controller's drives and builds the rows, Tick reads each row
 * again and drops those that no longer run, and Cancel sends stop requests and then polls through
 * Tick if rows remain. The mode picks which of two progress readers is used. Requests share the
 * reply buffer of one link, so a value needed later is copied out before the next request. While
 * busy_ is set, Tick and Cancel return without touching the rows.
 */
#include "clients/host/admin/init_status.h"

#include <algorithm>
#include <cstdio>

#include "clients/host/engine/config_engine.h"
#include "clients/host/link/last_error_text.h"
#include "clients/host/link/maintenance_replies.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/shell/ui_text.h"
#include "clients/host/shell/view_seams.h"
#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"
#include "protocol/kivs_passthru.h"
#include "protocol/kivs_status.h"

namespace host {
namespace {
using proto::get_u32le;
constexpr int kForegroundCaption = 3000, kBackgroundCaption = 3001;
// The controller information reply: its logical-drive count.
constexpr size_t kInfoLogicalDrives = 26;
// qrc_logdev_stat_s (GetLogDevInfoIoctl, at buffer byte 32): status word, drive number.
constexpr size_t kLdStatus = 0, kLdNumber = 9;
// The logical-device record (VQRCIOCTL_GETLOGDEVINFOVALID): operation
// flags, size in blocks and the background initialisation's position.
constexpr size_t kValidFlags = 9, kValidSize = 40, kValidBackgroundDone = 160;
constexpr uint8_t kBackgroundInitRunning = 0x04;
// More rows than this make a new-interface cancel take longer.
constexpr size_t kQuickCancelRows = 5;
} // namespace

// Server and controller are taken once, so a later change of the application's selection does not
// redirect the polls or the activity updates of this model.
InitStatusModel::InitStatusModel(CClientApp &app, int mode)
    : app_(app), link_(std::make_unique<CServerConnection>(app.Link())), mode_(mode), server_(app.m_CurrentServer),
      controller_(app.m_CurrentController) {}

// Defined here and not in the header, because the unique_ptr needs the complete CServerConnection
// to delete it and the header only declares that class.
InitStatusModel::~InitStatusModel() = default;

std::string InitStatusModel::Caption() const {
  const std::string format = LoadHostString(mode_ == kInitBackground ? kBackgroundCaption : kForegroundCaption);
  char caption[128];
  // The loaded string serves as the format, so it may consume no more than the one int passed. A
  // caption over 127 characters is cut.
  std::snprintf(caption, sizeof caption, format.c_str(), int(controller_));
  return caption;
}

void InitStatusModel::SetInitActivity(uint8_t value) {
  if (app_.m_GlobalStatus) app_.m_GlobalStatus->SetControllerInitActivity(server_, controller_, value);
}

// The view and its engine are looked up on each call. With no view, no engine or a drive beyond
// the engine's table the mark is dropped silently.
void InitStatusModel::MarkInitialized(uint16_t drive, bool initialized) {
  ControllerViewApi *view = app_.ControllerView();
  ConfigEngine *engine = view ? view->Workspace().engine : nullptr;
  if (engine && drive < engine->initialized.size()) engine->initialized[drive] = initialized ? 1 : 0;
}

// Tells a finished drive from an unreadable one: Tick marks a drive as initialised only on Ended,
// so a failed request or an incomplete reply must come back as Lost. The drive number fits the
// request's byte because Open takes it from a one-byte field.
InitStatusModel::Progress InitStatusModel::ForegroundProgress(uint16_t drive) {
  if (link_->SendSimpleRequest(controller_, uint8_t(drive), proto::KIVS_SYSDEV_INITSTATUS) != 0) {
    // Only "no initialisation runs" says it ended; any other failure
    // says nothing about the drive.
    if (RepliedWithStatus(*link_, proto::KIVS_SYSDEV_INITSTATUS, proto::status::kInitNotRunningNew))
      return {Progress::Ended, 100};
    return {Progress::Lost, 100};
  }
  const InitStatusReply reply = DecodeInitStatusReply(link_->m_Buffer);
  if (!reply.complete) return {Progress::Lost, 100};
  const int percent = InitPercent(reply.done, reply.total);
  return {percent >= 100 ? Progress::Ended : Progress::Running, percent};
}

// Unlike the foreground reader this one never returns Lost: a missing view, a refused check or a
// failed read counts as Ended, and the row simply goes.
InitStatusModel::Progress InitStatusModel::BackgroundProgress(uint16_t drive) {
  ControllerViewApi *view = app_.ControllerView();
  if (!view || !view->CanCheckConsistency(drive, true)) return {Progress::Ended, 100};
  if (link_->GetLogDevInfoValid(controller_, drive) != 0) return {Progress::Ended, 100};
  const uint8_t *record = &link_->m_Buffer[proto::kNcmdData];
  // The position counts only while the firmware says it initialises.
  if (!(record[kValidFlags] & kBackgroundInitRunning)) return {Progress::Ended, 100};
  const int percent = InitPercent(get_u32le(record + kValidBackgroundDone), get_u32le(record + kValidSize));
  return {percent >= 100 ? Progress::Ended : Progress::Running, percent};
}

InitStatusModel::Progress InitStatusModel::ProgressOf(uint16_t drive) {
  return mode_ == kInitBackground ? BackgroundProgress(drive) : ForegroundProgress(drive);
}

bool InitStatusModel::Open() {
  rows_.clear();
  busy_ = true;
  if (link_->GetControllerInfoNew(controller_) != 0) {
    SetInitActivity(0);
    busy_ = false;
    app_.ShowBox(LastErrorText(*link_), plat::BoxIcon::Error);
    return false;
  }
  // Copied before the loop, since the requests below overwrite the buffer it is read from.
  const int count = link_->m_Buffer[kInfoLogicalDrives];
  // The next drive number to ask for. The reply names the drive it describes, which may be a
  // higher one: if asking for 1 returns drive 2, the walk goes on at 3.
  int next = 0;
  for (int i = 0; i < count && rows_.size() < kMostInitRows; ++i) {
    if (link_->GetLogDevInfoIoctl(controller_, uint8_t(next)) != 0) break;
    const uint8_t *record = &link_->m_Buffer[proto::kRioRecord];
    if (get_u32le(record + kLdStatus) != 0) break;
    const int drive = record[kLdNumber];
    // Stops a walk that would otherwise repeat drives. After drive 255, next is 256, the request
    // byte wraps to 0, and any number in the reply is below 256, so the loop ends here.
    if (drive < next) break; // the walk only goes up
    const Progress p = ProgressOf(uint16_t(drive));
    if (p.kind == Progress::Running) rows_.push_back({uint16_t(drive), p.percent, false});
    next = drive + 1;
  }
  busy_ = false;
  // The row limit of 32 keeps this count within the byte.
  if (mode_ == kInitForeground) SetInitActivity(uint8_t(rows_.size()));
  return !rows_.empty();
}

InitStatusModel::Poll InitStatusModel::Tick() {
  if (busy_) return Poll::Skipped;
  busy_ = true;
  // Drives whose progress could not be read still initialise as far as
  // anyone knows: they stay counted in the activity entry.
  int unknown = 0;
  // Backwards, so that erasing row i shifts only rows already visited.
  for (size_t i = rows_.size(); i-- > 0;) {
    const uint16_t drive = rows_[i].drive;
    const Progress p = ProgressOf(drive);
    if (p.kind == Progress::Running) {
      if (mode_ == kInitForeground) MarkInitialized(drive, false);
      rows_[i].percent = p.percent;
      continue;
    }
    if (mode_ == kInitForeground) {
      if (p.kind == Progress::Ended) MarkInitialized(drive, true);
      else ++unknown;
    }
    rows_.erase(rows_.begin() + std::ptrdiff_t(i));
  }
  busy_ = false;
  if (!rows_.empty()) return Poll::Rows;
  // Reached only when this pass removed the last rows. If the last two go together, one Ended and
  // one Lost, the entry is set to 1; if both ended, it is set to 0.
  SetInitActivity(uint8_t(unknown));
  return Poll::Empty;
}

void InitStatusModel::Select(size_t row, bool selected) {
  if (row < rows_.size()) rows_[row].selected = selected;
}

void InitStatusModel::SelectAll(bool selected) {
  for (Row &row : rows_) row.selected = selected;
}

InitStatusModel::Buttons InitStatusModel::ButtonsShown() const {
  Buttons b;
  if (mode_ == kInitBackground) {
    b.shown = false;
    return b;
  }
  // With three rows and one selected, both Select All and Clear All are offered; with no rows
  // neither is, as 0 < 0 is false.
  const size_t chosen = size_t(std::count_if(rows_.begin(), rows_.end(), [](const Row &r) { return r.selected; }));
  b.select_all = chosen < rows_.size();
  b.clear_all = chosen > 0;
  b.cancel = chosen > 0 && app_.m_Administrator != 0;
  return b;
}

std::string InitStatusModel::CancelQuestion(size_t selected, bool new_interface) {
  std::string text = "Initialization is required for data integrity reasons.\nYou are about to cancel "
                     "initialization on the selected drive(s).";
  // Five selected drives still get the short text, six get the extra sentence, and the old
  // interface never does.
  if (new_interface && selected > kQuickCancelRows) text += "Cancellation may take little longer.";
  return text + "\n\nDo you want to proceed?";
}

InitStatusModel::Poll InitStatusModel::Cancel() {
  const size_t chosen = size_t(std::count_if(rows_.begin(), rows_.end(), [](const Row &r) { return r.selected; }));
  if (busy_ || chosen == 0 || !app_.m_Interaction) return Poll::Skipped;
  plat::BoxRequest question;
  question.text = CancelQuestion(chosen, link_->m_NewInterface != 0);
  question.caption = kCancelInitCaption;
  question.buttons = plat::BoxButtons::YesNo;
  question.icon = plat::BoxIcon::Warning;
  question.default_button = 1;
  // Set before the question is shown, so a timer poll arriving while the box is open is skipped
  // and cannot remove rows under it. Each way out from here has to clear it again.
  busy_ = true;
  if (app_.m_Interaction->ShowBox(question) != plat::IDYES) {
    busy_ = false;
    return Poll::Skipped;
  }
  {
    // The block limits the wait cursor to the stop requests; the closing poll runs after it.
    plat::ScopedWaitCursor wait(app_.m_Interaction);
    for (size_t i = rows_.size(); i-- > 0;) {
      if (!rows_[i].selected) continue;
      // A refused stop leaves the drive initialising: its row stays.
      if (link_->SendSimpleRequest(controller_, uint8_t(rows_[i].drive), proto::KIVS_SYSDEV_INITSTOP) == 0)
        rows_.erase(rows_.begin() + std::ptrdiff_t(i));
    }
  }
  // Must be cleared before the Tick below, which would otherwise return Skipped without polling.
  busy_ = false;
  if (rows_.empty()) {
    SetInitActivity(0);
    return Poll::Empty;
  }
  return Tick();
}

} // namespace host
