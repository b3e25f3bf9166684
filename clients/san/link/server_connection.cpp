// Connection life cycle, sign-on and the two halves of every exchange.
#include "clients/san/link/server_connection.h"

#include <cstdio>
#include <cstring>

#include "clients/common/link/link_frames.h"
#include "clients/san/link/link_texts.h"

namespace san {

namespace {
// Each connection's m_StripeSizes points at this one table, so it has to outlive them all; its
// four entries match the initial m_StripeSizeCount of 4.
constexpr uint16_t kStripeSizesKb[] = {8, 16, 32, 64};
} // namespace

// Built on the first call. TheConnection's constructor takes this context as its default argument,
// so the context is finished first and destroyed last.
ClientContext &TheClientContext() {
  static ClientContext context;
  return context;
}

CServerConnection &TheConnection() {
  static CServerConnection connection;
  return connection;
}

CServerConnection::CServerConnection(ClientContext &context) : m_StripeSizes(kStripeSizesKb), context_(&context) {}

// m_Capture is not carried over, so a copy never owns its source's worker thread and its
// destructor has none to join. The atomic m_NewInterface cannot be copied as a member and is read
// with load().
CServerConnection::CServerConnection(const CServerConnection &other)
    : m_FirmwareNumber(other.m_FirmwareNumber), m_Family(other.m_Family), m_StripeSizes(kStripeSizesKb),
      m_MaxLogicalDrives(other.m_MaxLogicalDrives), m_MaxSpans(other.m_MaxSpans),
      m_MaxArrayDrives(other.m_MaxArrayDrives), m_NewInterface(other.m_NewInterface.load()),
      m_GroupCount(other.m_GroupCount), context_(other.context_), link_(other.link_) {}

// A capture worker ends first (it works on this connection); the capture
// files go with m_Capture; the socket stays open for the other sharers
// (the last one to go closes it).
CServerConnection::~CServerConnection() { JoinCaptureWorker(); }

plat::SOCKET CServerConnection::Socket() const { return link_.Socket(); }

void CServerConnection::Disconnect() { link_.Disconnect(); }

int CServerConnection::Connect(uint32_t address) {
  // The check comes first because htons is itself called through the loaded socket library.
  if (!plat::SocketLibraryLoaded()) return -1;
  return link_.Connect(address, (plat::LoadedSockets().htons)(context_->data_port));
}

int ConnectWithWaitCursor(uint32_t address, CServerConnection &connection) {
  plat::Interaction *ui = connection.Context().interaction;
  if (ui) ui->BeginWaitCursor();
  const int result = connection.Connect(address);
  if (ui) ui->EndWaitCursor();
  return result;
}

// The wait cursor nests: this method holds one around the whole sign-on and ConnectWithWaitCursor
// adds its own, so each return path must end the outer one.
int CServerConnection::Login(std::string_view user, std::string_view password, int tries) {
  plat::Interaction *ui = context_->interaction;
  if (ui) ui->BeginWaitCursor();
  // A held connection would leak its kivserv: sign on over a fresh one.
  Disconnect();
  if (ConnectWithWaitCursor(context_->current_server_address, *this) != 0) {
    if (context_->mark_current_server_offline) context_->mark_current_server_offline();
    ShowBox(texts::kConnectError, plat::BoxIcon::Error);
    if (ui) ui->EndWaitCursor();
    return -2;
  }
  bool accepted = false;
  // With tries 3, left goes 2, 1, 0 and three requests are sent; with 0 or a negative value the
  // loop body still runs once.
  int left = tries;
  do {
    if (left > 0) --left;
    accepted = SendLoginRequest(user, password) == 0;
  } while (!accepted && left > 0);
  if (ui) ui->EndWaitCursor();
  return accepted ? 0 : -2;
}

int CServerConnection::SendLoginRequest(std::string_view user, std::string_view password) {
  common::BuildSignOnRequest(m_Buffer, user, password);
  SendRequest(common::kSignOnRequestSize);
  const int received = ReceiveReply();
  // Wiped whatever the outcome, so a refused or unanswered sign-on leaves no password behind; the
  // verdict is read from the buffer after this.
  common::WipeSignOnRequest(m_Buffer);
  return common::SignOnAccepted(m_Buffer, received) ? 0 : 1;
}

int CServerConnection::SendRequest(uint32_t length) {
  // Below 16 bytes the client header would not fit.
  if (length < 16 || length > m_Buffer.size()) {
    RefuseUnsent();
    return -1;
  }
  common::CompleteRequestHeader(m_Buffer, length, m_NewInterface != 0);
  // Cleared before the send, so a nonzero value found later belongs to this exchange and not an
  // earlier one.
  m_LastServerError = m_CommError = m_FirmwareStatus = 0;
  return link_.Send(std::span(m_Buffer).first(length));
}

int CServerConnection::ReceiveReply() {
  const common::Reply reply = link_.Receive(m_Buffer);
  switch (reply.outcome) {
  case common::ReplyOutcome::Complete: return received_ = int(reply.received);
  case common::ReplyOutcome::Closed: return received_ = 0;
  case common::ReplyOutcome::BadLengthWord:
  case common::ReplyOutcome::LongerThanAnnounced:
  case common::ReplyOutcome::NotItsReply:
    // The stream can no longer be followed: nothing more is read from it.
    Disconnect();
    return received_ = -2;
  // Unlike the framing faults above, the remaining outcomes do not disconnect here.
  default: return received_ = -2;
  }
}

// Zeroes the fields so that a caller reading them after a refusal does not see an older exchange's
// error.
void CServerConnection::RefuseUnsent() { m_LastServerError = m_CommError = m_FirmwareStatus = 0; }

// Without an interaction object the text is dropped silently, so callers must still return their
// failure.
void CServerConnection::ShowBox(const std::string &text, plat::BoxIcon icon) {
  if (!context_->interaction) return;
  plat::BoxRequest box;
  box.text = text;
  box.buttons = plat::BoxButtons::Ok;
  box.icon = icon;
  context_->interaction->ShowBox(box);
}

// format must take exactly one unsigned value; text beyond 95 characters is cut off.
void CServerConnection::ShowCode(const char *format, uint32_t code) {
  char text[96];
  std::snprintf(text, sizeof text, format, code);
  ShowBox(text, plat::BoxIcon::Error);
}

} // namespace san
