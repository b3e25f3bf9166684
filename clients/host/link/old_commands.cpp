// Old-interface controller commands (KIVS_QRC_CMD): a 32-byte command
// record (u32 data length at 16, status back at 20, direction at 22,
// opcode at 24, parameter bytes 25-31) with the data from byte 32. The
// opcode fixes which way data moves and how long request and reply are.
#include <algorithm>
#include <cstring>
#include <optional>

#include "clients/host/link/flash_descriptor.h"
#include "clients/host/link/server_connection.h"
#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"
#include "protocol/kivs_passthru.h"

namespace host {

using namespace proto;

// One old-interface request as the methods below describe it.
struct CServerConnection::OldCommand {
  uint8_t controller = 0, channel = 0, target = 0, lun = 0;
  uint8_t opcode = 0;
  std::array<uint8_t, 7> parameters{}; // bytes 25-31
  uint32_t length = 0;                 // data length in the record
  uint8_t direction = kDirNone;
  bool copy_back = false; // the reply's data go to the caller's area
};

namespace {
constexpr uint8_t kReplyCode = kivs_reply_code(KIVS_QRC_CMD); // 149

// Sizes of the data some opcodes always move.
constexpr uint32_t kEnquirySize = 96, kParameterSize = 64, kImage3108 = 3108, kImage3784 = 3784;
constexpr uint32_t kOpcode83Size = 192;
constexpr uint8_t kOpExpand = 42;
constexpr uint8_t kOpReadImage = 7, kOpStartDevice = 16, kOpWriteImage = 6, kOpWriteImage3108 = 79;
constexpr uint8_t kOpReadParameters = 61, kOpWriteParameters = 60, kOp192SentAs = 83;

// The request and reply lengths of a command record.
uint32_t RequestLength(uint8_t direction, uint32_t length) {
  return uint32_t(kQrcCmdFrameSize) + (direction == kDirToController ? length : 0);
}
uint32_t ReplyLength(uint8_t direction, uint32_t length) {
  return uint32_t(kQrcCmdFrameSize) + (direction == kDirFromController ? length : 0);
}

// SendQrcCmd's table: direction and data length by opcode (p1 for 104),
// or none for an opcode it does not send.
struct OldShape {
  uint8_t direction;
  uint32_t length;
  bool copy_back;
  bool clear_address; // the header's channel, target and LUN go out as 0
};
std::optional<OldShape> ShapeOf(uint8_t opcode, uint8_t p1, uint32_t caller_length, uint32_t image_size) {
  switch (opcode) {
  case 5: return OldShape{kDirFromController, kEnquirySize, true, false};
  case 6: case 42: case 60: case 73: case 79: case 88: case 210:
    return OldShape{kDirToController, caller_length, false, false};
  case 7: return OldShape{kDirFromController, image_size, true, false};
  // 15 and 30 move no data; what the caller's area gets back is what came: none.
  case 15: case 30: return OldShape{kDirNone, 0, true, false};
  case 35: case 43: case 81: case 87: case 192: return OldShape{kDirNone, 0, false, false};
  case 61: return OldShape{kDirFromController, kParameterSize, true, false};
  case 77: case 78: return OldShape{kDirFromController, kImage3108, true, false};
  case 83: return OldShape{kDirFromController, kOpcode83Size, true, false};
  case 20: case 28: case 85: case 89: case 97: case 103: case 106:
    return OldShape{kDirFromController, caller_length, true, false};
  case 104:
    if (p1 == 0) return OldShape{kDirFromController, caller_length, true, false};
    if (p1 == 1) return OldShape{kDirToController, caller_length, false, false};
    return OldShape{kDirNone, 0, false, false};
  case 112: case 113:
    return OldShape{caller_length ? kDirFromController : kDirNone, caller_length, caller_length != 0, false};
  case 209: case 211: case 212: return OldShape{kDirFromController, caller_length, true, true};
  default: return std::nullopt;
  }
}
} // namespace

// Builds, sends and judges one request; copies data back into in as told.
// Returns the command status, or -2 (unsent when the data do not fit the
// buffer or out is shorter than a write's length; no reply, a reply code
// other than 149, or a length other than expected, which sets
// *length_wrong).
int CServerConnection::SendOldCommand(const OldCommand &c, std::span<const uint8_t> out, std::span<uint8_t> in,
                                      bool *length_wrong) {
  const uint32_t request = RequestLength(c.direction, c.length);
  const uint32_t expected = ReplyLength(c.direction, c.length);
  if (length_wrong) *length_wrong = false;
  if (c.length > kQrcCmdMaxData || (c.direction == kDirToController && out.size() < c.length)) {
    m_LastServerError = m_LastTransportFailure = m_LastFirmwareStatus = 0;
    return -2;
  }
  PutHeader(KIVS_QRC_CMD, c.controller, c.channel, c.target, c.lun);
  put_u32le(&m_Buffer[kQrcCmdDataLength], c.length);
  put_u16le(&m_Buffer[kQrcCmdCmdStatus], 0);
  m_Buffer[kQrcCmdDirection] = c.direction;
  m_Buffer[kQrcCmdDirection + 1] = 0;
  m_Buffer[kQrcCmdOpcode] = c.opcode;
  std::copy(c.parameters.begin(), c.parameters.end(), &m_Buffer[kQrcCmdBytes2to7]);
  if (c.direction == kDirToController && c.length && out.data() != &m_Buffer[kQrcCmdData])
    std::memmove(&m_Buffer[kQrcCmdData], out.data(), c.length);
  const int received = Exchange(request);
  if (received <= 0 || m_Buffer[kKhCmd] != kReplyCode) return -2;
  if (received != int(expected)) {
    if (length_wrong) *length_wrong = true;
    return -2;
  }
  if (c.copy_back) {
    // Only what arrived; the rest of the caller's area is cleared.
    const size_t arrived = std::min<size_t>(size_t(received) - kQrcCmdData, in.size());
    std::copy_n(&m_Buffer[kQrcCmdData], arrived, in.begin());
    std::fill(in.begin() + ptrdiff_t(arrived), in.end(), 0);
  }
  return get_u16le(&m_Buffer[kQrcCmdCmdStatus]);
}

namespace {
uint32_t ImageSize(uint32_t config_kind) { return config_kind == kConfigOld ? kImage3108 : kImage3784; }
} // namespace

int CServerConnection::SendQrcCmd(uint8_t opcode, uint8_t controller, uint8_t p1, uint8_t p2, uint8_t p3, uint8_t lun,
                                  std::span<uint8_t> data) {
  const uint32_t caller_length = uint32_t(std::min<size_t>(data.size(), kLinkBufferSize));
  const std::optional<OldShape> shape = ShapeOf(opcode, p1, caller_length, ImageSize(m_ConfigKind));
  if (!shape) {
    m_LastServerError = m_LastTransportFailure = m_LastFirmwareStatus = 0;
    return -2;
  }
  OldCommand c;
  c.controller = controller;
  if (!shape->clear_address) {
    c.channel = p1;
    c.target = p2;
    c.lun = lun;
  }
  c.opcode = opcode == 192 ? kOp192SentAs : opcode;
  c.parameters = {p1, p2, p3, 0, 0, lun, 0};
  c.length = shape->length;
  c.direction = shape->direction;
  c.copy_back = shape->copy_back;
  return SendOldCommand(c, data, data);
}

int CServerConnection::ReadOldConfiguration(uint8_t controller, std::span<uint8_t> out) {
  OldCommand c;
  c.controller = controller;
  c.opcode = kOpReadImage;
  c.length = ImageSize(m_ConfigKind);
  c.direction = kDirFromController;
  c.copy_back = true;
  const int status = SendOldCommand(c, {}, out);
  return status < 0 ? -2 : status;
}

int CServerConnection::StartDeviceCmd(uint8_t controller, uint8_t channel, uint8_t target, uint8_t state) {
  OldCommand c;
  c.controller = controller;
  c.channel = channel;
  c.target = target;
  c.opcode = kOpStartDevice;
  c.parameters = {channel, target, state, 0, 0, 0, 0};
  c.direction = kDirToController;
  bool length_wrong = false;
  // A refusing status is returned: the drive did not start.
  if (const int status = SendOldCommand(c, {}, {}, &length_wrong); status >= 0) return status;
  // The cause, where the callers read it.
  if (length_wrong) m_LastTransportFailure = kTransportCommunication;
  else m_LastServerError = 1;
  return -2;
}

int CServerConnection::WriteConfigurationCmd(uint8_t controller, std::span<const uint8_t> image) {
  OldCommand c;
  c.controller = controller;
  c.opcode = m_ConfigKind == kConfigOld ? kOpWriteImage3108 : kOpWriteImage;
  c.length = uint32_t(std::min<size_t>(image.size(), kLinkBufferSize));
  c.direction = kDirToController;
  return SendOldCommand(c, image, {});
}

int CServerConnection::SendOldExpansion(uint8_t controller, uint8_t array, uint8_t raid,
                                        std::span<const uint8_t, kOldExpandSize> block) {
  OldCommand c;
  c.controller = controller;
  c.channel = array;
  c.target = raid;
  c.opcode = kOpExpand;
  c.parameters = {array, raid, 0, 0, 0, 0, 0};
  c.length = kOldExpandSize;
  c.direction = kDirToController;
  bool length_wrong = false;
  const int status = SendOldCommand(c, block, {}, &length_wrong);
  // A refusing status is returned as it stands: no expansion started.
  if (status >= 0) return status;
  if (length_wrong) m_LastTransportFailure = kTransportCommunication;
  else m_LastServerError = 1;
  return -2;
}

// The 64-byte block stays in the buffer at 32.
int CServerConnection::ReadControllerParameterBlock(uint8_t controller) {
  OldCommand c;
  c.controller = controller;
  c.opcode = kOpReadParameters;
  c.length = kParameterSize;
  c.direction = kDirFromController;
  return SendOldCommand(c, {}, {}) < 0 ? -2 : 0;
}

int CServerConnection::WriteControllerParameterBlock(uint8_t controller) {
  OldCommand c;
  c.controller = controller;
  c.opcode = kOpWriteParameters;
  c.length = kParameterSize;
  c.direction = kDirToController;
  // The caller placed the block at 32 already.
  return SendOldCommand(c, std::span(&m_Buffer[kQrcCmdData], kParameterSize), {}) < 0 ? -2 : 0;
}

int CServerConnection::SendQrcCmdRecord(uint8_t controller, std::span<const uint8_t, 16> record,
                                        std::span<uint8_t> data) {
  OldCommand c;
  c.controller = controller;
  c.opcode = record[0];
  c.parameters = {record[2], record[3], record[4], record[5], record[6], record[7], record[12]};
  const uint32_t record_length = uint32_t(record[2]) | uint32_t(record[3]) << 8;
  switch (record[0]) {
  case 32: // read from the controller
    c.length = record_length;
    c.direction = kDirFromController;
    c.copy_back = true;
    break;
  case 33: // write to the controller
    c.length = record_length;
    c.direction = kDirToController;
    break;
  case 34: c.direction = kDirToController; break;
  case 43:
    if (record[2] == 1) {
      c.direction = kDirToController;
    } else if (record[2] == 2) { // read the flash descriptor
      c.length = GetFlashDescriptorSize();
      c.direction = kDirFromController;
      c.copy_back = true;
    } else if (record[2] == 3) { // write it back
      c.length = GetFlashDescriptorSize();
      c.direction = kDirToController;
    } else {
      return -2;
    }
    break;
  case 105:
    c.length = uint32_t(record[6]) * 256 + record[7];
    c.direction = kDirFromController;
    c.copy_back = true;
    break;
  default:
    m_LastServerError = m_LastTransportFailure = m_LastFirmwareStatus = 0;
    return -2;
  }
  return SendOldCommand(c, data, data);
}

} // namespace host
