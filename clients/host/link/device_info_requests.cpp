// The device information requests: one logical drive or one physical
// device in the driver daemon's record layouts (qrc_logdev_stat_s, 128
// bytes; qrc_physdev_stat_s, 256 bytes), left at buffer byte 32 whatever
// the firmware. From firmware 3.00 (number 768) the daemon's own request
// travels through KIVS_REMOTEIOCTL; older firmware answers the older
// client requests, whose replies are rearranged into the same layout.
#include <array>
#include <cstring>

#include "clients/host/link/link_texts.h"
#include "clients/host/link/server_connection.h"
#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"
#include "protocol/kivs_passthru.h"
#include "protocol/qrc_codes.h"

namespace host {

using namespace proto;

namespace {

constexpr uint32_t kRemoteRoadFirmware = 768; // 3.00
constexpr size_t kClearedBytes = 7936;
constexpr size_t kLogRecordSize = 128, kPhysRecordSize = 256;
constexpr size_t kOldLogReply = 32, kOldPhysReply = 112;

// One field moved from an older reply into the record: size bytes from
// reply offset `from` to record offset `to`.
struct Move {
  size_t to, from, size;
};

// KIVS_GET_LOG_DEVICE_INFO's reply into qrc_logdev_stat_s (status u16 -> u32).
constexpr std::array<Move, 9> kLogMoves{{
    {8, 8, 1}, {9, 11, 1}, {10, 16, 1}, {11, 17, 1}, {36, 20, 4}, {40, 24, 4}, {44, 28, 4}, {84, 18, 1}, {85, 19, 1},
}};
// KIVS_GET_PHYS_DEVICE_INFO's reply into qrc_physdev_stat_s.
constexpr std::array<Move, 14> kPhysMoves{{
    {8, 8, 4},     {14, 100, 2},  {16, 16, 12}, {34, 102, 1}, {36, 28, 8},  {44, 36, 24}, {72, 60, 8},
    {80, 96, 4},   {108, 68, 8},  {116, 76, 16}, {132, 92, 4}, {140, 96, 4}, {144, 104, 2}, {146, 103, 1},
}};

template <size_t N>
void Rearrange(std::array<uint8_t, kLinkBufferSize> &buffer, size_t reply_size, const std::array<Move, N> &moves) {
  std::array<uint8_t, kOldPhysReply> reply{};
  std::memcpy(reply.data(), buffer.data(), reply_size);
  std::memset(buffer.data(), 0, kClearedBytes);
  uint8_t *record = &buffer[kRioRecord];
  put_u32le(record, get_u16le(&reply[kKhStatus]));
  for (const Move &m : moves) std::memcpy(record + m.to, &reply[m.from], m.size);
}

} // namespace

int CServerConnection::RemoteIoctl(uint32_t code, uint32_t record_size) {
  const uint32_t length = uint32_t(kRioRecord) + record_size;
  if (length > kLinkBufferSize) return -1;
  put_u32le(&m_Buffer[kKhLength], length);
  m_Buffer[kKhCmd] = KIVS_REMOTEIOCTL;
  put_u32le(&m_Buffer[kRioCode], code);
  if (SendRequest(length) != int(length)) {
    m_LastTransportFailure = kTransportCommunication;
    ShowBox(texts::kCommunicationError);
    return -1;
  }
  const int received = ReceiveReply();
  if (received >= int(kKivsHdrSize)) {
    const uint16_t status = get_u16le(&m_Buffer[kKhStatus]);
    m_LastServerError = status ? status : m_Buffer[kKhError];
    if (m_LastServerError) {
      ShowCode(texts::kServerError, m_LastServerError);
      return -2;
    }
  }
  if (received != int(length)) {
    m_LastTransportFailure = kTransportCommunication;
    ShowBox(texts::kCommunicationError);
    return -1;
  }
  if (m_Buffer[kKhCmd] != kivs_reply_code(KIVS_REMOTEIOCTL)) {
    m_LastTransportFailure = kTransportMismatch;
    ShowBox(texts::kCommandMismatch);
    return -2;
  }
  return 0;
}

int CServerConnection::GetLogDevInfoIoctl(uint8_t controller, uint8_t drive) {
  if (m_FirmwareNumber >= kRemoteRoadFirmware) {
    std::memset(m_Buffer.data(), 0, kClearedBytes);
    m_Buffer[kRioRecord + 8] = controller;
    m_Buffer[kRioRecord + 9] = drive;
    return RemoteIoctl(QRCIOC_GETLOGDEVINFOVALID, kLogRecordSize);
  }
  if (const int result = GetLogDeviceInfo(controller, drive); result != 0) return result;
  Rearrange(m_Buffer, kOldLogReply, kLogMoves);
  return 0;
}

int CServerConnection::GetPhysDevInfoIoctl(uint8_t controller, uint8_t channel, uint8_t target, uint8_t lun) {
  if (m_FirmwareNumber >= kRemoteRoadFirmware) {
    std::memset(m_Buffer.data(), 0, kClearedBytes);
    m_Buffer[kRioRecord + 8] = controller;
    m_Buffer[kRioRecord + 9] = channel;
    m_Buffer[kRioRecord + 10] = target;
    m_Buffer[kRioRecord + 11] = lun;
    return RemoteIoctl(QRCIOC_GETPHYSDEVINFOVALID, kPhysRecordSize);
  }
  // The older road searches itself, within the controller's geometry.
  for (uint32_t c = channel; c < m_ChannelCount; ++c) {
    for (uint32_t t = c == channel ? target : 0; t < m_TargetsPerChannel && t < 256; ++t) {
      const int result = GetPhysDeviceInfo(controller, uint8_t(c), uint8_t(t), lun);
      if (result == 0) {
        Rearrange(m_Buffer, kOldPhysReply, kPhysMoves);
        return 0;
      }
      // A device that is not there answers with a status; anything else ends the search.
      if (get_u16le(&m_Buffer[kKhStatus]) == 0 && m_Buffer[kKhError] == 0) return result;
    }
  }
  return -1;
}

} // namespace host
