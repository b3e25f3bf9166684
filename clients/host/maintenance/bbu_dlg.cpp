/*
 * Shows the state of a battery backup unit and sends it one chosen action at a time. RefreshStatus
 * reads the unit into status_ and threshold_, and UpdateDisplay redraws the widgets from those
 * members, the display unit and the selected action. The radio handlers only change a member and
 * redraw; commands go out from OnApply, which then reads the unit again. The constructor sends no
 * request, so OpenBbuDialog does the first read before it hands the dialog to its caller.
 */
#include "clients/host/maintenance/bbu_dlg.h"

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <memory>

#include "clients/host/maintenance/bbu_command.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/shell/dialog_help.h"

namespace host {
namespace {

using common::BbuAction;

// The first number of each pair is the id of a control built in the constructor, for example 2295
// for Refresh. The 0, 0 pair ends the table.
constexpr uint32_t kHelpPairs[] = {2293, 0x20D00, 591,  0x20D01, 592,  0x20D02, 594,  0x20D03, 2288, 0x20D04, 785,
                                   0x20D05, 2295, 0x20D06, 596,  0x20D07, 597,  0x20D08, 612,  0x20D09, 619,  0x20D0A,
                                   623,  0x20D0B, 627,  0x20D0C, 630,  0x20D0D, 635,  0x20D15, 2282, 0x20D0E, 2283,
                                   0x20D0F, 2284, 0x20D10, 2296, 0x20D11, 2285, 0x20D12, 2294, 0x20D13, 2,    0x20D14,
                                   0,    0};
// The controller is given a second to act before the status is read again.
constexpr uint32_t kPauseMs = 1000;

QString IdName(int id) { return QString("idc%1").arg(id); }

// Returns the widget in its own type, so it can wrap a new expression in the middle of an
// assignment.
template <typename T> T *Named(T *w, int id) {
  w->setObjectName(IdName(id));
  return w;
}

QLineEdit *Field(int id, QWidget *parent, bool editable = false) {
  auto *edit = Named(new QLineEdit(parent), id);
  edit->setReadOnly(!editable);
  edit->setMaxLength(63);
  // The minimum width is measured from a sample text in the current font, so it follows the font.
  edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance("00000.00") + 16);
  return edit;
}

struct FlagBox {
  int id;
  const char *text;
  uint8_t bit;
};
// flags_ uses the same index as this table, both when the boxes are built and when UpdateDisplay
// tests the bits.
constexpr std::array<FlagBox, 6> kFlagBoxes = {{{627, "Low Power Alarm", common::kBbuLowPowerAlarm},
                                                {630, "Never Reconditioned", common::kBbuNeverReconditioned},
                                                {623, "Reconditioning Needed", common::kBbuReconditionNeeded},
                                                {612, "Reconditioning Active", common::kBbuReconditioning},
                                                {635, "Fast Charging Active", common::kBbuFastCharging},
                                                {619, "Discharging Active", common::kBbuDischarging}}};

struct ActionRadio {
  int id;
  const char *text;
  BbuAction action;
};
constexpr std::array<ActionRadio, 5> kActionRadios = {{{2283, "Set Low Power Threshold", BbuAction::kSetThreshold},
                                                       {2282, "Recondition Battery", BbuAction::kRecondition},
                                                       {2284, "Discharge Battery", BbuAction::kDischarge},
                                                       {2296, "Fast Charge", BbuAction::kFastCharge},
                                                       {2285, "Stop Recondition", BbuAction::kStop}}};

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
  auto *layout = new QVBoxLayout(this);
  auto *top = new QHBoxLayout;
  auto *status = new QGroupBox("Battery Status", this);
  auto *form = new QFormLayout(status);
  current_ = Field(591, status);
  maximum_ = Field(592, status);
  threshold_edit_ = Field(2293, status, true);
  charge_ = Field(594, status);
  type_ = Field(596, status);
  version_ = Field(597, status);
  form->addRow("Current Power:", current_);
  form->addRow("Maximum Power:", maximum_);
  form->addRow("Low Power Alarm Threshold:", threshold_edit_);
  form->addRow("Charge Level (%):", charge_);
  form->addRow("Battery Type:", type_);
  form->addRow("Version:", version_);
  top->addWidget(status);
  auto *flags = new QGroupBox("Status Flags", this);
  auto *flag_layout = new QVBoxLayout(flags);
  for (size_t i = 0; i < kFlagBoxes.size(); ++i) {
    flags_[i] = Named(new QCheckBox(kFlagBoxes[i].text, flags), kFlagBoxes[i].id);
    flags_[i]->setEnabled(false); // shown only
    flag_layout->addWidget(flags_[i]);
  }
  top->addWidget(flags);
  layout->addLayout(top);

  auto *units = new QGroupBox("Display Units", this);
  auto *unit_layout = new QHBoxLayout(units);
  minutes_radio_ = Named(new QRadioButton("Minutes", units), 785);
  hours_radio_ = Named(new QRadioButton("Hours", units), 2288);
  unit_layout->addWidget(minutes_radio_);
  unit_layout->addWidget(hours_radio_);
  layout->addWidget(units);
  // clicked fires for user input but not for setChecked, so UpdateDisplay can set the radios
  // without calling SetHours or SelectAction again.
  connect(hours_radio_, &QRadioButton::clicked, this, [this] { SetHours(true); });
  connect(minutes_radio_, &QRadioButton::clicked, this, [this] { SetHours(false); });

  auto *actions = new QGroupBox("Actions", this);
  auto *action_layout = new QGridLayout(actions);
  for (size_t i = 0; i < kActionRadios.size(); ++i) {
    actions_[i] = Named(new QRadioButton(kActionRadios[i].text, actions), kActionRadios[i].id);
    // Qt would otherwise refuse to uncheck the one checked radio of a group. UpdateDisplay
    // therefore keeps the choice single by checking only the radio that matches action_.
    actions_[i]->setAutoExclusive(false); // "no action" shows as no radio checked
    // Two columns, filled row by row: index 3 lands in row 1, column 1.
    action_layout->addWidget(actions_[i], int(i / 2), int(i % 2));
    connect(actions_[i], &QRadioButton::clicked, this, [this, a = kActionRadios[i].action] { SelectAction(a); });
  }
  layout->addWidget(actions);

  auto *buttons = new QHBoxLayout;
  auto *refresh = Named(new QPushButton("Refresh", this), 2295);
  auto *apply = Named(new QPushButton("Apply", this), 2294);
  auto *close = Named(new QPushButton("Close", this), 2);
  // Without autoDefault, Refresh and Close do not take over the default role when focused, so
  // Enter stays with Apply.
  refresh->setAutoDefault(false);
  close->setAutoDefault(false);
  apply->setDefault(true);
  apply_ = apply;
  buttons->addWidget(refresh);
  buttons->addStretch();
  buttons->addWidget(apply);
  buttons->addWidget(close);
  layout->addLayout(buttons);
  // RefreshStatus does not redraw, hence the second call. A successful read replaces an edited
  // threshold, while the selected action stays.
  connect(refresh, &QPushButton::clicked, this, [this] {
    RefreshStatus();
    UpdateDisplay();
  });
  connect(apply, &QPushButton::clicked, this, [this] { OnApply(); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  threshold_edit_->installEventFilter(this);
  InstallDialogHelp(this, kHelpPairs);
  UpdateDisplay();
}

// Parses the threshold when focus leaves the field. When focus moves to a unit radio, this happens
// before its click is handled, so the text is still read in the unit it was typed in. The event is
// then passed on as usual.
bool CBbuDlg::eventFilter(QObject *watched, QEvent *event) {
  if (watched == threshold_edit_ && event->type() == QEvent::FocusOut) TakeThreshold();
  return QDialog::eventFilter(watched, event);
}

int CBbuDlg::Box(const std::string &text, plat::BoxIcon icon, plat::BoxButtons buttons) {
  return app_.ShowBox(text, icon, buttons);
}

// The detail codes are taken from the connection as they stand now, so call this before sending
// another request.
void CBbuDlg::Failed(const char *text, int result) {
  const CServerConnection &link = app_.Link();
  Box(common::BbuFailureText(text, result, int32_t(link.m_LastFirmwareStatus), int32_t(link.m_LastServerError)),
      plat::BoxIcon::Error);
}

// Blocks the caller under a wait cursor. The app's own clock is used when it has one, the
// platform's default clock otherwise.
void CBbuDlg::Pause() {
  plat::ScopedWaitCursor wait(app_.m_Interaction);
  (app_.m_Clock ? *app_.m_Clock : plat::DefaultClock()).SleepMs(kPauseMs);
}

// Returns false after a failed read, by which time the user has already seen the error box.
bool CBbuDlg::RefreshStatus() {
  std::array<uint8_t, common::kBbuStatusSize> record{};
  CServerConnection &link = app_.Link();
  link.m_Quiet = 1; // a refusal shows in this dialog's own box
  const int result = link.GetBbuInfo(record);
  if (result != 0) {
    // UpdateDisplay draws the flag boxes from status_ without looking at status_read_, so the old
    // reading has to be dropped here.
    status_ = common::BbuStatus{};
    status_read_ = false;
    Failed("Get BBU Status command failed.", result);
    return false;
  }
  status_ = common::ParseBbuStatus(record);
  status_read_ = true;
  // The unit's own value replaces whatever was entered; OnApply keeps a copy for that reason.
  threshold_ = status_.threshold_minutes;
  return true;
}

void CBbuDlg::UpdateDisplay() {
  const bool cleared = !status_read_;
  // Times are blank until a status has been read, so a failed read does not show up as zero
  // minutes.
  auto time = [&](uint16_t minutes) {
    return cleared ? QString() : QString::fromStdString(common::FormatBbuTime(minutes, hours_));
  };
  threshold_edit_->setText(time(threshold_));
  current_->setText(time(status_.current_minutes));
  maximum_->setText(time(status_.maximum_minutes));
  charge_->setText(cleared ? QString() : QString::number(status_.charge));
  version_->setText(cleared ? QString() : QString::number(status_.version));
  type_->setText(cleared ? QString() : common::BatteryTypeName(status_.type));
  for (size_t i = 0; i < kFlagBoxes.size(); ++i) flags_[i]->setChecked((status_.flags & kFlagBoxes[i].bit) != 0);
  const common::BbuControls c = HostBbuControlStates(status_, status_read_, action_);
  // The order must match kActionRadios, since the loop below pairs the two by index.
  const bool enabled[] = {c.set_threshold, c.recondition, c.discharge, c.fast_charge, c.stop};
  for (size_t i = 0; i < kActionRadios.size(); ++i) {
    actions_[i]->setEnabled(enabled[i]);
    actions_[i]->setChecked(kActionRadios[i].action == action_);
  }
  hours_radio_->setChecked(hours_);
  minutes_radio_->setChecked(!hours_);
  apply_->setEnabled(c.apply);
}

// Times are held in minutes whatever the display unit, so a switch only rewrites the text and
// converts no stored value.
void CBbuDlg::SetHours(bool hours) {
  hours_ = hours;
  UpdateDisplay();
}

// Nothing is sent here. The redraw also checks the radio again if the user clicked the one already
// selected, which the click had just unchecked.
void CBbuDlg::SelectAction(BbuAction action) {
  action_ = action;
  UpdateDisplay();
}

// Only a valid value changes threshold_. After illegal or out-of-range input the member keeps its
// last value, and the typed text stays until the next UpdateDisplay.
void CBbuDlg::TakeThreshold() {
  const common::ParsedThreshold parsed = common::ParseThreshold(threshold_edit_->text().toStdString(), hours_);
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

// Every branch, including a cancelled question, leaves through the common end, which clears the
// action, reads the unit and redraws.
void CBbuDlg::OnApply() {
  CServerConnection &link = app_.Link();
  const std::string unit = BbuUnitWord(hours_);
  switch (action_) {
  case BbuAction::kSetThreshold: {
    if (!status_read_) break; // never from a maximum that was not read
    // Enter can trigger Apply while the cursor is still in the field. No focus-out has happened
    // then, so the text has to be taken here.
    TakeThreshold();
    // RefreshStatus overwrites threshold_, so the comparison after it needs this copy.
    const uint16_t entered = threshold_;
    Box("Changing Low Power Alarm Threshold to " + common::FormatBbuTime(entered, hours_) + unit,
        plat::BoxIcon::Information);
    if (const int r = link.SetBbuAlarmThreshold(ThresholdToSend(entered, status_.maximum_minutes)); r != 0)
      Failed("Set BBU Low Power Alarm Threshold command failed.", r);
    Pause();
    // Tells the user when the unit settled on another value: entered 20 and read back 18 gives a
    // second box, read back 20 gives none. If the read fails, its own error box is enough and the
    // comparison is skipped.
    if (RefreshStatus() && status_.threshold_minutes != entered)
      Box("Low Power Alarm Threshold now set to " + common::FormatBbuTime(status_.threshold_minutes, hours_) + unit,
          plat::BoxIcon::Information);
    break;
  }
  case BbuAction::kRecondition:
    // Cancel sends nothing and skips the pause.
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
    // A failed command is reported but still followed by the pause and the new read, so the dialog
    // ends up showing what the unit reports.
    if (const int r = link.StopBbuOperation(); r != 0) Failed("Stop BBU Active Action command failed.", r);
    Pause();
    break;
  case BbuAction::kNone: break;
  }
  // Cleared before the redraw, so that no action radio stays checked and a repeat needs a new
  // choice.
  action_ = BbuAction::kNone;
  // The result can be ignored: a failure has shown its box, and UpdateDisplay then blanks the
  // fields.
  RefreshStatus();
  UpdateDisplay();
}

BbuWindow OpenBbuDialog(CClientApp &app, QWidget *parent) {
  // The dialog lives as long as the opener's answer; a parent that goes
  // first takes it along, which the guard sees.
  QPointer<CBbuDlg> guard = new CBbuDlg(app, parent);
  // The copies of window.run share this holder, and the last one to go deletes the dialog. If the
  // parent has already destroyed it, the QPointer is null and the first delete does nothing.
  auto dialog = std::shared_ptr<QPointer<CBbuDlg>>(new QPointer<CBbuDlg>(guard), [](QPointer<CBbuDlg> *p) {
    delete p->data();
    delete p;
  });
  // Read before returning, because window.status is taken from the result. A failed read shows its
  // error box already at this point.
  guard->RefreshStatus();
  guard->UpdateDisplay();
  BbuWindow window;
  window.status = guard->Status().type;
  // app is captured by reference and must outlive the returned window; the dialog is held through
  // the shared holder.
  window.run = [&app, dialog] {
    // The parent may have been destroyed between opening and running.
    if (!*dialog) return;
    if (app.m_Interaction) app.m_Interaction->RunDialog(**dialog);
    else (*dialog)->exec();
  };
  return window;
}

} // namespace host
