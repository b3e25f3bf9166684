/*
 * Runs the battery dialog around a stored copy of the controller's status. RefreshStatus reads a
 * record over the connection into that copy, UpdateDisplay paints the form from it, and the button
 * handlers change one field and repaint. OnApply sends the chosen command, pauses and reads again,
 * so the form shows what the controller reports and not what was asked for. The threshold is kept
 * in minutes whichever unit is shown.
 */
#include "clients/san/shell/bbu_dlg.h"

#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "clients/common/shell/context_help.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/shell/main_frame.h"

namespace san {
namespace {

// The controller is given a second to act before the status is read again.
constexpr uint32_t kPauseMs = 1000;

} // namespace

CBbuDlg::CBbuDlg(QWidget *parent) : QDialog(parent) {
  setObjectName("CBbuDlg");
  setWindowTitle("Intelligent Battery Backup Unit");
  form_ = common::BuildBbuForm(*this);
  connect(form_.hours, &QRadioButton::clicked, this, [this] { SetHours(true); });
  connect(form_.minutes, &QRadioButton::clicked, this, [this] { SetHours(false); });
  // Buttons and kBbuFormActions are paired by index, and each lambda keeps its own copy of the
  // action because i has moved on by the time of a click.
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
  new common::ContextHelp(this, common::kBbuHelpPairs, [](const plat::HelpRequest &r) { return App().DoWinHelp(r); });
  UpdateDisplay();
}

bool CBbuDlg::eventFilter(QObject *watched, QEvent *event) {
  if (watched == form_.threshold_edit && event->type() == QEvent::FocusOut) TakeThreshold();
  // The focus event is only observed: it is passed on, so the edit still does its own focus
  // handling.
  return QDialog::eventFilter(watched, event);
}

void CBbuDlg::Box(const std::string &text, int icon) { App().ShowBox(text, plat::BoxIcon(icon)); }

void CBbuDlg::Failed(const char *text, int result) {
  const CServerConnection &link = App().Connection();
  Box(BbuFailureText(text, result, link.m_FirmwareStatus, link.m_LastServerError), int(plat::BoxIcon::Error));
}

void CBbuDlg::Pause() {
  CClientApp &app = App();
  plat::ScopedWaitCursor wait(app.Interaction());
  app.Clock().SleepMs(kPauseMs);
}

bool CBbuDlg::RefreshStatus() {
  std::array<uint8_t, kBbuStatusSize> record{};
  CServerConnection &link = App().Connection();
  link.m_QuietFirmwareError = 1; // the refusal shows in this dialog's own box
  const int result = link.GetBbuInfo(record);
  if (result != 0) {
    // A failed read drops the old status but leaves threshold_ alone; status_read_ is what tells a
    // cleared status from a real one.
    status_ = BbuStatus{};
    status_read_ = false;
    Failed("Get BBU Status command failed.", result);
    return false;
  }
  status_ = ParseBbuStatus(record);
  status_read_ = true;
  // This overwrites a typed value that was not applied yet, so a caller that still needs it must
  // copy it first.
  threshold_ = status_.threshold_minutes;
  return true;
}

void CBbuDlg::UpdateDisplay() {
  common::ShowBbuForm(form_, status_, status_read_, threshold_, hours_, action_,
                      BbuControlStates(status_, status_read_, action_));
}

void CBbuDlg::SetHours(bool hours) {
  hours_ = hours;
  UpdateDisplay();
}

void CBbuDlg::SelectAction(BbuAction action) {
  action_ = action;
  UpdateDisplay();
}

void CBbuDlg::TakeThreshold() {
  // Only kValue changes threshold_; after either refusal the earlier value stays in force.
  const ParsedThreshold parsed = ParseThreshold(form_.threshold_edit->text().toStdString(), hours_);
  switch (parsed.kind) {
  case ThresholdInput::kIllegal:
    Box(hours_ ? "Illegal threshold hours value." : "Illegal threshold minutes value.", int(plat::BoxIcon::Error));
    break;
  case ThresholdInput::kOutOfRange:
    Box("New Threshold value out of range.\nIgnoring.", int(plat::BoxIcon::Warning));
    break;
  case ThresholdInput::kValue: threshold_ = parsed.minutes; break;
  }
}

void CBbuDlg::OnApply() {
  CServerConnection &link = App().Connection();
  const std::string unit = hours_ ? " hours" : " minutes";
  switch (action_) {
  case BbuAction::kSetThreshold: {
    if (!status_read_) break; // never from a maximum that was not read
    TakeThreshold();
    Box("Changing Low Power Alarm Threshold to " + FormatBbuTime(threshold_, hours_) + unit,
        int(plat::BoxIcon::Information));
    // The box above names the value as typed, while the controller gets at most its maximum: with
    // threshold_ 90 and a maximum of 60, 60 is sent, and the box after the new read then reports
    // 60.
    const uint16_t wanted = std::min(threshold_, status_.maximum_minutes);
    if (const int r = link.SetBbuAlarmThreshold(wanted); r != 0)
      Failed("Set BBU Low Power Alarm Threshold command failed.", r);
    Pause();
    // RefreshStatus replaces threshold_ with the controller's value. Compared with threshold_
    // itself, the new status would always match and the box would never show.
    const uint16_t typed = threshold_;
    if (RefreshStatus() && status_.threshold_minutes != typed)
      Box("Low Power Alarm Threshold now set to " + FormatBbuTime(status_.threshold_minutes, hours_),
          int(plat::BoxIcon::Information));
    break;
  }
  case BbuAction::kRecondition: {
    const int answer = App().ShowBox("Reconditioning the battery will degrade performance and\nincrease the potential "
                                     "for data loss during the process.\nDo you want to continue?",
                                     plat::BoxIcon::Error, plat::BoxButtons::OkCancel);
    // Any other answer sends nothing and skips the pause, but the action is still cleared and the
    // status read again below.
    if (answer == plat::IDOK) {
      if (const int r = link.StartBbuRecondition(); r != 0) Failed("Start BBU Recondition command failed.", r);
      Pause();
    }
    break;
  }
  case BbuAction::kFastCharge:
    if (const int r = link.StartBbuFastCharge(); r != 0) Failed("Start BBU Fast Charge command failed.", r);
    Pause();
    break;
  case BbuAction::kStop:
    if (const int r = link.StopBbuOperation(); r != 0) Failed("Stop BBU Active Action command failed.", r);
    Pause();
    break;
  // These two send no command and only go through the common end.
  case BbuAction::kDischarge:
  case BbuAction::kNone: break;
  }
  // Cleared before UpdateDisplay, which works out the control states from the action as well as
  // from the status.
  action_ = BbuAction::kNone;
  RefreshStatus();
  UpdateDisplay();
}

int RunBbuDialog(CClientApp &app) {
  CBbuDlg dialog(app.m_pFrame.data());
  // A failed read makes the first half false, so the dialog still opens, with cleared fields; only
  // a status that was read and says "not installed" keeps it away.
  if (dialog.RefreshStatus() && dialog.Status().type == kBbuNotInstalled) {
    app.ShowBox("BBU physical battery is not connected or not installed.", plat::BoxIcon::None);
    return -1;
  }
  // The constructor painted the form before any status was read, so it has to be painted again.
  dialog.UpdateDisplay();
  return app.RunDialog(dialog);
}

} // namespace san
