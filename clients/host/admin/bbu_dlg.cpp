/*
 * Shows a battery's status and sends one chosen action at a time over the current connection.
 * Units, actions and status reads land in members, and UpdateDisplay redraws the form from them; a
 * typed threshold waits in its edit until TakeThreshold parses it. RefreshStatus changes only the
 * copy, so a redraw has to follow it. OnApply runs the command, then reads the status again and
 * redraws. OpenBbuDialog makes the first read before the dialog is run, so the opener can look at
 * the battery type first.
 */
#include "clients/host/admin/bbu_dlg.h"

#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <memory>

#include "clients/host/admin/bbu_command.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/shell/dialog_help.h"

namespace host {
namespace {

using common::BbuAction;

// The controller is given a second to act before the status is read again.
constexpr uint32_t kPauseMs = 1000;

constexpr const char *kReconditionQuestion =
    "Reconditioning the battery will degrade performance and\nincrease the potential for data loss during the "
    "process.\nDo you want to continue?";
constexpr const char *kDischargeQuestion =
    "Discharging the battery will degrade performance and\nincrease the potential for data loss.\nDo you want to "
    "continue?";

} // namespace

CBbuDlg::CBbuDlg(CClientApp &app, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint), app_(app) {
  setObjectName("CBbuDlg");
  setWindowTitle("Intelligent Battery Backup Unit");
  form_ = common::BuildBbuForm(*this);
  connect(form_.hours, &QRadioButton::clicked, this, [this] { SetHours(true); });
  connect(form_.minutes, &QRadioButton::clicked, this, [this] { SetHours(false); });
  // The radio at index i selects kBbuFormActions[i], so the form's radios and that array must keep
  // the same order.
  for (size_t i = 0; i < form_.actions.size(); ++i)
    connect(form_.actions[i], &QRadioButton::clicked, this,
            [this, a = common::kBbuFormActions[i]] { SelectAction(a); });
  connect(form_.refresh, &QPushButton::clicked, this, [this] {
    RefreshStatus();
    UpdateDisplay();
  });
  connect(form_.apply, &QPushButton::clicked, this, [this] { OnApply(); });
  connect(form_.close, &QPushButton::clicked, this, &QDialog::reject);
  form_.threshold_edit->installEventFilter(this);
  InstallDialogHelp(this, common::kBbuHelpPairs);
  UpdateDisplay();
}

bool CBbuDlg::eventFilter(QObject *watched, QEvent *event) {
  // The typed text is taken as the focus leaves, and the event still goes on, so the edit finishes
  // its own focus handling.
  if (watched == form_.threshold_edit && event->type() == QEvent::FocusOut) TakeThreshold();
  return QDialog::eventFilter(watched, event);
}

int CBbuDlg::Box(const std::string &text, plat::BoxIcon icon, plat::BoxButtons buttons) {
  return app_.ShowBox(text, icon, buttons);
}

void CBbuDlg::Failed(const char *text, int result) {
  const CServerConnection &link = app_.Link();
  Box(common::BbuFailureText(text, result, int32_t(link.m_LastFirmwareStatus), int32_t(link.m_LastServerError)),
      plat::BoxIcon::Error);
}

// Blocks the calling thread for kPauseMs under a wait cursor that ends with the scope. A clock set
// in m_Clock takes the place of the platform's default one.
void CBbuDlg::Pause() {
  plat::ScopedWaitCursor wait(app_.m_Interaction);
  (app_.m_Clock ? *app_.m_Clock : plat::DefaultClock()).SleepMs(kPauseMs);
}

bool CBbuDlg::RefreshStatus() {
  std::array<uint8_t, common::kBbuStatusSize> record{};
  CServerConnection &link = app_.Link();
  link.m_Quiet = 1; // a refusal shows in this dialog's own box
  const int result = link.GetBbuInfo(record);
  if (result != 0) {
    // A failed read drops the old values instead of leaving them on show. With status_read_ false,
    // HostBbuControlStates offers neither the threshold nor Stop; threshold_ keeps its last value.
    status_ = common::BbuStatus{};
    status_read_ = false;
    Failed("Get BBU Status command failed.", result);
    return false;
  }
  status_ = common::ParseBbuStatus(record);
  status_read_ = true;
  // A successful read replaces the entered threshold with the controller's own, so a value not yet
  // applied is lost on Refresh.
  threshold_ = status_.threshold_minutes;
  return true;
}

void CBbuDlg::UpdateDisplay() {
  common::ShowBbuForm(form_, status_, status_read_, threshold_, hours_, action_,
                      HostBbuControlStates(status_, status_read_, action_));
}

void CBbuDlg::SetHours(bool hours) {
  hours_ = hours;
  UpdateDisplay();
}

void CBbuDlg::SelectAction(BbuAction action) {
  action_ = action;
  UpdateDisplay();
}

// Only a legal value in range changes threshold_; both refusals leave the earlier one standing.
void CBbuDlg::TakeThreshold() {
  const common::ParsedThreshold parsed = common::ParseThreshold(form_.threshold_edit->text().toStdString(), hours_);
  switch (parsed.kind) {
  case common::ThresholdInput::kIllegal:
    Box(hours_ ? "Illegal threshold hours value." : "Illegal threshold minutes value.", plat::BoxIcon::Error);
    break;
  case common::ThresholdInput::kOutOfRange:
    Box("New Threshold value out of range.\nIgnoring.", plat::BoxIcon::Warning);
    break;
  case common::ThresholdInput::kValue: threshold_ = parsed.minutes; break;
  }
}

void CBbuDlg::OnApply() {
  CServerConnection &link = app_.Link();
  const std::string unit = BbuUnitWord(hours_);
  switch (action_) {
  case BbuAction::kSetThreshold: {
    if (!status_read_) break; // never from a maximum that was not read
    TakeThreshold();
    // Kept aside because RefreshStatus below overwrites threshold_, and the comparison after it
    // needs what the user entered.
    const uint16_t entered = threshold_;
    Box("Changing Low Power Alarm Threshold to " + common::FormatBbuTime(entered, hours_) + unit,
        plat::BoxIcon::Information);
    // The value sent can be lower than the one announced: 13000 entered with a maximum of 14000
    // goes out as 12000. The read after the pause then differs from entered, and the second box
    // tells the user the threshold in force.
    if (const int r = link.SetBbuAlarmThreshold(ThresholdToSend(entered, status_.maximum_minutes)); r != 0)
      Failed("Set BBU Low Power Alarm Threshold command failed.", r);
    Pause();
    if (RefreshStatus() && status_.threshold_minutes != entered)
      Box("Low Power Alarm Threshold now set to " + common::FormatBbuTime(status_.threshold_minutes, hours_) + unit,
          plat::BoxIcon::Information);
    break;
  }
  case BbuAction::kRecondition:
    // Cancel skips both the command and the pause, but still falls through to the common ending
    // below the switch.
    if (Box(kReconditionQuestion, plat::BoxIcon::Error, plat::BoxButtons::OkCancel) == plat::IDOK) {
      if (const int r = link.StartBbuRecondition(); r != 0) Failed("Start BBU Recondition command failed.", r);
      Pause();
    }
    break;
  case BbuAction::kDischarge:
    if (Box(kDischargeQuestion, plat::BoxIcon::Error, plat::BoxButtons::OkCancel) == plat::IDOK) {
      if (const int r = link.StartBbuDischarge(); r != 0) Failed("Start BBU Discharge command failed.", r);
      Pause();
    }
    break;
  case BbuAction::kFastCharge:
    if (const int r = link.StartBbuFastCharge(); r != 0) Failed("Start BBU Fast Charge command failed.", r);
    Pause();
    break;
  case BbuAction::kStop:
    if (const int r = link.StopBbuOperation(); r != 0) Failed("Stop BBU Active Action command failed.", r);
    Pause();
    break;
  case BbuAction::kNone: break;
  }
  // Reached by refused, cancelled and failed actions too. Clearing the action before the redraw
  // turns Apply off until another one is selected.
  action_ = BbuAction::kNone;
  RefreshStatus();
  UpdateDisplay();
}

BbuWindow OpenBbuDialog(CClientApp &app, QWidget *parent) {
  // The dialog lives as long as the opener's answer; a parent that goes
  // first takes it along, which the guard sees.
  QPointer<CBbuDlg> guard = new CBbuDlg(app, parent);
  // The deleter runs when the last copy of window.run is gone. If the parent has already destroyed
  // the dialog, data() is null and the first delete does nothing, so the dialog is not deleted
  // twice.
  auto dialog = std::shared_ptr<QPointer<CBbuDlg>>(new QPointer<CBbuDlg>(guard), [](QPointer<CBbuDlg> *p) {
    delete p->data();
    delete p;
  });
  guard->RefreshStatus();
  guard->UpdateDisplay();
  BbuWindow window;
  window.status = guard->Status().type;
  // app is held by reference and must outlive the window; the dialog is shared, so run can be
  // called while any copy of it exists.
  window.run = [&app, dialog] {
    if (!*dialog) return;
    if (app.m_Interaction) app.m_Interaction->RunDialog(**dialog);
    else (*dialog)->exec();
  };
  return window;
}

} // namespace host
