#include "clients/san/shell/bbu_dlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "clients/common/context_help.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/shell/main_frame.h"

namespace san {
namespace {

constexpr uint32_t kBbuHelp[] = {2293, 0x20D00, 591,  0x20D01, 592,  0x20D02, 594,  0x20D03, 2288, 0x20D04, 785,
                                 0x20D05, 2295, 0x20D06, 596,  0x20D07, 597,  0x20D08, 612,  0x20D09, 619,  0x20D0A,
                                 623,  0x20D0B, 627,  0x20D0C, 630,  0x20D0D, 635,  0x20D15, 2282, 0x20D0E, 2283,
                                 0x20D0F, 2284, 0x20D10, 2296, 0x20D11, 2285, 0x20D12, 2294, 0x20D13, 2,    0x20D14,
                                 0,    0};
constexpr uint32_t kPauseMs = 1000;

QString IdName(int id) { return QString("idc%1").arg(id); }

QLineEdit *Field(int id, QWidget *parent, bool editable = false) {
  auto *edit = new QLineEdit(parent);
  edit->setObjectName(IdName(id));
  edit->setReadOnly(!editable);
  edit->setMaxLength(63);
  edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance("00000.00") + 16);
  return edit;
}

template <typename T> T *Named(T *w, int id) {
  w->setObjectName(IdName(id));
  return w;
}

// The flags' check boxes: id, text, bit.
struct FlagBox {
  int id;
  const char *text;
  uint8_t bit;
};
constexpr std::array<FlagBox, 6> kFlagBoxes = {{{627, "Low Power Alarm", kBbuLowPowerAlarm},
                                                {630, "Never Reconditioned", kBbuNeverReconditioned},
                                                {623, "Reconditioning Needed", kBbuReconditionNeeded},
                                                {612, "Reconditioning Active", kBbuReconditioning},
                                                {635, "Fast Charging Active", kBbuFastCharging},
                                                {619, "Discharging Active", kBbuDischarging}}};

// The action radios: id, text, action, in the group's order.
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

} // namespace

CBbuDlg::CBbuDlg(QWidget *parent) : QDialog(parent) {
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
    flags_[i]->setEnabled(false);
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
  hours_radio_->setChecked(true);
  layout->addWidget(units);
  connect(hours_radio_, &QRadioButton::clicked, this, [this] { SetHours(true); });
  connect(minutes_radio_, &QRadioButton::clicked, this, [this] { SetHours(false); });

  auto *actions = new QGroupBox("Actions", this);
  auto *action_layout = new QGridLayout(actions);
  auto *group = new QButtonGroup(this);
  group->setExclusive(false); // "no action" must show as no radio checked
  for (size_t i = 0; i < kActionRadios.size(); ++i) {
    actions_[i] = Named(new QRadioButton(kActionRadios[i].text, actions), kActionRadios[i].id);
    actions_[i]->setAutoExclusive(false);
    action_layout->addWidget(actions_[i], int(i / 2), int(i % 2));
    connect(actions_[i], &QRadioButton::clicked, this, [this, a = kActionRadios[i].action] { SelectAction(a); });
  }
  layout->addWidget(actions);

  auto *buttons = new QHBoxLayout;
  auto *refresh = Named(new QPushButton("Refresh", this), 2295);
  auto *apply = Named(new QPushButton("Apply", this), 2294);
  auto *close = Named(new QPushButton("Close", this), 2);
  refresh->setAutoDefault(false);
  close->setAutoDefault(false);
  apply->setDefault(true);
  apply_ = apply;
  buttons->addWidget(refresh);
  buttons->addStretch();
  buttons->addWidget(apply);
  buttons->addWidget(close);
  layout->addLayout(buttons);
  connect(refresh, &QPushButton::clicked, this, [this] {
    RefreshStatus();
    UpdateDisplay();
  });
  connect(apply, &QPushButton::clicked, this, [this] { OnApply(); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  threshold_edit_->installEventFilter(this);
  new common::ContextHelp(this, kBbuHelp, [](const plat::HelpRequest &r) { return App().DoWinHelp(r); });
  UpdateDisplay();
}

bool CBbuDlg::eventFilter(QObject *watched, QEvent *event) {
  if (watched == threshold_edit_ && event->type() == QEvent::FocusOut) TakeThreshold();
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
    status_ = BbuStatus{};
    status_read_ = false;
    Failed("Get BBU Status command failed.", result);
    return false;
  }
  status_ = ParseBbuStatus(record);
  status_read_ = true;
  threshold_ = status_.threshold_minutes;
  return true;
}

void CBbuDlg::UpdateDisplay() {
  const bool cleared = !status_read_;
  auto time = [&](uint16_t minutes) { return cleared ? QString() : QString::fromStdString(FormatBbuTime(minutes, hours_)); };
  threshold_edit_->setText(time(threshold_));
  current_->setText(time(status_.current_minutes));
  maximum_->setText(time(status_.maximum_minutes));
  charge_->setText(cleared ? QString() : QString::number(status_.charge));
  version_->setText(cleared ? QString() : QString::number(status_.version));
  type_->setText(cleared ? QString() : BatteryTypeName(status_.type));
  for (size_t i = 0; i < kFlagBoxes.size(); ++i) flags_[i]->setChecked((status_.flags & kFlagBoxes[i].bit) != 0);
  const BbuControls c = BbuControlStates(status_, status_read_, action_);
  const bool enabled[] = {c.set_threshold, c.recondition, c.discharge, c.fast_charge, c.stop};
  for (size_t i = 0; i < kActionRadios.size(); ++i) {
    actions_[i]->setEnabled(enabled[i]);
    actions_[i]->setChecked(kActionRadios[i].action == action_);
  }
  hours_radio_->setChecked(hours_);
  minutes_radio_->setChecked(!hours_);
  apply_->setEnabled(c.apply);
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
  const ParsedThreshold parsed = ParseThreshold(threshold_edit_->text().toStdString(), hours_);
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
    const uint16_t wanted = std::min(threshold_, status_.maximum_minutes);
    if (const int r = link.SetBbuAlarmThreshold(wanted); r != 0)
      Failed("Set BBU Low Power Alarm Threshold command failed.", r);
    Pause();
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
  case BbuAction::kDischarge:
  case BbuAction::kNone: break;
  }
  action_ = BbuAction::kNone;
  RefreshStatus();
  UpdateDisplay();
}

int RunBbuDialog(CClientApp &app) {
  CBbuDlg dialog(app.m_pFrame.data());
  if (dialog.RefreshStatus() && dialog.Status().type == kBbuNotInstalled) {
    app.ShowBox("BBU physical battery is not connected or not installed.", plat::BoxIcon::None);
    return -1;
  }
  dialog.UpdateDisplay();
  return app.RunDialog(dialog);
}

} // namespace san
