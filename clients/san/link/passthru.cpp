// The controller pass-through exchange (KIVS_QRC_NCMD): frame, reply
// checks with their boxes and quiet flags, the over-temperature stop, and
// the general direct-command forms.
#include <algorithm>
#include <cstring>

#include "clients/common/link/link_frames.h"
#include "clients/platform/window_messages.h"
#include "clients/san/link/link_texts.h"
#include "clients/san/link/server_connection.h"
#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"
#include "protocol/kivs_passthru.h"

namespace san {

using namespace proto;

namespace {
constexpr uint8_t kReplyCode = kivs_reply_code(KIVS_QRC_NCMD); // 0xB0
constexpr uint16_t kOverTemperatureStatus = 0x403;
constexpr size_t kInfoTemperatureByte = kNcmdData + 148; // controller information byte 148
constexpr uint8_t kInfoOverTemperatureBit = 0x08;
constexpr size_t kTransferLength = kNcmdBlock + 4; // u32 at 96
constexpr size_t kControl = kNcmdBlock + 3;        // byte 95
constexpr size_t kParameters = kNcmdBlock + 22;    // bytes 114-123
constexpr size_t kParameterCount = 10;

// Firmware statuses of the server's own classes read as server errors.
bool IsServerClass(uint16_t status) {
  const uint16_t c = status & 0xF000;
  return c == 0xF000 || c == 0xE000 || c == 0xD000;
}
} // namespace

void CServerConnection::ClearFrame() { std::memset(m_Buffer.data(), 0, kNcmdFrameSize); }

int CServerConnection::SendNcmdToCurrentController(uint32_t data_length, uint8_t direction) {
  return SendQrcNcmdChecked(CurrentController(), data_length, direction, true, true);
}

int CServerConnection::SendQrcNcmd(uint8_t controller, uint32_t data_length, uint8_t direction, bool stop_check) {
  return SendQrcNcmdChecked(controller, data_length, direction, stop_check, true);
}

int CServerConnection::SendNcmdData(uint8_t controller, std::span<const uint8_t> data, bool stop_check) {
  // Data that does not fit is refused below, before anything is copied.
  if (data.size() <= kNcmdMaxData && !data.empty()) std::memcpy(&m_Buffer[kNcmdData], data.data(), data.size());
  return SendQrcNcmdChecked(controller, uint32_t(std::min<size_t>(data.size(), UINT32_MAX)), kDirToController,
                            stop_check, true);
}

int CServerConnection::SendQrcNcmdChecked(uint8_t controller, uint32_t data_length, uint8_t direction,
                                          bool stop_check, bool over_temperature_check) {
  if (stop_check && m_OverTemperatureStop) return -1;
  if (data_length > kNcmdMaxData) {
    // The frame and its data would not fit the buffer: refused unsent.
    return RefuseOversize(true);
  }
  const common::NcmdLengths n = common::FillNcmdFrame(m_Buffer, controller, data_length, direction);
  SendRequest(n.request);
  const int received = ReceiveReply();
  return CheckNcmdReply(controller, received, n.expected_reply, over_temperature_check);
}

int CServerConnection::CheckNcmdReply(uint8_t controller, int received, uint32_t expected,
                                      bool over_temperature_check) {
  const uint16_t status = get_u16le(&m_Buffer[kKhStatus]);
  const uint8_t error = m_Buffer[kKhError];
  if (status || error) {
    m_LastServerError = status ? status : error;
    if (over_temperature_check && OverTemperatureFired(controller)) return -2;
    if (!m_QuietAll) ShowCode(texts::kServerError, uint32_t(m_LastServerError));
    m_QuietAll = 0;
    return -2;
  }
  if (received != int(expected)) {
    m_CommError = 1;
    if (!m_QuietAll) ShowBox(texts::kCommunicationError, plat::BoxIcon::Error);
    m_QuietAll = 0;
    return -2;
  }
  if (m_Buffer[kKhCmd] != kReplyCode) {
    m_CommError = 2;
    if (!m_QuietAll) ShowBox(texts::kCommandMismatch, plat::BoxIcon::Error);
    m_QuietAll = 0;
    return -2;
  }
  if (const uint16_t firmware = get_u16le(&m_Buffer[kNcmdCmdStatus])) {
    m_FirmwareStatus = firmware;
    if (!m_QuietFirmwareError && !m_QuietAll) {
      if (!holding_firmware_boxes_) ShowFirmwareRefusal(firmware);
      else if (!held_firmware_status_) held_firmware_status_ = firmware;
    }
    m_QuietFirmwareError = m_QuietAll = 0;
    return -2;
  }
  common::ApplyNcmdResidue(m_Buffer);
  m_QuietFirmwareError = m_QuietAll = 0;
  return 0;
}

void CServerConnection::ShowFirmwareRefusal(uint16_t firmware) {
  ShowCode(IsServerClass(firmware) ? texts::kServerError : texts::kFirmwareError, firmware);
}

// A refusal with firmware status 0x403 may mean the controller shut down
// for over-temperature: its information tells. The read is quiet and
// leaves the refusal's error fields and the quiet flags as they were, so
// the refused command is reported as itself.
bool CServerConnection::OverTemperatureFired(uint8_t controller) {
  if (get_u16le(&m_Buffer[kNcmdCmdStatus]) != kOverTemperatureStatus) return false;
  const int32_t server_error = m_LastServerError, comm_error = m_CommError, firmware = m_FirmwareStatus;
  const int32_t quiet_all = m_QuietAll, quiet_firmware = m_QuietFirmwareError;
  m_QuietAll = 1;
  GetControllerInfo(controller);
  const bool hot = m_Buffer[kInfoTemperatureByte] & kInfoOverTemperatureBit;
  m_LastServerError = server_error;
  m_CommError = comm_error;
  m_FirmwareStatus = firmware;
  m_QuietAll = quiet_all;
  m_QuietFirmwareError = quiet_firmware;
  if (hot && context_->controller_window) plat::PostWindowMessage(context_->controller_window, plat::WM_CLOSE);
  return hot;
}

int CServerConnection::GetControllerInfo(uint8_t controller) {
  ClearBuffer();
  m_Buffer[kNcmdSubOpcode] = 1; // VQRCIOCTL_GETCONTROLLERINFO
  // Sent even while stopped, and with no over-temperature check of its
  // own: a 0x403 refusal of this very read must not read it again.
  const int result = SendQrcNcmdChecked(controller, 1024, kDirFromController, false, false);
  if (m_OverTemperatureStop) return -1;
  if (m_Buffer[kInfoTemperatureByte] & kInfoOverTemperatureBit) {
    ShowBox(texts::kOverTemperature, plat::BoxIcon::Error);
    m_OverTemperatureStop = 1;
    return -1;
  }
  return result;
}

int CServerConnection::GetCurrentControllerInfo() { return GetControllerInfo(CurrentController()); }

int CServerConnection::ReportFirmwareError(int result, bool show) {
  if (result != -2) return 0;
  if (m_FirmwareStatus) {
    if (show) ShowCode(texts::kFirmwareError, uint32_t(m_FirmwareStatus));
    return 1;
  }
  return (m_LastServerError || m_CommError) ? -1 : 0;
}

int CServerConnection::MaxHostWwnEntries() const {
  if (!m_NewInterface) return 16;
  return m_FirmwareNumber > 1891 ? 256 : 64;
}

namespace {
uint8_t DirectDirection(uint8_t control) {
  if (control == 0x10) return kDirFromController;
  if (control == 0) return kDirToController;
  return kDirNone;
}
} // namespace

int CServerConnection::RefuseOversize(bool quiet_applies) {
  RefuseUnsent();
  m_CommError = 1;
  if (!(quiet_applies && m_QuietAll)) ShowBox(texts::kCommunicationError, plat::BoxIcon::Error);
  if (quiet_applies) m_QuietAll = 0;
  return -2;
}

// The direct forms check length, code, server status, then firmware
// status, always with their boxes, and leave the quiet flags alone. A
// firmware refusal returns its status.
int CServerConnection::CheckDirectReply(int received, uint32_t expected) {
  if (received != int(expected)) {
    m_CommError = 1;
    ShowBox(texts::kCommunicationError, plat::BoxIcon::Error);
    return -2;
  }
  if (m_Buffer[kKhCmd] != kReplyCode) {
    m_CommError = 2;
    ShowBox(texts::kCommandMismatch, plat::BoxIcon::Error);
    return -2;
  }
  const uint16_t status = get_u16le(&m_Buffer[kKhStatus]);
  if (status || m_Buffer[kKhError]) {
    m_LastServerError = status ? status : m_Buffer[kKhError];
    ShowCode(texts::kServerError, uint32_t(m_LastServerError));
    return -2;
  }
  if (const uint16_t firmware = get_u16le(&m_Buffer[kNcmdCmdStatus])) {
    m_FirmwareStatus = firmware;
    ShowCode(IsServerClass(firmware) ? texts::kServerError : texts::kFirmwareError, firmware);
    return firmware;
  }
  return 0;
}

int CServerConnection::SendDirectCommandEx(uint8_t opcode, uint8_t control, uint32_t length, uint8_t b108,
                                           uint8_t b109, uint8_t b110, uint8_t b111, uint8_t sub_opcode,
                                           std::span<const uint8_t> parameters, std::span<uint8_t> data) {
  const uint8_t direction = DirectDirection(control);
  const bool sends = direction == kDirToController && length;
  if (length > kNcmdMaxData || (sends && data.size() < length)) return RefuseOversize(false);
  ClearFrame();
  m_Buffer[108] = b108;
  m_Buffer[109] = b109;
  m_Buffer[110] = b110;
  m_Buffer[111] = b111;
  m_Buffer[kNcmdSubOpcode] = sub_opcode;
  // As many parameter bytes as the sub-opcode's value, within the block.
  std::memcpy(&m_Buffer[kParameters], parameters.data(),
              std::min({size_t(sub_opcode), parameters.size(), kParameterCount}));
  if (sends) std::memcpy(&m_Buffer[kNcmdData], data.data(), length);
  const common::NcmdLengths n = common::FillNcmdFrame(m_Buffer, CurrentController(), length, direction);
  m_Buffer[kNcmdOpcode] = opcode;
  m_Buffer[kControl] = control;
  SendRequest(n.request);
  if (const int result = CheckDirectReply(ReceiveReply(), n.expected_reply)) return result;
  if (direction == kDirFromController)
    std::memcpy(data.data(), &m_Buffer[kNcmdData], std::min<size_t>(length, data.size()));
  return 0;
}

int CServerConnection::SendDirectCommand(uint8_t opcode, uint8_t control, uint32_t length, uint8_t b108,
                                         uint8_t b109, uint8_t b110) {
  // No data goes to the controller; opcodes 137-141 move none either way.
  uint8_t direction = DirectDirection(control);
  if (direction == kDirToController || (opcode >= 137 && opcode <= 141)) direction = kDirNone;
  if (length > kNcmdMaxData) return RefuseOversize(false);
  ClearFrame();
  m_Buffer[108] = b108;
  m_Buffer[109] = b109;
  m_Buffer[110] = b110;
  common::FillNcmdFrame(m_Buffer, CurrentController(), length, direction);
  m_Buffer[kNcmdOpcode] = opcode;
  m_Buffer[kControl] = control;
  SendRequest(uint32_t(kNcmdFrameSize));
  return CheckDirectReply(ReceiveReply(), uint32_t(kNcmdFrameSize + length));
}

} // namespace san
