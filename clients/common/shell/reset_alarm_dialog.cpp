/*
 * Shows the alarm's current texts in a modeless dialog and silences the alarm on request or when
 * the dialog goes. ShowAlarmDialog keeps one dialog through the caller's QPointer: while it
 * exists, a further call only refreshes the labels through UpdateAlarmText; once it is deleted,
 * the pointer turns null and the next call makes a new one. Close and Escape both reach done,
 * which resets the alarm and has the dialog delete itself.
 */
#include "clients/common/shell/reset_alarm_dialog.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace common {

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
  // A QPushButton inside a QDialog is an auto-default button unless told otherwise, and Enter
  // could then press it.
  button->setAutoDefault(false);
  return button;
}

} // namespace

CResetAlarmSoundDlg::CResetAlarmSoundDlg(QWidget *parent, AlarmState &alarm)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), alarm_(alarm), server_(Field(1908)),
      source_(Field(1910)), event_id_(Field(1911)), message_(Field(1845)) {
  setObjectName("CResetAlarmSoundDlg");
  setWindowTitle("Reset Alarm Sound");
  setModal(false);
  auto *layout = new QVBoxLayout(this);
  auto *top = new QHBoxLayout;
  auto *icon = new QLabel;
  icon->setObjectName("idc628");
  icon->setPixmap(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
  top->addWidget(icon, 0, Qt::AlignTop);
  auto *grid = new QGridLayout;
  const std::pair<const char *, QLabel *> rows[] = {
      {"Server", server_}, {"Device Address", source_}, {"Event ID", event_id_}};
  int row = 0;
  for (const auto &[title, field] : rows) {
    grid->addWidget(new QLabel(title), row, 0, Qt::AlignTop);
    grid->addWidget(field, row++, 1);
  }
  top->addLayout(grid, 1);
  layout->addLayout(top);
  auto *group = new QGroupBox("Alarm Message");
  auto *group_layout = new QVBoxLayout(group);
  message_->setMinimumHeight(40);
  message_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  group_layout->addWidget(message_);
  layout->addWidget(group);
  auto *buttons = new QHBoxLayout;
  QPushButton *reset = Button("Reset Sound", 1928);
  QPushButton *close = Button("Close", 2);
  buttons->addStretch();
  buttons->addWidget(reset);
  buttons->addWidget(close);
  layout->addLayout(buttons);
  connect(reset, &QPushButton::clicked, this, [this] { alarm_.Reset(); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  UpdateAlarmText();
}

// Covers a deletion that does not pass through done, such as the parent's; after done it resets
// the alarm a second time.
CResetAlarmSoundDlg::~CResetAlarmSoundDlg() { alarm_.Reset(); }

void CResetAlarmSoundDlg::UpdateAlarmText() {
  // One copy fills all four labels, so their texts come from the same call.
  const AlarmTexts t = alarm_.Texts();
  event_id_->setText(QString::number(t.user_event_id));
  source_->setText(QString::fromStdString(t.source));
  server_->setText(QString::fromStdString(t.server));
  message_->setText(QString::fromStdString(t.description));
}

void CResetAlarmSoundDlg::done(int result) {
  alarm_.Reset();
  QDialog::done(result);
  // The deletion is deferred because done can run inside the clicked signal of the Close button, a
  // child of this dialog.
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

} // namespace common
