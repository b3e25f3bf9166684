// The remote driver requests (KIVS_REMOTEIOCTL, 46) the connection sends
// itself: the capture requests 0x60404D03-08, the performance trace's
// control requests and the two valid-device reads.
#include <array>
#include <cstring>

#include "clients/common/link/link_frames.h"
#include "clients/san/link/link_texts.h"
#include "clients/san/link/server_connection.h"
#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"
#include "protocol/kivs_passthru.h"
#include "protocol/perf_records.h"
#include "protocol/qrc_codes.h"

namespace san {

using namespace proto;

namespace {

constexpr uint8_t kRemoteReply = kivs_reply_code(KIVS_REMOTEIOCTL); // 174
constexpr size_t kCaptureRecordSize = 64;
constexpr size_t kCaptureFrameSize = kRioRecord + kCaptureRecordSize; // 96
// Covers the largest capture reply, 96 + 4096 = 4192 bytes, so nothing from an earlier exchange
// remains in that part of the buffer.
constexpr size_t kCaptureClear = 8192;
constexpr uint16_t kPageDataOffset = 12; // the capture record's data-pointer field
constexpr uint16_t kTraceDataOffset = common::kTraceDataPlace;
constexpr uint32_t kCapturePeriod = 10000;

} // namespace

// The first argument becomes the highest byte: 1, 2, 3, 4 gives 0x01020304.
uint32_t CServerConnection::PackFourBytes(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return uint32_t(a) << 24 | uint32_t(b) << 16 | uint32_t(c) << 8 | d;
}

// Writes only these four fields and clears nothing, so the buffer must have been cleared
// beforehand.
void CServerConnection::PutRemoteFrame(uint32_t code, uint16_t data_offset, uint32_t data_size) {
  m_Buffer[kKhCmd] = KIVS_REMOTEIOCTL;
  put_u32le(&m_Buffer[kRioCode], code);
  put_u16le(&m_Buffer[kRioDataAddrOffset], data_offset);
  put_u32le(&m_Buffer[kRioDataSize], data_size);
}

// Checks in an order that matters: the status fields mean something only in a reply of at least
// header size with the right command. A server error is then reported before the exact length is
// tested, so an error reply of another length still yields its code.
int CServerConnection::ReplyFault(int received, uint32_t expected) {
  if (received < int(kKivsHdrSize) || m_Buffer[kKhCmd] != kRemoteReply) {
    m_CommError = capture_error::kTransport;
    return -2;
  }
  const uint16_t status = get_u16le(&m_Buffer[kKhStatus]);
  if (status || m_Buffer[kKhError]) {
    // The 16-bit status takes precedence; the error byte is used only when the status is 0.
    m_LastServerError = status ? status : m_Buffer[kKhError];
    return -2;
  }
  if (received != int(expected)) {
    m_CommError = capture_error::kTransport;
    return -2;
  }
  return 0;
}

// Returns the record's place inside m_Buffer for the caller to fill in. The reply arrives in the
// same buffer, so request fields must be written before FinishCaptureRequest and results read
// after it.
uint8_t *CServerConnection::BeginCaptureRequest(uint32_t code, uint16_t data_offset, uint32_t data_size) {
  std::memset(m_Buffer.data(), 0, kCaptureClear);
  PutRemoteFrame(code, data_offset, data_size);
  return &m_Buffer[kRioRecord];
}

// Sends the 96-byte frame and sorts the outcome: -2 for a transport or server error, -1 when the
// request got through but the record carries a nonzero status, and 0 for success. Only the reply's
// length differs between requests.
int CServerConnection::FinishCaptureRequest(uint32_t expected_reply) {
  if (SendRequest(kCaptureFrameSize) != int(kCaptureFrameSize)) {
    m_CommError = capture_error::kTransport;
    return -2;
  }
  if (const int fault = ReplyFault(ReceiveReply(), expected_reply)) return fault;
  if (const uint32_t record = get_u32le(&m_Buffer[kRioRecord])) {
    m_Capture.last_record_status = record;
    return -1;
  }
  return 0;
}

int CServerConnection::SendCaptureStart(uint32_t code, uint8_t record_byte17, CaptureStartValues &values) {
  uint8_t *record = BeginCaptureRequest(code, 0, 0);
  record[17] = record_byte17;
  put_u32le(&record[32], kCapturePeriod);
  if (const int r = FinishCaptureRequest(kCaptureFrameSize)) return r;
  // The reply holds B before A, then C; the values are written only on success, so a failed start
  // leaves the caller's as they were.
  values.b = get_u32le(&m_Buffer[kRioRecord + 20]);
  values.a = get_u32le(&m_Buffer[kRioRecord + 24]);
  values.c = get_u16le(&m_Buffer[kRioRecord + 28]);
  return 0;
}

int CServerConnection::SendCaptureStop(uint32_t code, uint8_t record_byte17) {
  uint8_t *record = BeginCaptureRequest(code, 0, 0);
  record[17] = record_byte17;
  return FinishCaptureRequest(kCaptureFrameSize);
}

// The reply is a bare frame of 96 bytes without page data; it only names the page, which
// SendCaptureNextPage can then be asked for.
int CServerConnection::SendCaptureFirstPage(uint32_t &page) {
  BeginCaptureRequest(kCaptureFirstPage, kPageDataOffset, 0);
  if (const int r = FinishCaptureRequest(kCaptureFrameSize)) return r;
  page = get_u32le(&m_Buffer[kRioRecord + 36]);
  return 0;
}

int CServerConnection::SendCaptureNextPage(uint32_t page, uint32_t &delivered) {
  uint8_t *record = BeginCaptureRequest(kCaptureNextPage, kPageDataOffset, kCapturePageSize);
  put_u32le(&record[4], page);
  put_u32le(&record[32], uint32_t(kPageEntriesMax));
  // The page follows the frame, so the full reply is 96 + 4096 = 4192 bytes; anything else is a
  // transport error.
  if (const int r = FinishCaptureRequest(kCaptureFrameSize + kCapturePageSize)) return r;
  delivered = get_u32le(&m_Buffer[kRioRecord + 36]);
  return 0;
}

// ---- The performance trace ----

int CServerConnection::TraceRequest(uint32_t code, std::span<const uint8_t> record, uint16_t data_offset,
                                    uint32_t data_size) {
  // Cleared before framing, since the request is built in the buffer that also receives the reply.
  ClearBuffer();
  const uint32_t length = common::FrameTraceRequest(m_Buffer, code, record, data_offset, data_size);
  if (SendRequest(length) != int(length)) {
    m_CommError = capture_error::kTransport;
    return -2;
  }
  // A good reply is as long as the request plus the data asked for. All faults end as -2 here,
  // even a nonzero record status, for which FinishCaptureRequest returns -1.
  if (ReplyFault(ReceiveReply(), length + data_size)) return -2;
  if (const uint32_t status = get_u32le(&m_Buffer[kRioRecord])) {
    m_Capture.last_record_status = status;
    return -2;
  }
  return 0;
}

// Encodes the typed record into its fixed byte form; callers that need no parameters pass a
// default-made one.
int CServerConnection::PerfTraceRequest(uint32_t code, const PerfTraceInfo &info, uint16_t data_offset,
                                        uint32_t data_size) {
  std::array<uint8_t, PerfTraceInfo::kSize> record{};
  encode_fields(info, record);
  return TraceRequest(code, record, data_offset, data_size);
}

int CServerConnection::EnablePerfTrace(uint8_t interval) {
  PerfTraceInfo info;
  info.interval = interval;
  return PerfTraceRequest(QRCIOC_ENABLEALLPERFTRACE, info, 0, 0);
}

int CServerConnection::DisablePerfTrace() { return PerfTraceRequest(QRCIOC_DISABLEALLPERFTRACE, {}, 0, 0); }
int CServerConnection::UnpausePerfTrace() { return PerfTraceRequest(QRCIOC_UNPAUSEPERFTRACE, {}, 0, 0); }
int CServerConnection::PausePerfTrace() { return PerfTraceRequest(QRCIOC_PAUSEPERFTRACE, {}, 0, 0); }

int CServerConnection::GetPerfTraceData(uint32_t page) {
  PerfTraceInfo info;
  info.page_no = page;
  // The reply must carry a whole trace page behind the frame, whereas FirstPerfTraceData asks for
  // no data bytes and expects only the frame back.
  return PerfTraceRequest(QRCIOC_GETPERFTRACEDATA, info, kTraceDataOffset, kPerfPageSize);
}

int CServerConnection::FirstPerfTraceData() {
  return PerfTraceRequest(QRCIOC_FIRSTPERFTRACEDATA, {}, kTraceDataOffset, 0);
}

int CServerConnection::SetPerfTraceInterval(uint32_t seconds) {
  // The record's size follows from the request code at compile time, and bytes other than the
  // interval at 4 stay zero.
  std::array<uint8_t, qrc_record_size(QRCIOC_SETTRACEINTERVAL)> record{};
  put_u32le(&record[4], seconds);
  return TraceRequest(QRCIOC_SETTRACEINTERVAL, record, 0, 0);
}

// ---- Valid-device reads ----

int CServerConnection::DeviceInfoRequest(uint32_t code) {
  const size_t record_size = qrc_record_size(code);
  const uint32_t length = uint32_t(kRioRecord + record_size);
  // The caller has already cleared the buffer and put its device address into the record, so
  // clearing here would wipe the request.
  PutRemoteFrame(code, 0, 0);
  if (SendRequest(length) != int(length)) {
    m_CommError = 1;
    ShowBox(texts::kCommunicationError, plat::BoxIcon::Error);
    return -2;
  }
  const int received = ReceiveReply();
  const uint16_t status = get_u16le(&m_Buffer[kKhStatus]);
  // The length test keeps status bytes from being read as a server error when the reply is too
  // short to hold a header. Unlike ReplyFault, this path also shows each failure to the user.
  if (received >= int(kKivsHdrSize) && (status || m_Buffer[kKhError])) {
    m_LastServerError = status ? status : m_Buffer[kKhError];
    ShowCode(texts::kServerError, uint32_t(m_LastServerError));
    return -2;
  }
  if (received != int(length)) {
    m_CommError = 1;
    ShowBox(texts::kCommunicationError, plat::BoxIcon::Error);
    return -2;
  }
  // Tested last, so a reply of the right length but for another command gets its own error, 2
  // instead of 1.
  if (m_Buffer[kKhCmd] != kRemoteReply) {
    m_CommError = 2;
    ShowBox(texts::kCommandMismatch, plat::BoxIcon::Error);
    return -2;
  }
  return 0;
}

int CServerConnection::GetLogDevInfoIoctl(uint8_t controller, uint8_t logical_drive) {
  // Must come before the address bytes are written, as DeviceInfoRequest sends the record as it
  // finds it.
  ClearBuffer();
  m_Buffer[kRioRecord + 8] = controller;
  m_Buffer[kRioRecord + 9] = logical_drive;
  return DeviceInfoRequest(QRCIOC_GETLOGDEVINFOVALID);
}

int CServerConnection::GetPhysDevInfoIoctl(uint8_t controller, uint8_t channel, uint8_t target, uint8_t lun) {
  ClearBuffer();
  m_Buffer[kRioRecord + 8] = controller;
  m_Buffer[kRioRecord + 9] = channel;
  m_Buffer[kRioRecord + 10] = target;
  m_Buffer[kRioRecord + 11] = lun;
  return DeviceInfoRequest(QRCIOC_GETPHYSDEVINFOVALID);
}

} // namespace san
