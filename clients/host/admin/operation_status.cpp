/*
 * Follows a long operation on one controller and lets the user cancel it. The operation's state is
 * the activity value in the application's global status: Open takes the title from it, Tick renews
 * it from the controller's reply, and Cancel and Close mark it ended or hidden. Tick and Cancel
 * share the connection, and busy_ keeps one from starting while the other is under way.
 */
#include "clients/host/admin/operation_status.h"

#include <cstdio>

#include "clients/host/link/maintenance_replies.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/shell/ui_text.h"
#include "protocol/kivs_hdr.h"
#include "protocol/kivs_status.h"

namespace host {
namespace {
constexpr uint8_t kRebuildShown = common::kLongOpRebuild + common::kLongOpShownOffset;
constexpr uint8_t kCheckShown = common::kLongOpConsistencyCheck + common::kLongOpShownOffset;
// Open tests the range from the rebuild value to this one, so the check's value must stay between
// the two.
constexpr uint8_t kExpansionShown = common::kLongOpOther + common::kLongOpShownOffset;
constexpr uint8_t kLogicalDriveRows = 32;
constexpr int kCancelRebuildText = 3020, kCancelCheckText = 3021, kCancelFailedText = 3032;
} // namespace

// Server, controller, channel and target are taken once, so a later change of the application's
// selection does not redirect a poll or a cancel.
OperationStatusModel::OperationStatusModel(CClientApp &app)
    : app_(app), link_(std::make_unique<CServerConnection>(app.Link())), server_(app.m_CurrentServer),
      controller_(app.m_CurrentController), channel_(uint8_t(app.m_CurrentChannel)),
      target_(uint8_t(app.m_CurrentTarget)) {}

// Defined here, where CServerConnection is a complete type, as the unique_ptr needs to delete it.
OperationStatusModel::~OperationStatusModel() = default;

uint8_t OperationStatusModel::Activity() const {
  // Without a global status the activity reads as 0, so Open sets no title and Cancel returns
  // false.
  if (!app_.m_GlobalStatus) return 0;
  return app_.m_GlobalStatus->GetControllerActivity(server_, controller_).longOperation;
}

void OperationStatusModel::SetActivity(uint8_t value) {
  if (app_.m_GlobalStatus) app_.m_GlobalStatus->SetControllerActivity(server_, controller_, value);
}

void OperationStatusModel::ShowTitle(const char *title) {
  view_.title = title;
  char caption[128];
  std::snprintf(caption, sizeof caption, "%s (Controller-%d)", title, int(controller_));
  view_.caption = caption;
}

void OperationStatusModel::Open() {
  view_.cancel_enabled = app_.m_Administrator != 0;
  const uint8_t activity = Activity();
  const uint8_t shown = ShownActivity(activity);
  if (shown < kRebuildShown || shown > kExpansionShown) return;
  ShowTitle(LongOpTitle(shown == kRebuildShown ? 1 : shown == kCheckShown ? 3 : 4));
  // Cancel has a branch for the rebuild and the check only, so the button is hidden for an
  // expansion.
  view_.cancel_hidden = shown == kExpansionShown;
  SetActivity(shown);
}

OperationStatusModel::Poll OperationStatusModel::Tick() {
  if (busy_) return Poll::Skipped;
  view_.cancel_enabled = app_.m_Administrator != 0;
  busy_ = true;
  const int result = link_->GetRebuildStatus(controller_, last_drive_);
  busy_ = false;
  if (result != 0) {
    // Only the server's "no such operation" ends the operation; a lost
    // connection says nothing about it.
    if (RepliedWithStatus(*link_, proto::KIVS_GET_REBUILD_STATUS, proto::status::kNoOperationActive)) {
      SetActivity(0);
      return Poll::Ended;
    }
    Close();
    return Poll::Lost;
  }
  const LongOpReply reply = DecodeLongOpReply(link_->m_Buffer);
  // The number is kept for later requests and must be below 32: 31 stays, 40 becomes 0. The text
  // below still shows the number as it came.
  last_drive_ = reply.drive < kLogicalDriveRows ? reply.drive : 0;
  char text[64];
  std::snprintf(text, sizeof text, "%s : %d", "Current Logical Drive", int(reply.drive));
  view_.drive_text = text;
  view_.percent = LongOpPercent(reply.size, reply.remaining);
  view_.progress_text = LongOpProgressText(view_.percent, reply.operation);
  // An operation without a shown activity leaves the title and the stored activity as they were.
  if (const uint8_t shown = LongOpShownActivity(reply.operation)) {
    ShowTitle(LongOpTitle(reply.operation));
    view_.cancel_hidden = shown == kExpansionShown;
    SetActivity(shown);
  }
  return Poll::Running;
}

// True means the user confirmed, even if the controller then refused; false means there was
// nothing to cancel or the user declined.
bool OperationStatusModel::Cancel() {
  const uint8_t asked = Activity();
  plat::BoxRequest question;
  if (asked == kRebuildShown) {
    question.caption = "Cancel Rebuild";
    question.text = LoadProceedQuestion(kCancelRebuildText);
  } else if (asked == kCheckShown) {
    question.caption = "Cancel Consistency Check";
    question.text = LoadProceedQuestion(kCancelCheckText);
  } else {
    return false;
  }
  question.buttons = plat::BoxButtons::YesNo;
  question.default_button = 1;
  if (busy_ || !app_.m_Interaction) return false;
  // Set before the box opens, because ticks that arrive while it waits must be skipped.
  busy_ = true;
  const int answer = app_.m_Interaction->ShowBox(question);
  if (answer != plat::IDYES) {
    busy_ = false;
    return false;
  }
  // Read again because the operation may have ended while the question was open; then no command
  // is sent.
  const uint8_t running = Activity();
  bool cancelled = false;
  if (running == kRebuildShown) {
    // Both tests are needed: the request must go through and the controller's reply must report no
    // error.
    cancelled = link_->CancelRebuild(controller_, channel_, target_) == 0 &&
                RepliedClean(*link_, proto::KIVS_CANCEL_REBUILD);
  } else if (running == kCheckShown) {
    // The drive the last reply named is the one whose check runs.
    cancelled = link_->CancelConsistencyCheck(controller_, last_drive_) == 0 &&
                RepliedClean(*link_, proto::KIVS_CANCEL_CONSISTENCY_CHECK);
  } else {
    busy_ = false;
    return true;
  }
  if (cancelled) {
    SetActivity(0);
  } else {
    // The operation goes on in the background: without its dialog now.
    SetActivity(HiddenActivity(running));
    app_.ShowBox(LoadHostString(kCancelFailedText), plat::BoxIcon::Information);
  }
  busy_ = false;
  return true;
}

// Changes the stored activity only; the operation itself goes on.
void OperationStatusModel::Close() { SetActivity(HiddenActivity(Activity())); }

} // namespace host
