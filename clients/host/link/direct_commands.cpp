// The two general forms the maintenance windows and the configuration
// engine use: a pass-through frame built from its parts (flash image
// commands), and a SCSI command to a device behind a controller
// (KIVS_QRC_CDB).
#include <algorithm>
#include <cstring>
#include <utility>

#include "clients/host/link/link_texts.h"
#include "clients/host/link/server_connection.h"
#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"
#include "protocol/kivs_passthru.h"

namespace host {

using namespace proto;

namespace {
// These are offsets from the start of m_Buffer. The ten parameter bytes fill 114 to 123, and 123
// is also where PutLockId stores the lock identifier, so the caller's last parameter byte goes out
// in that place.
constexpr size_t kMailboxCommand = 94, kTransferCode = 95, kTransferLength = 96;
constexpr size_t kLun = 108, kTarget = 109, kChannel = 110, kByte111 = 111, kParameters = 114;
constexpr uint8_t kTransferFromController = 16, kTransferToController = 0;
constexpr uint8_t kNcmdReplyCode = kivs_reply_code(KIVS_QRC_NCMD);

constexpr uint32_t kCdbDataLength = 256;
constexpr size_t kCdbResultSize = 36;
constexpr uint8_t kCdbReplyCode = kivs_reply_code(KIVS_QRC_CDB); // 148
constexpr uint16_t kScsiCheckCondition = 2; // SCSI SAM status CHECK CONDITION
constexpr size_t kCdbSenseCopied = 16;
} // namespace

// Builds the frame in m_Buffer, exchanges it and tests the reply in a fixed order: arrival, reply
// code, server status, length, firmware status. Failures up to the length test return -2 and show
// a box even when quiet was set; a firmware refusal returns its nonzero status, and 0 means
// success.
int CServerConnection::SendQrcCmdChecked(uint8_t mailbox_command, uint8_t transfer_code, uint32_t length,
                                         uint8_t lun, uint8_t target, uint8_t channel, uint8_t byte111,
                                         uint8_t sub_opcode, std::span<const uint8_t, 10> parameters,
                                         std::span<uint8_t> data) {
  // The firmware box is left to a caller that set the quiet flag; the flag
  // holds for this command only.
  const bool quiet = std::exchange(m_Quiet, 0u) != 0;
  // The transfer code alone picks the direction: 16 reads, 0 writes, and any other value moves no
  // data.
  const uint8_t direction = transfer_code == kTransferFromController ? kDirFromController
                            : transfer_code == kTransferToController ? kDirToController
                                                                     : kDirNone;
  // Without a data phase the length is not held against the limit, though it is still written into
  // both length fields below.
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
  // Data travels one way only. For 512 bytes, a read sends the bare frame and expects frame plus
  // 512; a write sends frame plus 512 and expects the bare frame.
  const uint32_t request = uint32_t(kNcmdFrameSize) + (direction == kDirToController ? length : 0);
  const uint32_t expected = uint32_t(kNcmdFrameSize) + (direction == kDirFromController ? length : 0);

  const int received = Exchange(request);
  if (received <= 0) {
    m_LastTransportFailure = kTransportCommunication;
    ShowBox(texts::kCommunicationError);
    return -2;
  }
  // This comes before the status is read, since the status of a reply to some other command says
  // nothing about this one.
  if (m_Buffer[kKhCmd] != kNcmdReplyCode) {
    m_LastTransportFailure = kTransportMismatch;
    ShowBox(texts::kCommandMismatch);
    return -2;
  }
  // The 16-bit status wins over the one-byte error when both are set. Testing them before the
  // length lets a short refusal report its own code instead of a communication error.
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
  // The caller's data stays untouched when the firmware refuses, as the copy comes after this
  // return.
  if (const uint16_t firmware = get_u16le(&m_Buffer[kNcmdCmdStatus])) {
    m_LastFirmwareStatus = firmware;
    if (!quiet) ShowCode(texts::kFirmwareError, firmware);
    return firmware;
  }
  // Unlike a write, a read into a smaller buffer is not refused: the caller gets as many leading
  // bytes as fit.
  if (direction == kDirFromController)
    std::copy_n(&m_Buffer[kNcmdData], std::min<size_t>(length, data.size()), data.begin());
  return 0;
}

void CServerConnection::PutQrcCdbFrame(uint8_t controller, uint8_t channel, uint8_t target, uint8_t lun,
                                       std::span<const uint8_t, 88> block, uint32_t length_field,
                                       uint8_t direction) {
  // Clears the frame only, not the data area behind it, so write data has to be copied in after
  // this call.
  std::memset(m_Buffer.data(), 0, kQrcCdbFrameSize);
  PutHeader(KIVS_QRC_CDB, controller, channel, target, lun);
  put_u32le(&m_Buffer[kQrcCdbDataLength], length_field);
  m_Buffer[kQrcCdbDirection] = direction;
  std::copy(block.begin(), block.end(), &m_Buffer[kQrcCdbBlock]);
}

// The short form always reads, addresses LUN 0 and shows no box of its own. Any nonzero return is
// a failure: 1 for a missing or foreign reply, otherwise a status, an error byte, the length of a
// short reply or the SCSI status. The result is written only on success.
int CServerConnection::SendQrcCdb(uint8_t controller, uint8_t channel, uint8_t target,
                                  std::span<const uint8_t, 88> block, std::span<uint8_t, 36> result) {
  PutQrcCdbFrame(controller, channel, target, 0, block, kCdbDataLength, kDirFromController);
  const int received = Exchange(kQrcCdbFrameSize);
  if (received <= 0 || m_Buffer[kKhCmd] != kCdbReplyCode) return 1;
  if (const uint16_t status = get_u16le(&m_Buffer[kKhStatus])) return status;
  if (m_Buffer[kKhError]) return m_Buffer[kKhError];
  // This also keeps the subtraction below from wrapping around.
  if (received < int(kQrcCdbFrameSize)) return received;
  if (const uint16_t command_status = get_u16le(&m_Buffer[kQrcCdbScsiStatus])) return command_status;
  // Only what arrived; the rest of the result is cleared.
  const size_t arrived = std::min<size_t>(size_t(received) - kQrcCdbFrameSize, kCdbResultSize);
  // If 20 data bytes follow the frame, 20 are copied and the last 16 of the 36 are zeroed.
  std::memcpy(result.data(), &m_Buffer[kQrcCdbData], arrived);
  std::fill(result.begin() + ptrdiff_t(arrived), result.end(), 0);
  return 0;
}

// The general form returns 0 on success, kCdbCheckCondition when sense bytes were copied, -1 for a
// reply of the wrong length, and -2 when the command was not sent, not answered properly or
// refused by the server.
int CServerConnection::SendQrcCdb(uint8_t controller, uint8_t channel, uint8_t target, uint8_t lun,
                                  std::span<const uint8_t, 88> block, uint32_t data_length,
                                  std::span<uint8_t> data, std::span<uint8_t, 64> sense, uint8_t direction) {
  // What the frame and the caller's buffer cannot carry is not sent.
  if (data_length > kQrcCdbMaxData || data.size() < data_length) return -2;
  // The length field counts differently by direction: a read of 56 bytes announces 56 plus the
  // frame size, a write of 56 announces just 56, and no data announces the frame alone.
  const uint32_t length_field = direction == kDirFromController ? data_length + uint32_t(kQrcCdbFrameSize)
                                : direction == kDirToController  ? data_length
                                                                 : uint32_t(kQrcCdbFrameSize);
  PutQrcCdbFrame(controller, channel, target, lun, block, length_field, direction);
  uint32_t request = uint32_t(kQrcCdbFrameSize);
  if (direction != kDirNone && direction != kDirFromController) {
    std::copy_n(data.begin(), data_length, &m_Buffer[kQrcCdbData]);
    request += data_length;
  }
  const int received = Exchange(request);
  if (received <= 0 || m_Buffer[kKhCmd] != kCdbReplyCode) return -2;
  if (received >= int(kKivsHdrSize)) {
    const uint16_t status = get_u16le(&m_Buffer[kKhStatus]);
    // Stored even when it is 0, so an answered command wipes the error left by an earlier one.
    m_LastServerError = status ? status : m_Buffer[kKhError];
    if (m_LastServerError) return -2; // a refusal (0xF215: no SCSI slot on an internal controller)
  }
  // Sense bytes are read only from a reply long enough to hold them.
  if (received >= int(kQrcCdbFrameSize) && get_u16le(&m_Buffer[kQrcCdbScsiStatus]) == kScsiCheckCondition) {
    // Only the first 16 of the 64 sense bytes are written. This path comes before the length test
    // because a failed command may return less data than was asked for.
    std::copy_n(&m_Buffer[kQrcCdbSense], kCdbSenseCopied, sense.begin());
    return kCdbCheckCondition;
  }
  // A read may bring more than was asked for, and the surplus is ignored; without read data the
  // reply must be exactly one frame.
  const bool complete = direction == kDirFromController ? received >= int(kQrcCdbFrameSize + data_length)
                                                        : received == int(kQrcCdbFrameSize);
  if (!complete) return -1;
  if (direction == kDirFromController) std::copy_n(&m_Buffer[kQrcCdbData], data_length, data.begin());
  return 0;
}

int CServerConnection::InquireDevice(uint8_t controller, uint8_t channel, uint8_t target, uint8_t lun,
                                     std::span<uint8_t, 56> inquiry, std::span<uint8_t, 64> sense) {
  // Both outputs are cleared first, so after a failure the inquiry reads as zeros, and so do the
  // sense bytes that SendQrcCdb does not fill.
  std::fill(inquiry.begin(), inquiry.end(), 0);
  std::fill(sense.begin(), sense.end(), 0);
  std::array<uint8_t, kQrcCdbBlockSize> block{};
  // Channel 1 and target 3 give 0x13. A target of 18 would keep only its low four bits, 2, while
  // the frame header still receives the full number.
  block[0] = uint8_t((channel << 4) | (target & 0x0F)); // 4 bits each: the frame's bytes 8-11 address the device
  block[1] = 0x21;
  put_u16le(&block[2], 0x80);
  block[8] = 6;    // command length
  block[9] = 0x40; // sense length
  // SCSI SPC INQUIRY (opcode 0x12), allocation length 56.
  const uint8_t cdb[6] = {0x12, 0, 0, 0, uint8_t(inquiry.size()), 0};
  // The command bytes start at offset 10 of the block, and their number must match the 6 stored in
  // block[8].
  std::copy(std::begin(cdb), std::end(cdb), block.begin() + 10);
  return SendQrcCdb(controller, channel, target, lun, block, uint32_t(inquiry.size()), inquiry, sense,
                    kDirFromController);
}

} // namespace host
