// The two general forms the maintenance windows and the configuration
// engine use: a pass-through frame built from its parts (flash image
// commands), and a SCSI command to a device behind a controller
// (KIVS_QRC_CDB).
#include <algorithm>
#include <cstring>

#include "clients/host/link/link_texts.h"
#include "clients/host/link/server_connection.h"
#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"
#include "protocol/kivs_passthru.h"

namespace host {

using namespace proto;

namespace {
constexpr size_t kMailboxCommand = 94, kTransferCode = 95, kTransferLength = 96;
constexpr size_t kLun = 108, kTarget = 109, kChannel = 110, kByte111 = 111, kParameters = 114;
constexpr uint8_t kTransferFromController = 16, kTransferToController = 0;
constexpr uint8_t kNcmdReplyCode = kivs_reply_code(KIVS_QRC_NCMD);

constexpr uint32_t kCdbDataLength = 256;
constexpr size_t kCdbResultSize = 36;
constexpr uint8_t kCdbReplyCode = kivs_reply_code(KIVS_QRC_CDB); // 148
} // namespace

int CServerConnection::SendQrcCmdChecked(uint8_t mailbox_command, uint8_t transfer_code, uint32_t length,
                                         uint8_t lun, uint8_t target, uint8_t channel, uint8_t byte111,
                                         uint8_t sub_opcode, std::span<const uint8_t, 10> parameters,
                                         std::span<uint8_t> data) {
  const uint8_t direction = transfer_code == kTransferFromController ? kDirFromController
                            : transfer_code == kTransferToController ? kDirToController
                                                                     : kDirNone;
  const uint32_t moved = direction == kDirNone ? 0 : length;
  // Frame and data must fit the buffer; a write's data must all be there.
  if (moved > kNcmdMaxData || (direction == kDirToController && data.size() < length)) return RefuseOversize();
  m_Buffer[kKhCmd] = KIVS_QRC_NCMD;
  m_Buffer[kKhCtl] = CurrentController();
  put_u32le(&m_Buffer[kNcmdDataLength], length);
  m_Buffer[kNcmdDirection] = direction;
  m_Buffer[kMailboxCommand] = mailbox_command;
  m_Buffer[kTransferCode] = transfer_code;
  put_u32le(&m_Buffer[kTransferLength], length);
  m_Buffer[kLun] = lun;
  m_Buffer[kTarget] = target;
  m_Buffer[kChannel] = channel;
  m_Buffer[kByte111] = byte111;
  m_Buffer[kNcmdSubOpcode] = sub_opcode;
  std::copy(parameters.begin(), parameters.end(), &m_Buffer[kParameters]);
  if (direction == kDirToController && length) std::memcpy(&m_Buffer[kNcmdData], data.data(), length);
  const uint32_t request = uint32_t(kNcmdFrameSize) + (direction == kDirToController ? length : 0);
  const uint32_t expected = uint32_t(kNcmdFrameSize) + (direction == kDirFromController ? length : 0);

  const int received = Exchange(request);
  if (received <= 0) {
    m_LastTransportFailure = kTransportCommunication;
    ShowBox(texts::kCommunicationError);
    return -2;
  }
  if (m_Buffer[kKhCmd] != kNcmdReplyCode) {
    m_LastTransportFailure = kTransportMismatch;
    ShowBox(texts::kCommandMismatch);
    return -2;
  }
  const uint16_t status = get_u16le(&m_Buffer[kKhStatus]);
  if (status || m_Buffer[kKhError]) {
    m_LastServerError = status ? status : m_Buffer[kKhError];
    ShowCode(texts::kServerError, m_LastServerError);
    return -2;
  }
  // A reply short of the frame and its data would leave stale bytes.
  if (received != int(expected)) {
    m_LastTransportFailure = kTransportCommunication;
    ShowBox(texts::kCommunicationError);
    return -2;
  }
  if (const uint16_t firmware = get_u16le(&m_Buffer[kNcmdCmdStatus])) {
    m_LastFirmwareStatus = firmware;
    ShowCode(texts::kFirmwareError, firmware);
    return firmware;
  }
  if (direction == kDirFromController)
    std::copy_n(&m_Buffer[kNcmdData], std::min<size_t>(length, data.size()), data.begin());
  return 0;
}

int CServerConnection::SendQrcCdb(uint8_t controller, uint8_t channel, uint8_t target,
                                  std::span<const uint8_t, 88> block, std::span<uint8_t, 36> result) {
  PutHeader(KIVS_QRC_CDB, controller, channel, target, 0);
  put_u32le(&m_Buffer[kQrcCdbDataLength], kCdbDataLength);
  put_u16le(&m_Buffer[kQrcCdbScsiStatus], 0);
  m_Buffer[kQrcCdbDirection] = kDirFromController;
  m_Buffer[kQrcCdbDirection + 1] = 0;
  std::copy(block.begin(), block.end(), &m_Buffer[kQrcCdbBlock]);
  const int received = Exchange(kQrcCdbFrameSize);
  if (received <= 0 || m_Buffer[kKhCmd] != kCdbReplyCode) return 1;
  if (const uint16_t status = get_u16le(&m_Buffer[kKhStatus])) return status;
  if (m_Buffer[kKhError]) return m_Buffer[kKhError];
  if (received < int(kQrcCdbFrameSize)) return received;
  if (const uint16_t command_status = get_u16le(&m_Buffer[kQrcCdbScsiStatus])) return command_status;
  // Only what arrived; the rest of the result is cleared.
  const size_t arrived = std::min<size_t>(size_t(received) - kQrcCdbFrameSize, kCdbResultSize);
  std::memcpy(result.data(), &m_Buffer[kQrcCdbData], arrived);
  std::fill(result.begin() + ptrdiff_t(arrived), result.end(), 0);
  return 0;
}

} // namespace host
