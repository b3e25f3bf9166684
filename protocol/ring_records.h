// Argument records of the requests served from kivdrvd's three rings: the
// event ring, the bad-block ring and the request-sense ring. Each ring
// holds the last 256 entries, numbered by a running sequence number; a
// reader asks for one entry by number and gets it or 0xF082.
// Byte offsets are those of the record; integers are little-endian.
#pragma once

#include <array>
#include <cstdint>

#include "protocol/qrc_codes.h"
#include "protocol/record_io.h"
#include "protocol/qrc_records.h"

namespace proto {

// `qrc_event_info_s` (QRCIOC_GETEVENT, QRCIOC_GETEVENTWAIT,
// QRCIOC_GETEVENTCOUNT; 32 bytes).
struct EventInfo {
  static constexpr size_t kSize = 32;
  uint32_t ei_Status = 0;
  uint32_t ei_SeqNo = 0;       // 4: in: the number wanted; GETEVENTCOUNT: the event count
  uint32_t ei_EventCode = 0;   // 8
  uint32_t ei_Time = 0;        // 12: seconds since 1970
  uint8_t ei_ControllerNo = 0; // 16
  uint8_t ei_ChannelNo = 0;    // 17
  uint8_t ei_TargetID = 0;     // 18
  uint8_t ei_LunID = 0;        // 19: LUN, or logical drive number
  std::array<uint8_t, 4> ei_Data{}; // 20: detail bytes 0-3 (byte 3: the daemon's platform number)
  uint32_t ei_Spec = 0;        // 24: detail word
  uint32_t ei_LastSeqNo = 0;   // 28: the newest event's number at the reply
  bool operator==(const EventInfo &) const = default;
};
template <typename IO, RecordOf<EventInfo> R> void visit_fields(IO &io, R &r) {
  io.u32(0, r.ei_Status);
  io.u32(4, r.ei_SeqNo);
  io.u32(8, r.ei_EventCode);
  io.u32(12, r.ei_Time);
  io.u8(16, r.ei_ControllerNo);
  io.u8(17, r.ei_ChannelNo);
  io.u8(18, r.ei_TargetID);
  io.u8(19, r.ei_LunID);
  io.bytes(20, r.ei_Data);
  io.u32(24, r.ei_Spec);
  io.u32(28, r.ei_LastSeqNo);
}
static_assert(EventInfo::kSize == qrc_record_size(QRCIOC_GETEVENT));
static_assert(EventInfo::kSize == qrc_record_size(QRCIOC_GETEVENTWAIT));
static_assert(EventInfo::kSize == qrc_record_size(QRCIOC_GETEVENTCOUNT));

// `qrc_badblock_info_s` (QRCIOC_GETBADBLOCK, QRCIOC_GETBADBLOCKCOUNT;
// 32 bytes; bytes 18-31 zero).
struct BadBlockInfo {
  static constexpr size_t kSize = 32;
  uint32_t status = 0;
  uint32_t seq_no = 0;        // 4: in: the number wanted; the count request: the count
  uint32_t time = 0;          // 8
  uint32_t block = 0;         // 12: block number
  uint8_t controller = 0;     // 16
  uint8_t logical_drive = 0;  // 17
  bool operator==(const BadBlockInfo &) const = default;
};
template <typename IO, RecordOf<BadBlockInfo> R> void visit_fields(IO &io, R &r) {
  io.u32(0, r.status);
  io.u32(4, r.seq_no);
  io.u32(8, r.time);
  io.u32(12, r.block);
  io.u8(16, r.controller);
  io.u8(17, r.logical_drive);
}
static_assert(BadBlockInfo::kSize == qrc_record_size(QRCIOC_GETBADBLOCK));
static_assert(BadBlockInfo::kSize == qrc_record_size(QRCIOC_GETBADBLOCKCOUNT));

// `qrc_reqsense_info_s` (QRCIOC_GETREQSENSE, QRCIOC_GETREQSENSECOUNT;
// 32 bytes).
struct ReqSenseInfo {
  static constexpr size_t kSize = 32;
  uint32_t status = 0;
  uint32_t seq_no = 0;    // 4: in: the number wanted; the count request: the count
  uint32_t time = 0;      // 8
  uint8_t controller = 0; // 12
  uint8_t channel = 0;    // 13
  uint8_t target = 0;     // 14
  uint8_t lun = 0;        // 15
  std::array<uint8_t, 16> sense{}; // 16
  bool operator==(const ReqSenseInfo &) const = default;
};
template <typename IO, RecordOf<ReqSenseInfo> R> void visit_fields(IO &io, R &r) {
  io.u32(0, r.status);
  io.u32(4, r.seq_no);
  io.u32(8, r.time);
  io.u8(12, r.controller);
  io.u8(13, r.channel);
  io.u8(14, r.target);
  io.u8(15, r.lun);
  io.bytes(16, r.sense);
}
static_assert(ReqSenseInfo::kSize == qrc_record_size(QRCIOC_GETREQSENSE));
static_assert(ReqSenseInfo::kSize == qrc_record_size(QRCIOC_GETREQSENSECOUNT));

} // namespace proto
