/*
 * Builds and runs a modal notice that names the event definitions file. The dialog keeps a
 * reference to the caller's flag, and accept() writes through it. ShowEventFileNotice holds the
 * dialog on its stack, so the reference is used only until that call returns.
 */
#include "clients/host/shell/event_file_notice_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace host {

CEventFileNoticeDlg::CEventFileNoticeDlg(QWidget *parent, const std::string &file_path, int &reminder_enabled)
    : QDialog(parent), reminder_enabled_(reminder_enabled) {
  setWindowTitle(QStringLiteral("Kiv Manager"));
  setObjectName(QStringLiteral("dialog792"));

  auto *icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
  icon->setAlignment(Qt::AlignTop);

  auto *text = new QPlainTextEdit(this);
  text->setObjectName(QStringLiteral("idc2574"));
  text->setReadOnly(true);
  text->setPlainText(QStringLiteral("Reading event definitions from event file <%1>.")
                         .arg(QString::fromStdString(file_path)));
  text->setFixedHeight(text->fontMetrics().lineSpacing() * 3 + 12);

  dont_show_again_ = new QCheckBox(QStringLiteral("Don't display this dialog again."), this);
  dont_show_again_->setObjectName(QStringLiteral("idc2573"));

  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
  ok->setObjectName(QStringLiteral("idc1"));
  ok->setDefault(true);
  // accept is virtual, so this reaches the override below.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto *top = new QHBoxLayout;
  top->addWidget(icon);
  top->addWidget(text, 1);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(dont_show_again_);
  layout->addWidget(buttons);
  resize(420, 150); // the template's 280 x 82 dialog units
}

// The flag is written before the base class ends exec(), so the caller finds it set on return; an
// unchecked box leaves it as it was.
void CEventFileNoticeDlg::accept() {
  if (dont_show_again_->isChecked()) reminder_enabled_ = 0;
  QDialog::accept();
}

// Does not test the flag itself: each call shows the dialog and blocks until it is closed.
void ShowEventFileNotice(const std::string &file_path, int &reminder_enabled) {
  CEventFileNoticeDlg dialog(nullptr, file_path, reminder_enabled);
  dialog.exec();
}

} // namespace host
