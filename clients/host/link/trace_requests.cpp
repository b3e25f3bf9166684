// The performance-trace requests of the statistics view: driver requests
// with a qrc_perftrace_info_s record (or the 16-byte interval record)
// through KIVS_REMOTEIOCTL, framed as rukcl frames them. They show no box;
// the view shows its own from the error fields.
#include <algorithm>
#include <array>
#include <cstring>

#include "clients/common/link/link_frames.h"
#include "clients/host/link/server_connection.h"
#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"
#include "protocol/kivs_passthru.h"
#include "protocol/perf_records.h"
#include "protocol/qrc_codes.h"
#include "protocol/qrc_records.h"

namespace host {

using namespace proto;

namespace {

constexpr size_t kClearedBytes = 7936;
constexpr uint8_t kRemoteReply = kivs_reply_code(KIVS_REMOTEIOCTL); // 0xAE
// Reply offsets of the trace record's fields.
constexpr size_t kReplyDataLength = kRioRecord + 4;
constexpr size_t kReplyPageNo = kRioRecord + 12;
constexpr size_t kReplyLastPageNo = kRioRecord + 28;
constexpr size_t kReplyPage = kRioRecord + PerfTraceInfo::kSize; // 84

} // namespace

// Sends one framed request and reads its reply in m_Buffer, which both share. It returns 0 when
// the reply's status is zero and -2 otherwise; the cause is then in m_LastTransportFailure,
// m_LastServerError or m_TraceStatus, depending on how far the exchange got.
int CServerConnection::TraceExchange(uint32_t code, std::span<const uint8_t> record, uint16_t data_offset,
                                     uint32_t data_size) {
  // Zeroed first, so that an early return cannot leave the status of a previous request behind.
  m_TraceStatus = 0;
  std::memset(m_Buffer.data(), 0, kClearedBytes);
  const uint32_t length = common::FrameTraceRequest(m_Buffer, code, record, data_offset, data_size);
  if (SendRequest(length) != int(length)) {
    m_LastTransportFailure = kTransportCommunication;
    return -2;
  }
  const int received = ReceiveReply();
  // kivserv refuses in 16 bytes: its status and error byte say why, so
  // they are read before the length is judged.
  if (received >= int(kKivsHdrSize)) {
    // The two-byte status wins; the error byte counts only when the status is zero.
    const uint16_t status = get_u16le(&m_Buffer[kKhStatus]);
    m_LastServerError = status ? status : m_Buffer[kKhError];
    if (m_LastServerError) return -2;
  }
  // A good reply is as long as the request plus the data asked for, so with data_size 0 both
  // lengths are equal. A failed or too short receive skips the block above and ends here.
  if (received != int(length + data_size) || m_Buffer[kKhCmd] != kRemoteReply) {
    m_LastTransportFailure = kTransportCommunication;
    return -2;
  }
  m_TraceStatus = get_u32le(&m_Buffer[kRioRecord]);
  return m_TraceStatus ? -2 : 0;
}

int CServerConnection::SendTraceRequest(uint32_t code, uint32_t data_size) {
  const std::array<uint8_t, PerfTraceInfo::kSize> record{};
  // The data offset depends on the code alone, so FirstPerfTraceData sends it even though it asks
  // for zero bytes of data.
  const uint16_t place = code == QRCIOC_GETPERFTRACEDATA || code == QRCIOC_FIRSTPERFTRACEDATA ? common::kTraceDataPlace : 0;
  return TraceExchange(code, record, place, data_size);
}

int CServerConnection::EnablePerfTrace(uint8_t seconds) {
  PerfTraceInfo info;
  info.interval = seconds;
  std::array<uint8_t, PerfTraceInfo::kSize> record{};
  encode_fields(info, record);
  return TraceExchange(QRCIOC_ENABLEALLPERFTRACE, record, 0, 0);
}

int CServerConnection::DisablePerfTrace() { return SendTraceRequest(QRCIOC_DISABLEALLPERFTRACE, 0); }
int CServerConnection::UnpausePerfTrace() { return SendTraceRequest(QRCIOC_UNPAUSEPERFTRACE, 0); }
int CServerConnection::PausePerfTrace() { return SendTraceRequest(QRCIOC_PAUSEPERFTRACE, 0); }
int CServerConnection::FirstPerfTraceData() { return SendTraceRequest(QRCIOC_FIRSTPERFTRACEDATA, 0); }

// The page comes back behind the record in m_Buffer. Read it through the accessors below before
// the next exchange, which builds its frame in the same buffer.
int CServerConnection::GetPerfTraceData(uint32_t page) {
  PerfTraceInfo info;
  info.page_no = page;
  std::array<uint8_t, PerfTraceInfo::kSize> record{};
  encode_fields(info, record);
  return TraceExchange(QRCIOC_GETPERFTRACEDATA, record, common::kTraceDataPlace, uint32_t(kPerfPageSize));
}

// This sends the interval record in place of PerfTraceInfo, so the page accessors below do not
// apply to its reply.
int CServerConnection::SetTraceInterval(uint32_t seconds) {
  TraceIntervalRecord interval;
  interval.interval = seconds;
  std::array<uint8_t, TraceIntervalRecord::kSize> record{};
  encode_fields(interval, record);
  return TraceExchange(QRCIOC_SETTRACEINTERVAL, record, 0, 0);
}

// A view into m_Buffer, not a copy.
std::span<const uint8_t> CServerConnection::TracePage() const {
  return std::span<const uint8_t>(m_Buffer).subspan(kReplyPage, kPerfPageSize);
}
// The length comes from the reply, so it is capped at the page size to keep a caller inside the
// TracePage span.
uint32_t CServerConnection::TraceDataLength() const {
  return std::min<uint32_t>(get_u32le(&m_Buffer[kReplyDataLength]), uint32_t(kPerfPageSize));
}
uint32_t CServerConnection::TracePageNo() const { return get_u32le(&m_Buffer[kReplyPageNo]); }
uint32_t CServerConnection::TraceLastPageNo() const { return get_u32le(&m_Buffer[kReplyLastPageNo]); }

} // namespace host
