#include "server/passthru_checks.h"

#include <algorithm>
#include <initializer_list>

#include "protocol/bytes.h"
#include "protocol/ioctl_header.h"
#include "protocol/kivs_passthru.h"
#include "protocol/kivs_status.h"

namespace kivserv {

namespace {

using namespace proto;
namespace st = proto::status;

template <typename T> bool among(T v, std::initializer_list<T> set) {
  return std::find(set.begin(), set.end(), v) != set.end();
}

// The largest payload of one driver exchange (record plus data).
constexpr uint64_t kExchangePayload = kIoctlMaxClientPayload;

} // namespace

bool ncmd_sub_opcode_reads(uint8_t sub) {
  // 1 GETCONTROLLERINFO, 3 GETLOGDEVINFOVALID, 5 GETPHYSDEVINFOVALID,
  // 129 STARTDISCOVERY, 148 LOCATEDEVICE, 197 XLATEPHYSDEVTORAIDDEV,
  // 201 GETPHYSDEVPARAMETER, 203 GETDEVCONFINFO, 204 GETGROUPCONFINFO,
  // 206 GETLOGDEVPARAMETER, 208 GETCONTROLLERPARAMETER, 215 GETENVSTATUS.
  return among<uint8_t>(sub, {1, 3, 5, 129, 148, 197, 201, 203, 204, 206, 208, 215});
}

bool old_opcode_reads(uint8_t opcode) {
  // The clients' reads: 0x05 (96 bytes), 0x07 configuration image,
  // 0x14, 0x1C rebuild rate, 0x3D controller parameters, 0x4E
  // configuration image, 0x53 (192 bytes), 0x55 dual-controller status,
  // 0x59, 0x61, 0x67 essential configuration, 0x69 enclosure status, 0x6A,
  // 0x70 subsystem data (battery, shutdown), 0xD1 LUN map, 0xD3, 0xD4 the
  // error log. Opcodes whose direction depends on a parameter (0x2B, 0x68)
  // or that the daemon treats as writes (0x4D) are not among them.
  return among<uint8_t>(opcode, {0x05, 0x07, 0x14, 0x1C, 0x3D, 0x4E, 0x53, 0x55, 0x59, 0x61, 0x67, 0x69, 0x6A,
                                 0x70, 0xD1, 0xD3, 0xD4});
}

bool old_command_allowed_to_user(uint8_t opcode, uint8_t direction) {
  constexpr uint8_t kReadOrRelinquish = 0x53;
  if (!old_opcode_reads(opcode) || direction == kPassDirOut) return false;
  return opcode != kReadOrRelinquish || direction == kPassDirIn;
}

bool scsi_opcode_reads(uint8_t opcode) {
  // TEST UNIT READY, REQUEST SENSE, INQUIRY, MODE SENSE(6), RECEIVE
  // DIAGNOSTIC RESULTS (SPC); READ CAPACITY(10), READ DEFECT DATA(10)
  // (SBC); READ BUFFER, LOG SENSE, MODE SENSE(10), REPORT LUNS (SPC).
  return among<uint8_t>(opcode, {0x00, 0x03, 0x12, 0x1A, 0x1C, 0x25, 0x37, 0x3C, 0x4D, 0x5A, 0xA0});
}

uint16_t check_frame(const FrameRule &rule, bool admin, uint8_t direction, uint32_t request_length,
                     uint32_t data_length) {
  if (direction == kPassDirOut) {
    if (!admin) return st::kNotSuperUser;
    if (uint64_t(request_length) != rule.frame_size + uint64_t(data_length)) return rule.data_length_wrong;
  } else if (direction == kPassDirNone || direction == kPassDirIn) {
    if (request_length != rule.frame_size) return rule.length_wrong;
  } else {
    return rule.length_wrong;
  }
  if (data_length > kExchangePayload - rule.record_size) return st::kRequestTooBig;
  return 0;
}

RemotePlan plan_remote_ioctl(std::span<const uint8_t> msg, uint32_t request_length, bool admin) {
  RemotePlan p;
  ByteReader r(msg);
  p.code = r.u32(kRioCode);
  p.record_size = qrc_record_size(p.code);
  p.pointer_offset = r.u16(kRioDataAddrOffset);
  const uint32_t data_size = r.u32(kRioDataSize);
  const uint64_t length = request_length, bare = kRioSize + p.record_size;
  auto refuse = [&](uint16_t status) {
    p.status = status;
    return p;
  };

  if (!admin && !qrc_code_only_reads(p.code)) return refuse(st::kNotSuperUser);
  // The record must hold at least its status word, and be in the request.
  if (p.record_size < 4 || length < kRioSize || length < bare) return refuse(st::kRemoteTooShort);
  if (data_size > kExchangePayload - p.record_size) return refuse(st::kRemoteDataLengthWrong);
  p.field = qrc_data_field(p.code);
  if (p.pointer_offset != 0) {
    if (size_t(p.pointer_offset) + 4 > p.record_size) return refuse(st::kRemoteOffsetBeyond);
    // A data-carrying code's data travels by its own pointer field only.
    if (p.field && p.pointer_offset != p.field->pointer_at) return refuse(st::kRemoteOffsetBeyond);
    if (data_size != 0 && length != bare && length != bare + data_size) return refuse(st::kRemoteDataLengthWrong);
    p.data_size = data_size;
  } else if (length != bare) {
    return refuse(st::kRemoteNoDataLengthWrong);
  }
  // The exchange moves as many bytes as the record's length field names:
  // never more than the data area holds.
  if (p.field && r.u32(kRioRecord + p.field->length_at) > p.data_size) return refuse(st::kRemoteDataLengthWrong);

  const bool data_sent = p.data_size != 0 && length == bare + p.data_size;
  if (p.pointer_offset == 0 || data_size == 0) p.reply_length = uint32_t(length);
  else p.reply_length = uint32_t(data_sent ? bare : length + p.data_size);
  return p;
}

} // namespace kivserv
