// The controller pass-through commands: 48 (new-interface command), 21
// (old-interface command), 20 (SCSI command to a device) and 41 (adapter
// request). Each checks rights and lengths, fills its driver record from
// the frame, and answers with the frame and any data that came back. Any
// status of the exchange, transport or driver, becomes kh_Status as it is;
// the controller's own status travels in the frame.
#include <algorithm>
#include <array>
#include <cstring>

#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"
#include "protocol/kivs_passthru.h"
#include "protocol/kivs_status.h"
#include "server/command_table.h"
#include "server/driver_calls.h"
#include "server/handlers.h"
#include "server/passthru_checks.h"
#include "server/passthru_trace.h"
#include "vxllib/vxl_debug.h"

namespace kivserv {

namespace {

using namespace proto;
namespace st = proto::status;

// Rule and handler record are both sized from the same ioctl code, so the room left for data in
// one exchange follows the record that is really sent.
constexpr FrameRule kNcmdRule{kNcmdFrameSize, qrc_record_size(QRCIOC_USER_NCMD), st::kNcmdDataLengthWrong,
                              st::kNcmdLengthWrong};
constexpr FrameRule kQrcCmdRule{kQrcCmdFrameSize, qrc_record_size(QRCIOC_USER_CMD), st::kQrcCmdDataLengthWrong,
                                st::kQrcCmdLengthWrong};
constexpr FrameRule kCdbRule{kQrcCdbFrameSize, qrc_record_size(QRCIOC_USER_CDB), st::kCdbDataLengthWrong,
                             st::kCdbLengthWrong};
constexpr FrameRule kHbaRule{kHbaFrameSize, qrc_record_size(QRCIOC_HBAIOCTL), st::kHbaDataLengthWrong,
                             st::kHbaLengthWrong};

// qrc_user_ncmd_s.
constexpr size_t kUncmdDataLength = 4, kUncmdController = 8, kUncmdByte12 = 12, kUncmdDirection = 13,
                 kUncmdCmdStatus = 14, kUncmdSenseWord = 16, kUncmdBlock = 36;
// qrc_user_cmd_s.
constexpr size_t kUcmdDataLength = 4, kUcmdController = 12, kUcmdDirection = 13, kUcmdCmdStatus = 14,
                 kUcmdOpcode = 16, kUcmdBytes2to7 = 18, kUcmdByte12 = 28;
// qrc_user_cdb_s.
constexpr size_t kUcdbDataLength = 4, kUcdbAddress = 12, kUcdbDirection = 16, kUcdbStatus = 18, kUcdbBlock = 20,
                 kUcdbTransferred = 22, kUcdbSense = 42, kUcdbScsiStatus = 106;
// The host-adapter record.
constexpr size_t kHbaAddress = 4, kHbaRecByte8 = 8, kHbaRecByte9 = 9, kHbaRecDirection = 10, kHbaRecResult = 11,
                 kHbaRecWord12 = 12, kHbaRecWord16 = 16, kHbaRecDataLength = 20;

constexpr uint8_t kOpReadEnclosureStatus = 0x69; // its returned data is not dumped

// The span lies over the connection's message buffer, so outgoing data is read from the frame and
// returned data lands where the reply needs it, with no copy. It checks no bounds: call it only
// with a length that check_frame has accepted.
std::span<uint8_t> data_at(Connection &conn, size_t at, uint32_t length) { return {conn.msg() + at, length}; }

// The exchange's status into kh_Status; true when it succeeded.
bool exchanged(Connection &conn, uint32_t status) {
  // Stored on success too, so a zero replaces whatever the client had sent in kh_Status; the
  // handlers here set it nowhere else on their success path.
  put_u16le(conn.msg() + kKhStatus, uint16_t(status));
  return status == 0;
}

} // namespace

// Rebuilds the 32-byte command block from the client's frame instead of passing it through, so
// only the bytes picked below reach the driver. The interface flag is tested first, then the
// right, then direction and lengths; the driver is called only once all of them pass.
uint32_t kiv_qrc_ncmd(Connection &conn) {
  uint8_t *m = conn.msg();
  if (!(m[kKhFlags] & kKivsFlagNewInterface)) return status_reply(conn, st::kNcmdNotNewInterface);
  // Both bytes must match, because the reading list of sub-opcodes holds only together with this
  // one opcode.
  if (!conn.admin && (m[kNcmdOpcode] != kNcmdControllerRequest || !ncmd_sub_opcode_reads(m[kNcmdSubOpcode])))
    return status_reply(conn, st::kNotSuperUser);
  const uint8_t direction = m[kNcmdDirection];
  const uint32_t length = get_u32le(m + kNcmdDataLength);
  // Until this returns 0, length is just a number the client wrote; afterwards it sizes the data
  // span and the reply.
  if (uint16_t s = check_frame(kNcmdRule, conn.admin, direction, conn.request_length, length)) {
    if (s == st::kNcmdDataLengthWrong)
      vxl::dbg_pr("cmdlen = %d, kiv_qrc_ncmd_s = %d\n", int(conn.request_length), int(kNcmdFrameSize));
    return status_reply(conn, s);
  }

  // Starts as zeros, and block bytes 0, 1 and 8 to 15 are not filled below, so the driver sees
  // zeros there whatever the frame held.
  RecordOf<QRCIOC_USER_NCMD> rec{};
  put_u32le(&rec[kUncmdDataLength], length);
  rec[kUncmdController] = m[kKhCtl];
  rec[kUncmdByte12] = m[kNcmdRecordByte12];
  rec[kUncmdDirection] = direction;
  uint8_t *block = &rec[kUncmdBlock];
  const uint8_t *frame_block = m + kNcmdBlock;
  block[2] = frame_block[2];
  block[3] = frame_block[3];
  // The block carries the data length a second time. It is written from the checked value, not
  // copied from the frame's block, so it cannot differ from the record's own length field.
  put_u32le(block + 4, length);
  std::memcpy(block + 16, frame_block + 16, 4);
  block[20] = 0; // sense length
  block[21] = frame_block[21];
  std::memcpy(block + 22, frame_block + 22, 10);

  std::span<uint8_t> data = data_at(conn, kNcmdData, length);
  if (conn.config.trace) {
    // Built from the finished block, so the log shows what is sent, not what the client wrote.
    // Data out is dumped before the exchange and data in after it, as both use the same buffer.
    trace_summary(new_command_summary(std::span<const uint8_t, 32>(block, 32), length), m[kKhCtl]);
    if (direction == kPassDirOut) trace_data(data);
  }
  // On failure the reply is the header alone, with the status already stored in it by exchanged().
  if (!exchanged(conn, driver_request(conn, QRCIOC_USER_NCMD, rec, data))) {
    vxl::dbg_pr("QRCIOC_USER_NCMD: ioctl failed\n");
    return kKivsHdrSize;
  }
  // The controller's status as it came, new-interface bit 15 included.
  std::memcpy(m + kNcmdCmdStatus, &rec[kUncmdCmdStatus], 2);
  std::memcpy(m + kNcmdResidue, &rec[kUncmdSenseWord], 4);
  vxl::dbg_pr("Status = %x\n", unsigned(get_u16le(&rec[kUncmdCmdStatus])));
  if (conn.config.trace && direction == kPassDirIn) trace_data(data);
  // Data coming back is counted with the full length asked for; unlike kiv_qrc_cdb, no transferred
  // count shortens the reply.
  return direction == kPassDirIn ? uint32_t(kNcmdFrameSize + length) : uint32_t(kNcmdFrameSize);
}

// Sends an old-interface command after asking the driver for the controller's type, since the type
// decides whether such a command is accepted at all. That query is itself a driver exchange, which
// is why the rights test has to stand before it.
uint32_t kiv_ioctl(Connection &conn) {
  uint8_t *m = conn.msg();
  const uint8_t opcode = m[kQrcCmdOpcode];
  const uint8_t direction = m[kQrcCmdDirection];
  // Rights first, so that a refused request reaches no driver at all.
  if (!conn.admin && !old_command_allowed_to_user(opcode, direction))
    return status_reply(conn, st::kNotSuperUser);
  ControllerInfoRecord info;
  if (read_controller_info(conn, m[kKhCtl], info) != 0) return status_reply(conn, st::kCtlInfoUnreadable);
  const uint8_t type = info[kInfoTypeCode];
  // Controllers in the external type range take old commands even when the client sets the
  // new-interface flag; for any other type the flag means refusal.
  if ((type < kTypeExternalFirst || type > kTypeExternalLast) && (m[kKhFlags] & kKivsFlagNewInterface))
    return status_reply(conn, st::kOldCmdToNewController);
  const uint32_t length = get_u32le(m + kQrcCmdDataLength);
  if (uint16_t s = check_frame(kQrcCmdRule, conn.admin, direction, conn.request_length, length))
    return status_reply(conn, s);

  RecordOf<QRCIOC_USER_CMD> rec{};
  put_u32le(&rec[kUcmdDataLength], length);
  rec[kUcmdController] = m[kKhCtl];
  rec[kUcmdDirection] = direction;
  // Command byte n sits at record offset 16 + n: the opcode is byte 0 at 16, bytes 2 to 7 start at
  // 18 and byte 12 is at 28. Byte 1 is not taken from the frame and stays zero.
  rec[kUcmdOpcode] = opcode;
  std::memcpy(&rec[kUcmdBytes2to7], m + kQrcCmdBytes2to7, 6);
  rec[kUcmdByte12] = m[kQrcCmdByte12];

  std::span<uint8_t> data = data_at(conn, kQrcCmdData, length);
  if (conn.config.trace) {
    trace_summary(old_command_summary(opcode, std::span<const uint8_t, 6>(m + kQrcCmdBytes2to7, 6),
                                      m[kQrcCmdByte12], length),
                  m[kKhCtl]);
    if (direction == kPassDirOut) trace_data(data);
  }
  const uint32_t status = driver_request(conn, QRCIOC_USER_CMD, rec, data);
  if (!exchanged(conn, status)) {
    vxl::dbg_pr("kiv_ioctl: QRCIOC_USER_CMD: ErrorCode = %x\n", status);
    return kKivsHdrSize;
  }
  std::memcpy(m + kQrcCmdCmdStatus, &rec[kUcmdCmdStatus], 2);
  if (conn.config.trace) {
    trace_status(get_u16le(&rec[kUcmdCmdStatus]));
    if (direction == kPassDirIn && opcode != kOpReadEnclosureStatus) trace_data(data);
  }
  return direction == kPassDirIn ? uint32_t(kQrcCmdFrameSize + length) : uint32_t(kQrcCmdFrameSize);
}

// Passes a SCSI command to one device and returns its outcome in the same frame. Without the
// administrator right the operation code must be a reading one, and check_frame then also rules
// out data to the device.
uint32_t kiv_qrc_cdb(Connection &conn) {
  uint8_t *m = conn.msg();
  if (!conn.admin && !scsi_opcode_reads(m[kQrcCdbOpcode])) return status_reply(conn, st::kNotSuperUser);
  const uint8_t direction = m[kQrcCdbDirection];
  const uint32_t length = get_u32le(m + kQrcCdbDataLength);
  if (uint16_t s = check_frame(kCdbRule, conn.admin, direction, conn.request_length, length))
    return status_reply(conn, s);

  RecordOf<QRCIOC_USER_CDB> rec{};
  put_u32le(&rec[kUcdbDataLength], length);
  // The four header bytes from the controller number on have the same order as the record's
  // address field, so a single copy moves the whole address.
  std::memcpy(&rec[kUcdbAddress], m + kKhCtl, 4);
  rec[kUcdbDirection] = direction;
  std::memcpy(&rec[kUcdbBlock], m + kQrcCdbBlock, kQrcCdbBlockSize);
  if (!exchanged(conn, driver_request(conn, QRCIOC_USER_CDB, rec, data_at(conn, kQrcCdbData, length))))
    return kKivsHdrSize;

  // The device may report more than was asked for: never more than that.
  const uint32_t transferred = std::min<uint32_t>(get_u16le(&rec[kUcdbTransferred]), length);
  const uint16_t scsi_status = get_u16le(&rec[kUcdbStatus]);
  // The frame's length field now tells the client how much really moved, in either direction. With
  // 512 bytes asked for, a reported 36 gives 36 and a reply of the frame plus 36; a reported 600
  // is cut to 512.
  put_u32le(m + kQrcCdbDataLength, transferred);
  put_u16le(m + kQrcCdbScsiStatus, scsi_status);
  // Sense data and the status byte are filled in only for a nonzero status; otherwise those frame
  // bytes keep what the request held.
  if (scsi_status != 0) {
    std::memcpy(m + kQrcCdbSense, &rec[kUcdbSense], kQrcCdbSenseSize);
    m[kQrcCdbStatusByte] = rec[kUcdbScsiStatus];
  }
  return direction == kPassDirIn ? uint32_t(kQrcCdbFrameSize + transferred) : uint32_t(kQrcCdbFrameSize);
}

// Copies the adapter request field by field, because frame and record place the same values at
// different offsets. The right is judged by direction alone, inside check_frame.
uint32_t kiv_hba_cmd(Connection &conn) {
  uint8_t *m = conn.msg();
  const uint8_t direction = m[kHbaDirection];
  const uint32_t length = get_u32le(m + kHbaDataLength);
  if (uint16_t s = check_frame(kHbaRule, conn.admin, direction, conn.request_length, length))
    return status_reply(conn, s);

  RecordOf<QRCIOC_HBAIOCTL> rec{};
  std::memcpy(&rec[kHbaAddress], m + kKhCtl, 4);
  rec[kHbaRecByte8] = m[kHbaByte18];
  rec[kHbaRecByte9] = m[kHbaByte19];
  rec[kHbaRecDirection] = direction;
  std::memcpy(&rec[kHbaRecWord12], m + kHbaWord20, 4);
  std::memcpy(&rec[kHbaRecWord16], m + kHbaWord24, 4);
  put_u32le(&rec[kHbaRecDataLength], length);
  if (!exchanged(conn, driver_request(conn, QRCIOC_HBAIOCTL, rec, data_at(conn, kHbaData, length))))
    return kKivsHdrSize;
  // One result byte is all that is taken from the record; the rest of the frame goes back as it
  // was sent, followed by any returned data.
  m[kHbaResult] = rec[kHbaRecResult];
  return direction == kPassDirIn ? uint32_t(kHbaFrameSize + length) : uint32_t(kHbaFrameSize);
}

} // namespace kivserv
