/*
 * Collects a user name, a password and a remember choice, and leaves signing on to the caller. The
 * caller fills the fields, runs the dialog and reads them back. Both the typing handler and the
 * setters shorten text through CutToBytes, so neither way in bypasses the byte limit.
 */
#include "clients/host/shell/sign_on_dlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "clients/host/shell/dialog_help.h"

namespace host {
namespace {

// Keeps an edit within the bytes a sign-on field carries.
void LimitBytes(QLineEdit *edit) {
  // The limit counts UTF-8 bytes, which QLineEdit's own maximum length does not: 31 letters é are
  // 62 bytes and are cut to 15. textEdited fires only for the user's edits, so the setText below
  // does not call this handler again.
  QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString &text) {
    const QString cut = CutToBytes(text, kSignOnFieldBytes);
    // Text that fits is left alone, because setText moves the cursor to the end.
    if (cut != text) edit->setText(cut);
  });
}

// Pairs of control number and help topic, closed by 0, 0. The control numbers match those in the
// idc object names below.
constexpr uint32_t kHelpPairs[] = {268, kHelpSignOn, 196, kHelpSignOn, 197, kHelpSignOn, 607, kHelpSignOn, 0, 0};

} // namespace

QString CutToBytes(const QString &text, int bytes) {
  QString cut = text;
  while (cut.toUtf8().size() > bytes) cut.chop(1);
  return cut;
}

CSignOnDlg::CSignOnDlg(int remember, QWidget *parent) : QDialog(parent) {
  setObjectName("CSignOnDlg");
  setWindowTitle("Sign On");
  server_ = new QLineEdit;
  server_->setObjectName("idc268");
  server_->setEnabled(false);
  user_ = new QLineEdit;
  user_->setObjectName("idc196");
  password_ = new QLineEdit;
  password_->setObjectName("idc197");
  password_->setEchoMode(QLineEdit::Password);
  LimitBytes(user_);
  LimitBytes(password_);
  remember_ = new QCheckBox("Remember password for this session");
  remember_->setObjectName("idc607");
  remember_->setChecked(remember != 0);
  auto *form = new QFormLayout;
  form->addRow("Server:", server_);
  form->addRow("User Name:", user_);
  form->addRow("Password:", password_);
  auto *buttons = new QDialogButtonBox(this); // the dialog's before Sign-on becomes its default
  QPushButton *ok = buttons->addButton("Sign-on", QDialogButtonBox::AcceptRole);
  ok->setObjectName("idc1");
  // Makes Enter press Sign-on.
  ok->setDefault(true);
  buttons->addButton(QDialogButtonBox::Cancel)->setObjectName("idc2");
  // Accepts without checking the fields, so the caller may read back an empty name or password.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(remember_);
  layout->addWidget(buttons);
  InstallDialogHelp(this, kHelpPairs);
}

void CSignOnDlg::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // The password box, unless no user name is there to go with it.
  (user_->text().isEmpty() ? user_ : password_)->setFocus();
}

void CSignOnDlg::SetServerName(const std::string &name) { server_->setText(QString::fromStdString(name)); }
void CSignOnDlg::SetUserName(const std::string &name) {
  // Setting text from code does not emit textEdited, so the cut has to be made here.
  user_->setText(CutToBytes(QString::fromStdString(name), kSignOnFieldBytes));
}
void CSignOnDlg::SetPassword(const std::string &password) {
  password_->setText(CutToBytes(QString::fromStdString(password), kSignOnFieldBytes));
}
// toStdString gives UTF-8, the same encoding the byte limit was measured in.
std::string CSignOnDlg::UserName() const { return user_->text().toStdString(); }
std::string CSignOnDlg::Password() const { return password_->text().toStdString(); }
int CSignOnDlg::Remember() const { return remember_->isChecked() ? 1 : 0; }

} // namespace host
