// The event, bad-block and request-sense rings: counts and entries by
// sequence number.
#include "protocol/bytes.h"
#include "protocol/kivs_event_info.h"
#include "protocol/kivs_hdr.h"
#include "protocol/kivs_status.h"
#include "server/command_table.h"
#include "server/driver_calls.h"
#include "server/handlers.h"
#include "server/reply_maps.h"

namespace kivserv {

namespace {

using namespace proto;
namespace st = proto::status;

constexpr size_t kRingSeqNo = 4;    // in: the number wanted; the count requests: the count
constexpr size_t kWantedAt = 16;    // request: the number wanted
constexpr size_t kRingTime = 8;     // bad-block and request-sense entries

constexpr uint32_t kEventCountReply = 44, kBadBlockReply = 32, kReqSenseReply = 48;

// Command 43 from qrc_badblock_info_s.
constexpr FieldCopy kBadBlockInfo[] = {{8, 16, 1}, {11, 17, 1}, {16, 4, 4}, {20, 8, 4}, {24, 12, 4}};
constexpr ZeroRange kBadBlockInfoZero[] = {{28, 4}};
// Command 45 from qrc_reqsense_info_s.
constexpr FieldCopy kReqSenseInfo[] = {{8, 12, 4}, {16, 4, 4}, {20, 8, 4}, {32, 16, 16}};
constexpr ZeroRange kReqSenseInfoZero[] = {{24, 8}};

// A count request: the count at reply byte 16.
uint32_t count_reply(Connection &conn, uint32_t code, uint32_t length) {
  RingRecord rec{};
  if (uint32_t s = driver_request(conn, code, rec)) return status_reply(conn, uint16_t(s));
  put_u32le(conn.msg() + 16, get_u32le(&rec[kRingSeqNo]));
  return ok_reply(conn, length);
}

// One entry by the number at request byte 16, for a request of exactly
// `length` bytes; its time passes through the driver-time conversion.
uint32_t entry_reply(Connection &conn, uint32_t code, uint32_t length, uint16_t wrong_length,
                     std::span<const FieldCopy> copies, std::span<const ZeroRange> zeros) {
  if (conn.request_length != length) return status_reply(conn, wrong_length);
  RingRecord rec{};
  put_u32le(&rec[kRingSeqNo], get_u32le(conn.msg() + kWantedAt));
  if (uint32_t s = driver_request(conn, code, rec)) return status_reply(conn, uint16_t(s));
  put_u32le(&rec[kRingTime], client_time(get_u32le(&rec[kRingTime])));
  apply_map(message(conn), rec, copies, zeros);
  return ok_reply(conn, length);
}

} // namespace

uint32_t h_event_count(Connection &conn) { return count_reply(conn, QRCIOC_GETEVENTCOUNT, kEventCountReply); }
uint32_t h_badblock_count(Connection &conn) { return count_reply(conn, QRCIOC_GETBADBLOCKCOUNT, kBadBlockReply); }
uint32_t h_reqsense_count(Connection &conn) { return count_reply(conn, QRCIOC_GETREQSENSECOUNT, kReqSenseReply); }

uint32_t h_event_info(Connection &conn) {
  if (conn.request_length != kKivsEventInfoSize) return status_reply(conn, st::kEventInfoLengthWrong);
  RingRecord rec{};
  put_u32le(&rec[kRingSeqNo], get_u32le(conn.msg() + kWantedAt));
  if (uint32_t s = driver_request(conn, QRCIOC_GETEVENT, rec)) return status_reply(conn, uint16_t(s));
  // The packet kivevent sends for the same event.
  EventInfo event;
  (void)decode_fields(rec, event); // the record has the event's size: cannot fail
  encode_fields(event_packet(event, client_time(event.ei_Time)), std::span(conn.msg(), kKivsEventInfoSize));
  return ok_reply(conn, kKivsEventInfoSize);
}

uint32_t h_badblock_info(Connection &conn) {
  return entry_reply(conn, QRCIOC_GETBADBLOCK, kBadBlockReply, st::kBadBlockInfoLengthWrong, kBadBlockInfo,
                     kBadBlockInfoZero);
}

uint32_t h_reqsense_info(Connection &conn) {
  return entry_reply(conn, QRCIOC_GETREQSENSE, kReqSenseReply, st::kReqSenseInfoLengthWrong, kReqSenseInfo,
                     kReqSenseInfoZero);
}

} // namespace kivserv
