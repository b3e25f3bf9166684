// The new-interface pass-through exchange (KIVS_QRC_NCMD): the frame
// around what the command put in the buffer, one re-sign-on after a reset,
// and the reply checks with their boxes.
#include <algorithm>
#include <cstring>
#include <vector>

#include "clients/common/link/link_frames.h"
#include "clients/host/link/link_texts.h"
#include "clients/host/link/server_connection.h"
#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"
#include "protocol/kivs_passthru.h"

namespace host {

using namespace proto;

namespace {
constexpr uint8_t kReplyCode = kivs_reply_code(KIVS_QRC_NCMD); // 0xB0
// A data length word may carry a page number in bits 24-31; the length is below.
constexpr uint32_t kLengthBits = 0x00FFFFFF;

// The bytes a frame's data length moves (direction 2: all of it).
uint32_t MovedLength(uint32_t data_length, uint8_t direction) {
  return direction == kDirToController ? data_length : data_length & kLengthBits;
}
} // namespace

int CServerConnection::RefuseOversize() {
  m_LastServerError = m_LastFirmwareStatus = 0;
  m_LastTransportFailure = kTransportCommunication;
  ShowBox(texts::kCommunicationError);
  return -2;
}

int CServerConnection::SendNcmdToCurrentController(uint32_t data_length, uint8_t direction) {
  return SendQrcNcmd(CurrentController(), data_length, direction);
}

int CServerConnection::SendQrcNcmd(uint8_t controller, uint32_t data_length, uint8_t direction) {
  // Frame and data must fit the buffer both ways: refused unsent.
  if (MovedLength(data_length, direction) > kNcmdMaxData) {
    m_Quiet = 0;
    return RefuseOversize();
  }
  const common::NcmdLengths n = common::FillNcmdFrame(m_Buffer, controller, data_length, direction);
  const int received = ExchangeNcmd(n.request);
  const int result = CheckNcmdReply(received, n.expected_reply & kLengthBits);
  common::ApplyNcmdResidue(m_Buffer);
  m_Quiet = 0;
  return result;
}

// One exchange; after a reset, when the user chose to be remembered, one
// new sign-on and one resend of the kept request. A second reset signs on
// again but sends nothing more. The request is back in the buffer whenever
// no reply came, so the checks see its bytes and not the sign-on's.
int CServerConnection::ExchangeNcmd(uint32_t request_length) {
  const std::vector<uint8_t> kept(m_Buffer.begin(), m_Buffer.begin() + request_length);
  auto exchange = [&] {
    const int sent = SendRequest(request_length);
    return sent == -3 ? -3 : ReceiveReply();
  };
  auto sign_on_again = [&] {
    const bool signed_on = Login(app_->GetCurrentServerUserName(), app_->GetCurrentServerPassword()) == 0;
    std::memcpy(m_Buffer.data(), kept.data(), kept.size());
    return signed_on;
  };
  int received = exchange();
  if (received != -3 || !app_->m_RememberPassword) return received;
  if (!sign_on_again()) return received;
  received = exchange();
  if (received == -3) sign_on_again();
  return received;
}

int CServerConnection::CheckNcmdReply(int received, uint32_t expected) {
  int result = 0;
  const uint16_t status = get_u16le(&m_Buffer[kKhStatus]);
  if (status || m_Buffer[kKhError]) {
    m_LastServerError = status ? status : m_Buffer[kKhError];
    ShowCode(texts::kServerError, m_LastServerError);
    result = -2;
  }
  if (received != int(expected)) {
    m_LastTransportFailure = kTransportCommunication;
    ShowBox(texts::kCommunicationError);
    result = -2;
  }
  if (m_Buffer[kKhCmd] != kReplyCode) {
    m_LastTransportFailure = kTransportMismatch;
    ShowBox(texts::kCommandMismatch);
    result = -2;
  }
  if (const uint16_t firmware = get_u16le(&m_Buffer[kNcmdCmdStatus])) {
    m_LastFirmwareStatus = firmware;
    if (!m_Quiet) ShowCode(texts::kFirmwareError, firmware);
    result = -2;
  }
  return result;
}

int CServerConnection::SendNcmdData(std::span<const uint8_t> data) {
  // Data that does not fit is refused by the send, before anything is copied.
  const uint32_t length = uint32_t(std::min<size_t>(data.size(), kLinkBufferSize));
  if (length <= kNcmdMaxData && length) std::memcpy(&m_Buffer[kNcmdData], data.data(), length);
  return SendNcmdToCurrentController(length, kDirToController);
}

int CServerConnection::TrySendNcmd(uint32_t data_length, uint8_t direction) {
  if (MovedLength(data_length, direction) > kNcmdMaxData) {
    RefuseOversize();
    return 0;
  }
  const common::NcmdLengths n = common::FillNcmdFrame(m_Buffer, CurrentController(), data_length, direction);
  const int sent = SendRequest(n.request);
  const int received = sent < 0 ? sent : ReceiveReply();
  if (get_u16le(&m_Buffer[kKhStatus]) || m_Buffer[kKhError]) return 0;
  if (received != int(n.expected_reply & kLengthBits)) {
    m_LastTransportFailure = kTransportCommunication;
    ShowBox(texts::kCommunicationError);
    return 0;
  }
  if (m_Buffer[kKhCmd] != kReplyCode) {
    m_LastTransportFailure = kTransportMismatch;
    ShowBox(texts::kCommandMismatch);
    return 0;
  }
  if (const uint16_t firmware = get_u16le(&m_Buffer[kNcmdCmdStatus])) {
    m_LastFirmwareStatus = firmware;
    if (!m_Quiet) ShowCode(texts::kFirmwareError, firmware);
    return 0;
  }
  return get_u32le(&m_Buffer[kNcmdResidue]) == 0 ? 1 : 0;
}

} // namespace host
