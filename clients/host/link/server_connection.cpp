// Connection life cycle, sign-on and the two halves of every exchange.
#include "clients/host/link/server_connection.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

#include "clients/common/link/link_frames.h"
#include "clients/host/link/link_texts.h"

namespace host {

CServerConnection::CServerConnection(ClientContext &app) : app_(&app) {}

// Fields missing from this list take their in-class defaults, so a new field is silently reset in
// copies unless it is added here. The buffer and the last-error fields start at zero in this way.
CServerConnection::CServerConnection(const CServerConnection &other)
    : m_DiskArrayCount(other.m_DiskArrayCount), m_DiskArrays(other.m_DiskArrays),
      m_ArrayMapCount(other.m_ArrayMapCount), m_ArrayMap(other.m_ArrayMap),
      m_LogicalDriveCount(other.m_LogicalDriveCount), m_LogicalDrives(other.m_LogicalDrives),
      m_FirmwareNumber(other.m_FirmwareNumber), m_ConfigKind(other.m_ConfigKind),
      m_ControllerSizeValue(other.m_ControllerSizeValue), m_ControllerFlags(other.m_ControllerFlags),
      m_StripeSizeCount(other.m_StripeSizeCount), m_DefaultStripeSize(other.m_DefaultStripeSize),
      m_DriverVersion(other.m_DriverVersion), m_MaxLogicalDrives(other.m_MaxLogicalDrives),
      m_MaxArraysPerDrive(other.m_MaxArraysPerDrive), m_TargetsPerChannel(other.m_TargetsPerChannel),
      m_ChannelCount(other.m_ChannelCount), m_MaxArrayDrives(other.m_MaxArrayDrives),
      m_NewInterface(other.m_NewInterface), m_ConfigGroupCount(other.m_ConfigGroupCount),
      m_HotSpareCount(other.m_HotSpareCount), m_HotSpares(other.m_HotSpares), app_(other.app_),
      link_(other.link_) {}

CServerConnection::~CServerConnection() = default;

int CServerConnection::Connect(uint32_t address) {
  m_LastTransportFailure = kTransportOk;
  // The load check must come first: htons is called through the loaded library's table. Only the
  // port is converted, since the address already arrives in network byte order.
  if (plat::SocketLibraryLoaded() &&
      link_.Connect(address, (plat::LoadedSockets().htons)(app_->m_DataPort)) == 0)
    return 0;
  m_LastTransportFailure = kTransportCommunication;
  return -1;
}

void CServerConnection::Disconnect() { link_.Disconnect(); }

int ConnectWithWaitCursor(uint32_t address, CServerConnection &connection) {
  // Probe threads connect too: the cursor belongs to the user-interface thread.
  const QCoreApplication *qt = QCoreApplication::instance();
  plat::Interaction *ui = qt && QThread::currentThread() == qt->thread() ? connection.App().m_Interaction : nullptr;
  if (ui) ui->BeginWaitCursor();
  const int result = connection.Connect(address);
  if (ui) ui->EndWaitCursor();
  return result;
}

int CServerConnection::Login(std::string_view user, std::string_view password) {
  plat::Interaction *ui = app_->m_Interaction;
  if (ui) ui->BeginWaitCursor();
  // Each return after the cursor starts goes through done, which keeps BeginWaitCursor and
  // EndWaitCursor paired.
  const auto done = [ui](int result) {
    if (ui) ui->EndWaitCursor();
    return result;
  };
  // A held connection would leave its kivserv running: sign on over a fresh one.
  Disconnect();
  const uint32_t address = app_->GetCurrentServerAddress();
  // With no address the login ends without a box or an unreachable mark, but the held connection
  // is already gone.
  if (address == 0) return done(-2);
  if (ConnectWithWaitCursor(address, *this) != 0) {
    app_->MarkCurrentServerUnreachable();
    ShowBox(texts::kConnectError);
    return done(-2);
  }
  common::BuildSignOnRequest(m_Buffer, user, password);
  SendRequest(common::kSignOnRequestSize);
  const int received = ReceiveReply();
  // The reply is read over the request, so a short or missing one leaves credential bytes in the
  // buffer. The wipe therefore runs before the outcome is judged, on success and failure alike.
  common::WipeSignOnRequest(m_Buffer);
  return done(common::SignOnAccepted(m_Buffer, received) ? 0 : -2);
}

namespace {
// Call this directly after the failed socket call, because a later one may replace the last error.
// ExchangeNcmd signs on again only for -3.
int ResetOr(int other) { return plat::LoadedSockets().WSAGetLastError() == plat::WSAECONNRESET ? -3 : other; }
} // namespace

int CServerConnection::SendRequest(uint32_t length) {
  // Cleared before the length check, so a refused length leaves no stale cause. Callers that
  // record their own cause must do so after the send.
  m_LastServerError = m_LastTransportFailure = m_LastFirmwareStatus = 0;
  if (length < 16 || length > m_Buffer.size()) return -1;
  common::CompleteRequestHeader(m_Buffer, length, m_NewInterface != 0);
  if (link_.Send(std::span(m_Buffer).first(length)) < 0) return ResetOr(-1);
  return int(length);
}

int CServerConnection::ReceiveReply() {
  const common::Reply reply = link_.Receive(m_Buffer);
  switch (reply.outcome) {
  case common::ReplyOutcome::Complete: return int(reply.received);
  // Not a reply length: Login and the exchanges must treat 0 as no reply, and the socket is not
  // dropped here.
  case common::ReplyOutcome::Closed: return 0;
  case common::ReplyOutcome::ReceiveError: return ResetOr(-2);
  case common::ReplyOutcome::BadLengthWord:
  case common::ReplyOutcome::LongerThanAnnounced:
  case common::ReplyOutcome::NotItsReply:
    // The stream can no longer be followed.
    Disconnect();
    return -2;
  }
  return -2;
}

// Without an interaction nothing is shown, so callers also record the cause in the error fields.
void CServerConnection::ShowBox(const char *text) {
  if (!app_->m_Interaction) return;
  plat::BoxRequest box;
  box.text = text;
  box.buttons = plat::BoxButtons::Ok;
  box.icon = plat::BoxIcon::Error;
  app_->m_Interaction->ShowBox(box);
}

// The format must take exactly one unsigned 32-bit value; text beyond 95 characters is cut.
void CServerConnection::ShowCode(const char *format, uint32_t code) {
  char text[96];
  std::snprintf(text, sizeof text, format, code);
  ShowBox(text);
}

} // namespace host
