// Signing on to the current server: the dialog, the three tries with the
// administrator decision of the reply, the pairs remembered for this run,
// the silent sign-on with a server's remembered pair, and the Sign On
// command.
#include "clients/san/shell/sign_on.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <cstring>

#include "clients/common/shell/context_help.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/client_messages.h"
#include "clients/san/shell/command_ids.h"
#include "clients/san/shell/global_status.h"
#include "clients/san/shell/main_frame.h"
#include "clients/san/link/server_connection.h"

namespace san {
namespace {

// Pairs of control id and help id, ended by a zero pair.
constexpr uint32_t kSignOnHelp[] = {1,   131895, 2,   131896, 196, 131897, 197, 131898,
                                    268, 131899, 607, 131900, 0,   0};
// Limits the showings of the dialog in SignOn and is also passed to Login there.
constexpr int kSignOnTries = 3;
// Byte 10 of the sign-on reply: bit 1 the server decided, bit 0 administrator.
constexpr size_t kDecisionByte = 10;
constexpr uint8_t kDecided = 0x02;
constexpr uint8_t kAdministrator = 0x01;

QLineEdit *Edit(int id, QWidget *parent) {
  auto *edit = new QLineEdit(parent);
  edit->setObjectName(QString("idc%1").arg(id));
  edit->setMaxLength(kSignOnFieldLength);
  return edit;
}

// Overwrites the characters first, because clear by itself only resets the length.
void Wipe(std::string &s) {
  std::memset(s.data(), 0, s.size());
  s.clear();
}

} // namespace

CSignOnDlg::CSignOnDlg(uint32_t remember, const std::string &user_name, const std::string &server_name,
                       QWidget *parent)
    : QDialog(parent), remember_(remember) {
  setObjectName("dialog170");
  setWindowTitle("Sign On");
  setWindowFlag(Qt::WindowContextHelpButtonHint, true);
  auto *form = new QFormLayout(this);
  QLineEdit *server = Edit(268, this);
  server->setText(QString::fromStdString(server_name));
  // Display only: the server is chosen before the dialog opens.
  server->setEnabled(false);
  form->addRow("Server:", server);
  user_edit_ = Edit(196, this);
  user_edit_->setText(QString::fromStdString(user_name));
  form->addRow("Username:", user_edit_);
  password_edit_ = Edit(197, this);
  password_edit_->setEchoMode(QLineEdit::Password);
  form->addRow("Password:", password_edit_);
  remember_box_ = new QCheckBox("Remember password for this session", this);
  remember_box_->setObjectName("idc607");
  remember_box_->setChecked(remember != 0);
  form->addRow(remember_box_);
  auto *buttons = new QDialogButtonBox(this);
  QPushButton *ok = buttons->addButton("Sign-on", QDialogButtonBox::AcceptRole);
  ok->setObjectName("idc1");
  ok->setDefault(true);
  buttons->addButton("Cancel", QDialogButtonBox::RejectRole)->setObjectName("idc2");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  form->addRow(buttons);
  new common::ContextHelp(this, kSignOnHelp, [](const plat::HelpRequest &r) { return App().DoWinHelp(r); });
}

CSignOnDlg::~CSignOnDlg() { Wipe(password_); }

void CSignOnDlg::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // Subtracting the dialog's own centre turns the parent's centre into a top-left corner: centre
  // (500, 400) with own centre (150, 100) moves it to (350, 300).
  if (parentWidget()) move(parentWidget()->geometry().center() - rect().center());
  // The password box, unless no user name is there to go with it.
  (user_edit_->text().isEmpty() ? user_edit_ : password_edit_)->setFocus();
}

// Copies the edits into the kept values before the base class closes the dialog, since SignOn
// reads the values and not the edits. The password of an earlier try is wiped before the new one
// replaces it.
void CSignOnDlg::accept() {
  user_ = user_edit_->text().toStdString();
  Wipe(password_);
  password_ = password_edit_->text().toStdString();
  remember_ = remember_box_->isChecked() ? 1 : 0;
  QDialog::accept();
}

// Administrator needs both bits: 0x03 gives 1, while 0x02 and 0x01 both give 0, the latter because
// the server did not decide. Both flags are set together and stay equal.
void CClientApp::ApplyAdministratorDecision(uint8_t decision) {
  g_bAdminMode = (decision & kDecided) ? (decision & kAdministrator) : 0;
  m_bAdministrator = g_bAdminMode;
}

// Returns 1 once a login succeeds, 0 after a cancel or the third refusal. One dialog object serves
// all tries, so the user name and check box stay as the user left them between showings. Giving up
// sets the server's login index to 0, the value that stands for no pair of its own.
int CClientApp::SignOn() {
  const std::string server = m_pGlobalStatus ? m_pGlobalStatus->GetServerName(m_nServer) : "";
  CSignOnDlg dialog(m_bRememberPassword, settings.user_name, server, m_pFrame.data());
  // Counted before the loop, so the search covers only the pairs known when the command began.
  const size_t remembered = m_rememberedUsers.size();
  for (int attempt = 0; attempt < kSignOnTries; ++attempt) {
    if (RunDialog(dialog) != QDialog::Accepted) break;
    m_bRememberPassword = dialog.Remember();
    CServerConnection &link = Connection();
    if (link.Login(dialog.UserName(), dialog.Password(), kSignOnTries) != 0) {
      ShowBox(kInvalidSignOn, plat::BoxIcon::None);
      continue;
    }
    // The decision is read from the link's buffer straight after Login, while that still holds the
    // sign-on reply.
    ApplyAdministratorDecision(link.m_Buffer[kDecisionByte]);
    settings.user_name = dialog.UserName();
    // Element 0 mirrors the newest pair: the search starts at 1, so an
    // index found is this user's own pair.
    size_t found = 0;
    // The two lists run in parallel, and found stays 0 when nothing matches. With three pairs and
    // a match at 2, the server gets login index 2; with one pair or none the loop does not run and
    // the pair is added.
    for (size_t i = 1; i < remembered && !found; ++i)
      if (m_rememberedUsers[i] == dialog.UserName() && m_rememberedPasswords[i] == dialog.Password()) found = i;
    if (found && m_pGlobalStatus) m_pGlobalStatus->SetServerLoginIndex(m_nServer, int(found));
    if (!found) AddRememberedPair(dialog.UserName(), dialog.Password());
    if (m_pControllerWnd) plat::PostWindowMessage(m_pControllerWnd, WM_REFRESH_CONTROLLER);
    return 1;
  }
  if (m_pGlobalStatus) m_pGlobalStatus->SetServerLoginIndex(m_nServer, 0);
  return 0;
}

// Tries the current pair without a dialog when remembering is on. If that login fails, or
// remembering is off, the user is asked through SignOn, so the result is true only after a
// successful login.
bool CClientApp::EnsureSignedOn() {
  if (m_bRememberPassword) {
    CServerConnection &link = Connection();
    if (link.Login(GetCurrentUserName(), GetCurrentPassword(), 0) == 0) {
      // The server decides for this user on this server.
      ApplyAdministratorDecision(link.m_Buffer[kDecisionByte]);
      return true;
    }
  }
  return SignOn() == 1;
}

void CClientApp::OnSignOnCommand() {
  if (!SignOn()) return;
  const uint32_t remember = m_bRememberPassword;
  // Forced on while the view refreshes, so that an EnsureSignedOn reached from there tries the
  // pair just entered before asking again.
  m_bRememberPassword = 1;
  if (m_pControllerWnd) {
    plat::WindowMessageEvent refresh(WM_REFRESH_CONTROLLER, 0, 0);
    // Sent, not posted as in SignOn: sendEvent returns after the handler has run, so the refresh
    // happens while the flag is still forced on.
    QCoreApplication::sendEvent(m_pControllerWnd, &refresh);
  } else {
    commands.Run(cmd::kControllerView);
  }
  // Puts back the choice the user made in the check box.
  m_bRememberPassword = remember;
}

} // namespace san
