// Old-interface controller commands (KIVS_QRC_CMD 21) with their transfer
// rules per opcode, the SCSI command for a device (KIVS_QRC_CDB 20), and
// the operations built on them: image read and write, the parameter record,
// device start, dual-controller status and the bus flags.
#include <algorithm>
#include <cstring>
#include <ctime>

#include "clients/san/link/server_connection.h"
#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"
#include "protocol/kivs_passthru.h"

namespace san {

using namespace proto;

namespace {

// Room for data behind the 32-byte frame.
constexpr size_t kQrcMaxData = kLinkBufferSize - kQrcCmdFrameSize;
constexpr uint8_t kReplyCode = kivs_reply_code(KIVS_QRC_CMD);    // 149
constexpr uint8_t kCdbReplyCode = kivs_reply_code(KIVS_QRC_CDB); // 148

// How an opcode moves data.
enum class Transfer {
  FromCaller,    // the caller's length from the controller
  ToCaller,      // the caller's length to the controller
  Fixed,         // a fixed length from the controller
  None,          // no data
  NoneCopyBack,  // no data; on success the caller's length is copied back
  ByParameter,   // 104: parameter 1 0 from, 1 to, else none
  FromOrNone,    // 112, 113: from the controller, none for length 0
  FromNoAddress, // 209, 211, 212: from the controller, header bytes 9-11 zero
  Image,         // 7: ReadConfigImageCmd
  Relinquish,    // 192: sent as 83 with no data
};

// fixed counts only with Transfer::Fixed. It is the length asked of the controller, whatever room
// the caller has.
struct TransferRule {
  uint8_t opcode;
  Transfer transfer;
  uint32_t fixed = 0;
};

// SendQrcCmd sends only opcodes listed here. Commands 16, 32 to 34, 96 and 105 are absent because
// their methods fill an OldRequest themselves. The first match wins, so an opcode should stand
// here once.
constexpr TransferRule kTransferRules[] = {
    {5, Transfer::Fixed, 96},          {7, Transfer::Image},
    {15, Transfer::NoneCopyBack},      {30, Transfer::NoneCopyBack},
    {20, Transfer::FromCaller},        {28, Transfer::FromCaller},
    {85, Transfer::FromCaller},        {89, Transfer::FromCaller},
    {97, Transfer::FromCaller},        {103, Transfer::FromCaller},
    {106, Transfer::FromCaller},       {35, Transfer::None},
    {43, Transfer::None},              {81, Transfer::None},
    {87, Transfer::None},              {61, Transfer::Fixed, 64},
    {77, Transfer::Fixed, 3108},       {78, Transfer::Fixed, 3108},
    {83, Transfer::Fixed, 192},        {104, Transfer::ByParameter},
    {112, Transfer::FromOrNone},       {113, Transfer::FromOrNone},
    {192, Transfer::Relinquish},       {209, Transfer::FromNoAddress},
    {211, Transfer::FromNoAddress},    {212, Transfer::FromNoAddress},
    {6, Transfer::ToCaller},           {42, Transfer::ToCaller},
    {60, Transfer::ToCaller},          {73, Transfer::ToCaller},
    {79, Transfer::ToCaller},          {88, Transfer::ToCaller},
    {210, Transfer::ToCaller},
};

const TransferRule *RuleOf(uint8_t opcode) {
  for (const TransferRule &r : kTransferRules)
    if (r.opcode == opcode) return &r;
  return nullptr;
}

// Opcodes of this file.
constexpr uint8_t kOpStartDevice = 16;
constexpr uint8_t kOpReadImage0 = 7;
constexpr uint8_t kOpReadImage1 = 78;
constexpr uint8_t kOpWriteImage0 = 6;
constexpr uint8_t kOpWriteImage1 = 79;
constexpr uint8_t kOpWriteImage2 = 96;
constexpr uint8_t kOpWriteParameters = 60;
constexpr uint8_t kOpReadParameters = 61;
constexpr uint8_t kOpEngineBlock = 73;
constexpr uint8_t kOpDualStatus = 85;
constexpr uint8_t kOpRelinquish = 83;
constexpr uint8_t kOpEssentialConfig = 103;

constexpr uint32_t kImage3108 = 3108;
constexpr uint32_t kImage3784 = 3784;
constexpr size_t kParameterRecordSize = 64;
constexpr size_t kEngineBlockSize = 72;
constexpr size_t kDualStatusSize = 20;
constexpr size_t kEssentialConfigSize = 3068;
constexpr uint32_t kImageWriteSettleMs = 10000;

// SCSI block (88 bytes) and the CDB's place in it.
constexpr size_t kBlockControl = 1;
constexpr size_t kBlockCdb = 10;
constexpr size_t kBlockSense = 22;
constexpr size_t kBlockStatus = 86;
constexpr uint8_t kControlDataIn = 0x21;
constexpr uint8_t kControlDataOut = 0x22;
constexpr uint32_t kScsiDataIn = 128;
constexpr size_t kScsiOutput = 36;

// The engine's command-73 block: 64 zero bytes, then a configuration
// stamp from the local clock: (hour + day) | (minute + second) << 8 |
// (month + two-digit year) << 16.
std::array<uint8_t, kEngineBlockSize> EngineBlock(int64_t wall_seconds) {
  std::array<uint8_t, kEngineBlockSize> block{};
  const std::time_t t = std::time_t(wall_seconds);
  std::tm local{};
  localtime_r(&t, &local);
  // Hour 14, day 5, minute 30, second 20, month 3 and tm_year 124 give the sums 19, 50 and 27, so
  // the stamp is 0x001B3213. The largest sums are 54, 119 and 111, so no part spills into the next
  // byte.
  const uint32_t stamp = uint32_t(local.tm_hour + local.tm_mday) |
                         uint32_t(local.tm_min + local.tm_sec) << 8 |
                         uint32_t(local.tm_mon + 1 + local.tm_year % 100) << 16;
  put_u32le(&block[64], stamp);
  return block;
}

} // namespace

// Fills the 32-byte frame (data to the controller follows at 32) and reads
// the reply: code 149 and 32 + in_length bytes, else -2; then the status
// word is the result. A server's refusal stays in m_LastServerError.
int CServerConnection::ExchangeOldCommand(const OldRequest &r) {
  const uint32_t data_length = r.direction == kDirToController ? uint32_t(r.out.size()) : r.in_length;
  // The limit holds for reads as well as writes, since the reply's data lands in the same buffer
  // behind the same 32 bytes.
  if (data_length > kQrcMaxData) {
    RefuseUnsent();
    return -2;
  }
  // Only the frame is cleared. Bytes behind it may still hold an earlier reply, but they are not
  // sent because length covers just the frame and r.out.
  std::memset(m_Buffer.data(), 0, kQrcCmdFrameSize);
  PutHeader(KIVS_QRC_CMD, r.controller, r.address[0], r.address[1], r.address[2]);
  put_u32le(&m_Buffer[kQrcCmdDataLength], data_length);
  m_Buffer[kQrcCmdDirection] = r.direction;
  m_Buffer[kQrcCmdOpcode] = r.opcode;
  std::copy(r.bytes.begin(), r.bytes.end(), &m_Buffer[kQrcCmdBytes2to7]);
  m_Buffer[kQrcCmdByte12] = r.byte31;
  uint32_t length = kQrcCmdFrameSize;
  if (r.direction == kDirToController && !r.out.empty()) {
    // r.out must lie outside m_Buffer, as memcpy does not allow overlapping ranges.
    // WriteControllerParameterBlock copies its record out first for this reason.
    std::memcpy(&m_Buffer[kQrcCmdData], r.out.data(), r.out.size());
    length += uint32_t(r.out.size());
  }
  const int received = Exchange(length);
  // Noted before the reply is checked, so the server's code is kept even when the method goes on
  // to return -2. The status word goes before the error byte.
  if (const uint16_t status = get_u16le(&m_Buffer[kKhStatus])) m_LastServerError = status;
  else if (m_Buffer[kKhError]) m_LastServerError = m_Buffer[kKhError];
  if (!ReplyIs(received, KIVS_QRC_CMD)) return -2;
  // The length must match exactly: a 64-byte read expects 96 bytes, a write or a command without
  // data expects 32. A short reply is therefore a failure, and after a 0 the callers can copy
  // in_length bytes without checking again.
  const uint32_t expected = kQrcCmdFrameSize + (r.direction == kDirFromController ? r.in_length : 0);
  if (received != int(expected)) return -2;
  // The controller's status is 0 to 65535, so its refusals are positive and cannot be confused
  // with -2.
  return get_u16le(&m_Buffer[kQrcCmdCmdStatus]);
}

int CServerConnection::SendQrcCmd(uint8_t opcode, uint8_t controller, uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4,
                                  std::span<uint8_t> data) {
  // The table decides the direction, not the caller. The result is 0, the controller's positive
  // status, or -2 when nothing was sent or no valid reply came.
  const TransferRule *rule = RuleOf(opcode);
  if (!rule || data.size() > kQrcMaxData) {
    // Outside the table, or more than the buffer holds: nothing is sent.
    RefuseUnsent();
    return -2;
  }
  // Command 7 leaves here because its opcode and length depend on the controller family, which the
  // table cannot express.
  if (rule->transfer == Transfer::Image) return ReadConfigImageCmd(controller, data);
  OldRequest r;
  r.opcode = opcode;
  r.controller = controller;
  // Parameters 1, 2 and 4 go into both the header address and the command bytes, while parameter 3
  // goes only into the command bytes.
  r.address = {p1, p2, p4};
  r.bytes = {p1, p2, p3, 0, 0, p4};
  switch (rule->transfer) {
  case Transfer::FromCaller: r.direction = kDirFromController, r.in_length = uint32_t(data.size()); break;
  case Transfer::ToCaller: r.direction = kDirToController, r.out = data; break;
  case Transfer::Fixed: r.direction = kDirFromController, r.in_length = rule->fixed; break;
  case Transfer::ByParameter:
    // For command 104, a first parameter other than 0 or 1 sends the frame with no data either
    // way.
    if (p1 == 0) r.direction = kDirFromController, r.in_length = uint32_t(data.size());
    else if (p1 == 1) r.direction = kDirToController, r.out = data;
    break;
  case Transfer::FromOrNone:
    if (!data.empty()) r.direction = kDirFromController, r.in_length = uint32_t(data.size());
    break;
  case Transfer::FromNoAddress:
    r.direction = kDirFromController, r.in_length = uint32_t(data.size());
    // The parameters still travel in the command bytes; only the header address is cleared.
    r.address = {};
    break;
  // The separate rule is needed because opcode 83 itself reads 192 bytes, while this form asks for
  // none.
  case Transfer::Relinquish: r.opcode = kOpRelinquish; break;
  default: break;
  }
  const int result = ExchangeOldCommand(r);
  if (result != 0) return result;
  // Copy what arrived; the rest of the caller's buffer is zeroed.
  const bool copies = r.direction == kDirFromController || rule->transfer == Transfer::NoneCopyBack;
  if (copies && !data.empty()) {
    // A fixed reply need not match the caller's room. Command 5 brings 96 bytes: a 128-byte buffer
    // gets them and 32 zeros, a 64-byte buffer gets the first 64.
    const size_t n = std::min<size_t>(r.in_length, data.size());
    std::memcpy(data.data(), &m_Buffer[kQrcCmdData], n);
    std::fill(data.begin() + n, data.end(), uint8_t(0));
  }
  return 0;
}

int CServerConnection::SendQrcCmdRecord(uint8_t controller, const OldCommandRecord &record) {
  OldRequest r;
  r.opcode = record.opcode;
  r.controller = controller;
  r.bytes = record.bytes2to7;
  r.byte31 = record.byte12;
  uint32_t length = 0;
  // The length is encoded in the command bytes themselves, in different byte orders. For 512
  // bytes, commands 32 and 33 start with 0x00 0x02, while 105 ends with 0x02 0x00. Command 34
  // sends no data, and other opcodes are refused.
  switch (record.opcode) {
  case 32: r.direction = kDirFromController, length = get_u16le(&record.bytes2to7[0]); break;
  case 33: r.direction = kDirToController, length = get_u16le(&record.bytes2to7[0]); break;
  case 34: r.direction = kDirToController; break;
  case 105: r.direction = kDirFromController, length = get_u16be(&record.bytes2to7[4]); break;
  default:
    RefuseUnsent();
    return -2;
  }
  // This check must come before first(length), which is undefined for a length beyond the span.
  if (length > record.data.size()) {
    RefuseUnsent();
    return -2;
  }
  if (r.direction == kDirToController) r.out = record.data.first(length);
  else r.in_length = length;
  const int result = ExchangeOldCommand(r);
  // Only length bytes are written. Unlike SendQrcCmd, the rest of the caller's buffer is left as
  // it was.
  if (result == 0 && r.direction == kDirFromController && length)
    std::memcpy(record.data.data(), &m_Buffer[kQrcCmdData], length);
  return result;
}

int CServerConnection::SendScsiBlock(uint8_t controller, uint8_t channel, uint8_t target,
                                     std::span<uint8_t, 88> block, std::span<uint8_t> data) {
  uint8_t direction = kDirNone;
  uint32_t length = 0;
  // The block's control byte chooses the direction; a value other than 0x21 or 0x22 sends the
  // block without data.
  if (block[kBlockControl] == kControlDataIn) {
    direction = kDirFromController;
    length = kScsiDataIn;
  } else if (block[kBlockControl] == kControlDataOut) {
    // The parameter list length of a 6-byte CDB.
    direction = kDirToController;
    // This is byte 14 of the block. A value of 24 there sends 24 bytes from data.
    length = block[kBlockCdb + 4];
  }
  // A data-in command needs 128 bytes of room in data, even if the device will return less.
  if (length > data.size() || length > kLinkBufferSize - kQrcCdbFrameSize) {
    RefuseUnsent();
    return 1;
  }
  std::memset(m_Buffer.data(), 0, kQrcCdbFrameSize);
  PutHeader(KIVS_QRC_CDB, controller, channel, target, 0);
  put_u32le(&m_Buffer[kQrcCdbDataLength], length);
  m_Buffer[kQrcCdbDirection] = direction;
  std::memcpy(&m_Buffer[kQrcCdbBlock], block.data(), block.size());
  uint32_t request = kQrcCdbFrameSize;
  if (direction == kDirToController && length) {
    std::memcpy(&m_Buffer[kQrcCdbData], data.data(), length);
    request += length;
  }
  const int received = Exchange(request);
  // Non-zero results come from different sources: 1 when no usable reply came, the server's error
  // byte or status word, or the SCSI status. The number alone does not tell which.
  if (received <= 0 || m_Buffer[kKhCmd] != kCdbReplyCode) return 1;
  if (m_Buffer[kKhError]) return m_Buffer[kKhError];
  if (const uint16_t status = get_u16le(&m_Buffer[kKhStatus])) {
    m_LastServerError = status;
    return status;
  }
  // Past this check the subtraction of the frame size below cannot wrap around.
  if (received < int(kQrcCdbFrameSize)) return received;
  if (const uint16_t scsi = get_u16le(&m_Buffer[kQrcCdbScsiStatus])) {
    // The device's sense and status byte come back into the caller's block.
    std::memcpy(&block[kBlockSense], &m_Buffer[kQrcCdbSense], kQrcCdbSenseSize);
    block[kBlockStatus] = m_Buffer[kQrcCdbStatusByte];
    return scsi;
  }
  block[kBlockStatus] = 0;
  if (direction == kDirFromController) {
    // What the device transferred, within what arrived and the caller's room.
    const size_t moved = std::min<size_t>({get_u32le(&m_Buffer[kQrcCdbDataLength]), size_t(received) - kQrcCdbFrameSize,
                                           data.size(), length});
    std::memcpy(data.data(), &m_Buffer[kQrcCdbData], moved);
    // If the device reports 36 of the 128 bytes, 36 are copied and bytes 36 to 127 are cleared, so
    // no old content of the buffer passes for device data.
    std::fill(data.begin() + moved, data.begin() + length, uint8_t(0));
  }
  return 0;
}

int CServerConnection::SendQrcCdb(uint8_t controller, uint8_t channel, uint8_t target,
                                  std::span<const uint8_t, 88> block, std::span<uint8_t, 36> output) {
  // SendScsiBlock writes sense and status into its block, and the caller's block is const, so a
  // copy takes them. They are dropped on return; the caller gets only the result.
  std::array<uint8_t, 88> copy;
  std::copy(block.begin(), block.end(), copy.begin());
  std::array<uint8_t, kScsiDataIn> data{};
  // Forces data-in whatever the caller's block says, so this method cannot send a parameter list.
  copy[kBlockControl] = kControlDataIn;
  const int result = SendScsiBlock(controller, channel, target, copy, data);
  // Of the 128 bytes only the first 36 are handed on. After a failure output is untouched.
  if (result == 0) std::copy_n(data.begin(), kScsiOutput, output.begin());
  return result;
}

int CServerConnection::ReadConfigImageCmd(uint8_t controller, std::span<uint8_t> destination) {
  const bool family1 = m_Family == 1;
  const uint32_t length = family1 ? kImage3108 : kImage3784;
  OldRequest r;
  r.opcode = family1 ? kOpReadImage1 : kOpReadImage0;
  r.controller = controller;
  r.direction = kDirFromController;
  r.in_length = length;
  const int result = ExchangeOldCommand(r);
  // A refusal is reported as itself, not as an image of whatever came.
  if (result != 0) return result < 0 ? -2 : result;
  // A smaller destination gets a truncated image, a larger one is padded: 3108 bytes in a
  // 3784-byte destination leave 676 zeros at the end.
  const size_t n = std::min<size_t>(length, destination.size());
  std::memcpy(destination.data(), &m_Buffer[kQrcCmdData], n);
  std::fill(destination.begin() + n, destination.end(), uint8_t(0));
  return 0;
}

int CServerConnection::ReadControllerParameterBlock(uint8_t controller) {
  OldRequest r;
  r.opcode = kOpReadParameters;
  r.controller = controller;
  r.direction = kDirFromController;
  // The record is not copied anywhere: it stays in m_Buffer behind the frame, where the caller
  // reads or edits it and WriteControllerParameterBlock picks it up. Another exchange in between
  // would replace it.
  r.in_length = kParameterRecordSize;
  const int result = ExchangeOldCommand(r);
  return result < 0 ? -2 : result;
}

int CServerConnection::WriteControllerParameterBlock(uint8_t controller, bool offer_reset) {
  std::array<uint8_t, kParameterRecordSize> record;
  std::memcpy(record.data(), &m_Buffer[kQrcCmdData], record.size());
  OldRequest r;
  r.opcode = kOpWriteParameters;
  r.controller = controller;
  r.direction = kDirToController;
  r.out = record;
  if (ExchangeOldCommand(r) < 0) return -2;
  // On the new interface the work ends here: neither the engine block nor the reset prompt
  // follows, even with offer_reset set.
  if (m_NewInterface) return 0;
  const std::array<uint8_t, kEngineBlockSize> block = EngineBlock(context_->clock->WallSeconds());
  // r is reused, so controller and direction carry over from the first command.
  r.opcode = kOpEngineBlock;
  r.out = block;
  ExchangeOldCommand(r);
  if (offer_reset) ResetControllerWithPrompt(controller);
  return 0;
}

int CServerConnection::WriteConfigurationCmd(uint8_t controller, std::span<const uint8_t> image) {
  // Family 1 writes with 79, families 2 and 3 with 96, the rest with 6. Families 2 and 3 are told
  // apart by the first command byte, which is 1 for family 3.
  uint8_t opcode = kOpWriteImage0;
  if (m_Family == 1) opcode = kOpWriteImage1;
  else if (m_Family == 2 || m_Family == 3) opcode = kOpWriteImage2;
  OldRequest r;
  r.opcode = opcode;
  r.controller = controller;
  r.bytes[0] = m_Family == 3 ? 1 : 0;
  r.direction = kDirToController;
  r.out = image;
  const int result = ExchangeOldCommand(r);
  if (result != 0) return result < 0 ? -2 : result;
  if (!m_NewInterface) SleepMs(kImageWriteSettleMs);
  return 0;
}

int CServerConnection::StartOrExpandResult(int status) {
  if (status == -2) {
    // Looks at the reply code still in m_Buffer, so this must run straight after the exchange. A
    // buffer without code 149 counts as a server error, a reply with it but of the wrong form as a
    // communication error.
    if (m_Buffer[kKhCmd] != kReplyCode) m_LastServerError = 1;
    else m_CommError = 1;
    return -2;
  }
  if (status != 0) {
    // The controller's refusal is a failure too.
    m_LastServerError = status;
    return -2;
  }
  return 0;
}

int CServerConnection::StartDeviceCmd(uint8_t controller, uint8_t channel, uint8_t target, uint8_t state) {
  OldRequest r;
  r.opcode = kOpStartDevice;
  r.controller = controller;
  r.address = {channel, target, 0};
  r.bytes = {channel, target, state, 0, 0, 0};
  // No data is attached, so the frame goes out alone with a data length of 0.
  r.direction = kDirToController;
  return StartOrExpandResult(ExchangeOldCommand(r));
}

int CServerConnection::GetDualControllerStatus(uint8_t controller) {
  if (m_NewInterface) {
    if (GetControllerInfo(controller) != 0) return kDualStatusUnknown;
    // GetControllerInfo leaves its answer in m_Buffer, so the byte must be read before another
    // request.
    return m_Buffer[kNcmdData + 533];
  }
  std::array<uint8_t, kDualStatusSize> status{};
  if (SendQrcCmd(kOpDualStatus, controller, 0, 0, 0, 0, status) != 0) return kDualStatusUnknown;
  return status[13];
}

uint32_t CServerConnection::GetDualControllerMode(uint8_t controller) {
  if (m_NewInterface) {
    if (GetControllerInfo(controller) != 0) return kDualStatusUnknown;
    return get_u32le(&m_Buffer[kNcmdData + 536]);
  }
  std::array<uint8_t, kDualStatusSize> status{};
  if (SendQrcCmd(kOpDualStatus, controller, 0, 0, 0, 0, status) != 0) return kDualStatusUnknown;
  // The mode is the last four bytes of the 20-byte answer, low byte first; the new interface has
  // it at offset 536 of the controller information.
  return get_u32le(&status[16]);
}

uint32_t CServerConnection::GetBusFlagsCmd() {
  std::vector<uint8_t> block(kEssentialConfigSize);
  // The failure value cannot be mistaken for flags, since the loop sets only bits 0 to 23.
  if (SendQrcCmd(kOpEssentialConfig, CurrentController(), 0, 0, 0, 0, block) != 0) return 0xFFFFFFFF;
  uint32_t flags = 0;
  for (int i = 0; i < 8; ++i) {
    // Each of the eight entries takes four bytes from offset 14, so entry 2 is at 22. With 0x20 in
    // its first byte and 0x22 in its second it sets bits 2, 10 and 18, which is 0x40404.
    const uint8_t *entry = &block[14 + 4 * i];
    if (entry[1] & 0x02) flags |= 1u << i;
    if (entry[1] & 0x20) flags |= 1u << (8 + i);
    if (entry[0] & 0x20) flags |= 1u << (16 + i);
  }
  return flags;
}

} // namespace san
