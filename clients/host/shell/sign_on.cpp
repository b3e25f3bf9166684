// Sign-on: the dialog loop with the administrator decision and the
// remembered pairs, the connection of the application's link to the current
// server, and the Sign On and Controller View commands.
#include <QCoreApplication>
#include <QMetaObject>

#include "clients/host/link/server_connection.h"
#include "clients/host/shell/sign_on_dlg.h"
#include "clients/host/engine/client_messages.h"
#include "clients/host/shell/main_frame.h"
#include "clients/host/shell/server_list.h"
#include "clients/host/shell/main_menu.h"
#include "clients/host/shell/view_seams.h"
#include "protocol/bytes.h"

namespace host {
namespace {

constexpr size_t kRightsByte = 10;
constexpr uint8_t kRightsDecided = 0x02; // bit 1: the server decided the rights
constexpr uint8_t kRightsAdministrator = 0x01;
constexpr int kSignOnTries = 3;
constexpr size_t kDriverVersionHigh = 16;
constexpr size_t kDriverVersionLow = 17;

constexpr const char *kInvalidPassword = "Invalid user name or password, try again...";
constexpr const char *kNoController = "Cannot find any controller on this server. Do you want to Rescan the server?";

size_t CurrentServer(const CClientApp &app) { return app.CurrentServerIndex(); }

// The Sign On dialog through the application's interaction: true on
// "Sign-on", with the fields read back into entry.
bool RunSignOnDialog(CClientApp &app, CClientApp::SignOnEntry &entry) {
  CSignOnDlg dialog(entry.remember, nullptr);
  dialog.SetServerName(entry.server);
  dialog.SetUserName(entry.user);
  dialog.SetPassword(entry.password);
  const int answer = app.RunModal(dialog);
  entry.user = dialog.UserName();
  entry.password = dialog.Password();
  entry.remember = dialog.Remember();
  return answer == QDialog::Accepted;
}

// The administrator right of an accepted sign-on reply: bit 1 of its
// rights byte says the server decided, bit 0 grants the right.
int AdministratorOf(const CServerConnection &link) {
  const uint8_t rights = link.m_Buffer[kRightsByte];
  return (rights & kRightsDecided) ? rights & kRightsAdministrator : 0;
}

} // namespace

void CClientApp::AddSignOnPair(const std::string &user, const std::string &password) {
  m_UserNames.push_back(user);
  m_Passwords.push_back(password);
  m_UserNames[0] = user;
  m_Passwords[0] = password;
  if (m_GlobalStatus) m_GlobalStatus->SetServerLoginIndex(CurrentServer(*this), uint8_t(m_UserNames.size() - 1));
}

int CClientApp::SignOn() {
  SignOnEntry entry;
  entry.remember = m_RememberPassword;
  entry.user = m_Settings.user_name;
  if (m_GlobalStatus) entry.server = m_GlobalStatus->GetServerName(CurrentServer(*this));
  const size_t remembered = m_UserNames.size();
  int result = 0;
  for (int tries = 0; tries < kSignOnTries; ++tries) {
    if (!RunSignOnDialog(*this, entry)) break;
    m_Administrator = 0;
    m_RememberPassword = entry.remember;
    if (Link().Login(entry.user, entry.password) == 0) {
      m_Administrator = AdministratorOf(Link());
      m_Settings.user_name = entry.user;
      size_t match = remembered;
      for (size_t i = 0; i < remembered && i < m_UserNames.size(); ++i)
        if (m_UserNames[i] == entry.user && m_Passwords[i] == entry.password) {
          match = i;
          break;
        }
      if (match < remembered) {
        if (m_GlobalStatus) m_GlobalStatus->SetServerLoginIndex(CurrentServer(*this), uint8_t(match));
      } else {
        AddSignOnPair(entry.user, entry.password);
      }
      result = 1;
      break;
    }
    // Login has told that the server cannot be reached.
    if (Link().m_LastTransportFailure != kTransportOk) break;
    ShowBox(kInvalidPassword, plat::BoxIcon::None);
  }
  std::fill(entry.password.begin(), entry.password.end(), '\0');
  if (result == 0 && m_GlobalStatus) m_GlobalStatus->SetServerLoginIndex(CurrentServer(*this), 0);
  return result;
}

int CClientApp::ConnectCurrentServer() {
  bool signed_on = false;
  if (m_RememberPassword) {
    // A remembered pair (the command line's among them) signs on as the
    // dialog does: the right is the server's decision of this sign-on.
    m_Administrator = 0;
    signed_on = Link().Login(GetCurrentServerUserName(), GetCurrentServerPassword()) == 0;
    if (signed_on) m_Administrator = AdministratorOf(Link());
    if (!signed_on && Link().m_LastTransportFailure != kTransportOk) return 0;
  }
  if (!signed_on && !SignOn()) return 0;
  // The version bytes mean something only in an accepted reply.
  Link().m_DriverVersion =
      Link().GetDriverVersion() == 0
          ? uint16_t(Link().m_Buffer[kDriverVersionHigh] << 8 | Link().m_Buffer[kDriverVersionLow])
          : 0;
  return 1;
}

int CClientApp::FindCurrentGroupIndex() const {
  const common::ServerGroupTable groups = ServerGroups();
  if (groups.groups.empty() || groups.current_group.empty()) return -1;
  for (size_t i = 0; i < groups.groups.size(); ++i)
    if (!groups.groups[i].empty() && groups.groups[i][0] == groups.current_group[0]) return int(i);
  return -1;
}

void CClientApp::OnSignOn() {
  if (!SignOn()) return;
  const int kept = m_RememberPassword;
  m_RememberPassword = 1;
  if (m_SendFrameCommand) {
    m_SendFrameCommand(m_ControllerViewWnd ? WM_REFRESH_CONTROLLER : cmd::kControllerView);
  } else if (QWidget *view = m_ControllerViewWnd) {
    plat::WindowMessageEvent message(WM_REFRESH_CONTROLLER, 0, 0);
    QCoreApplication::sendEvent(view, &message);
  } else {
    m_Commands.Run(cmd::kControllerView);
  }
  m_RememberPassword = kept;
}

void CClientApp::OnControllerView() {
  if (QWidget *view = m_ControllerViewWnd; view && view->isVisible()) {
    plat::PostWindowMessage(view, plat::WM_CLOSE);
    return;
  }
  const size_t server = CurrentServer(*this);
  if (!m_ControllerViewWnd && m_GlobalStatus) {
    const std::string name = m_GlobalStatus->GetServerName(server);
    switch (m_GlobalStatus->GetServerState(server)) {
    case CGlobalStatus::kServerUnreachable:
      // A server that answers stays the current one.
      common::RetryOfflineServer(name, ServerBoxes(), [&] { return m_GlobalStatus->Probe(server) == 1; });
      m_GlobalStatus->Invalidate();
      return;
    case CGlobalStatus::kServerConnecting:
      ShowBox(common::ServerText(common::kStillConnecting, name), plat::BoxIcon::Information);
      return;
    default: break;
    }
  }
  if (!ConnectCurrentServer()) {
    Link().Disconnect();
    return;
  }
  if (m_GlobalStatus && m_GlobalStatus->GetControllers(server).empty()) {
    if (ShowBox(kNoController, plat::BoxIcon::Information, plat::BoxButtons::YesNo) != plat::IDYES) {
      Link().Disconnect();
      return;
    }
    if (m_Interaction) m_Interaction->BeginWaitCursor();
    Link().ScanDevices(); // its outcome shows in the list read next
    const int listed = Link().GetControllerList();
    if (m_Interaction) m_Interaction->EndWaitCursor();
    if (listed != 0) {
      Link().Disconnect();
      return;
    }
    const size_t length = std::min<size_t>(proto::get_u32le(Link().m_Buffer.data()), Link().m_Buffer.size());
    m_GlobalStatus->LoadControllers(server, std::span<const uint8_t>(Link().m_Buffer.data(), length), Link());
    if (m_GlobalStatus->GetControllers(server).empty()) {
      Link().Disconnect();
      return;
    }
    if (CMainFrame *frame = MainFrame()) frame->FillControllerCombo();
  }
  CreateControllerView();
}

} // namespace host
