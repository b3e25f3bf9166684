#include "clients/host/shell/alarm_sound.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "clients/platform/sound.h"

namespace host {

namespace {

QLabel *Field(int id) {
  auto *label = new QLabel;
  label->setObjectName(QString("idc%1").arg(id));
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setWordWrap(true);
  label->setMinimumWidth(260);
  return label;
}

QPushButton *Button(const char *text, int id) {
  auto *button = new QPushButton(text);
  button->setObjectName(QString("idc%1").arg(id));
  return button;
}

} // namespace

CResetAlarmSoundDlg::CResetAlarmSoundDlg(QWidget *parent, AlarmState &alarm)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), alarm_(alarm), server_(Field(1908)),
      source_(Field(1910)), event_id_(Field(1911)), message_(Field(1845)) {
  setObjectName("dialog650");
  setWindowTitle("Reset Alarm Sound");
  setModal(false);
  auto *grid = new QGridLayout(this);
  const std::pair<const char *, QLabel *> rows[] = {
      {"Server:", server_}, {"Device Address:", source_}, {"Event ID:", event_id_}, {"Message:", message_}};
  int row = 0;
  for (const auto &[title, field] : rows) {
    grid->addWidget(new QLabel(title), row, 0, Qt::AlignTop);
    grid->addWidget(field, row++, 1);
  }
  auto *buttons = new QHBoxLayout;
  QPushButton *reset = Button("Reset Sound", 1928);
  QPushButton *close = Button("Close", 2);
  buttons->addStretch();
  buttons->addWidget(reset);
  buttons->addWidget(close);
  grid->addLayout(buttons, row, 0, 1, 2);
  connect(reset, &QPushButton::clicked, this, [this] { alarm_.Reset(); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  UpdateAlarmText();
}

CResetAlarmSoundDlg::~CResetAlarmSoundDlg() { alarm_.Reset(); }

void CResetAlarmSoundDlg::UpdateAlarmText() {
  const AlarmTexts t = alarm_.Texts();
  event_id_->setText(QString::number(t.user_event_id));
  source_->setText(QString::fromStdString(t.source));
  server_->setText(QString::fromStdString(t.server));
  message_->setText(QString::fromStdString(t.description));
}

void CResetAlarmSoundDlg::done(int result) {
  alarm_.Reset();
  QDialog::done(result);
  deleteLater();
}

CResetAlarmSoundDlg *ShowAlarmDialog(QPointer<CResetAlarmSoundDlg> &dialog, QWidget *parent, AlarmState &alarm) {
  if (dialog) {
    dialog->UpdateAlarmText();
  } else {
    dialog = new CResetAlarmSoundDlg(parent, alarm);
    dialog->show();
  }
  return dialog;
}

AlarmBeepTicker::AlarmBeepTicker(AlarmState &alarm, std::function<void()> beep)
    : alarm_(alarm), beep_(std::move(beep)) {
  if (!beep_) beep_ = [] { plat::PlaySoundFile({}, ""); };
}

void AlarmBeepTicker::Tick() {
  if (countdown_ > 0) {
    --countdown_;
    return;
  }
  if (alarm_.IsOn()) beep_();
  countdown_ = 4;
}

} // namespace host
